/*
 * Renders the metagegevens XML for a version pair. Entries picks the scenario's entries stored
 * under that pair's key, or else the scenario's default metadata. Render writes each entry as
 * naam, keys and waarden. When the scenario declares ISO-8859-1, the text becomes Latin-1 bytes,
 * so the declaration and the bytes agree. A raw metadata text in the scenario replaces all of
 * this.
 */
#include "MetadataDocument.h"

#include <cstdint>

namespace refservice {

namespace {

std::string Element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + EscapeXml(text) + "</" + name + ">";
}

std::string ListElement(const std::string& list, const std::string& item,
                        const std::vector<std::string>& texts) {
    // An empty list gives no element at all, not an empty list element.
    if (texts.empty()) return {};
    std::string xml = "<" + list + ">";
    for (const auto& text : texts) xml += Element(item, text);
    return xml + "</" + list + ">";
}

// UTF-8 text as ISO-8859-1 bytes; a character outside Latin-1 becomes "?".
std::string ToLatin1(const std::string& utf8) {
    // Decodes only two-byte sequences: "é" (C3 A9) gives ((0xC3 & 0x1F) << 6) | (0xA9 & 0x3F) =
    // 0xE9, one byte. "Ā" (C4 80) gives 0x100, above 0xFF, so it becomes "?". A three- or
    // four-byte character such as "€" becomes one "?" and its bytes are skipped.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::uint32_t code = lead;
        std::size_t length = 1;
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
            if (i + 1 < utf8.size())
                code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        }
        out += (length == 1 || (length == 2 && code <= 0xFF)) ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
}

}  // namespace

const std::vector<MetadataEntry>& MetadataDocument::Entries() const {
    // Example: version "2" with mimVersion "1.1" looks up "2|1.1"; a pair without stored entries
    // falls back to the scenario's Metadata.
    const auto found = FScenario.MetadataByVersion.find(VersionKey(FVersion, FMimVersion));
    return found != FScenario.MetadataByVersion.end() ? found->second : FScenario.Metadata;
}

std::string MetadataDocument::Render() const {
    // Raw text goes out as it stands, with no conversion to the declared encoding.
    if (FScenario.RawMetadata) return *FScenario.RawMetadata;
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"" + FScenario.MetadataEncoding + "\"?>\n<metagegevens>\n";
    for (const auto& entry : Entries()) {
        xml += "<metagegeven>";
        if (entry.Name) xml += Element("naam", *entry.Name);
        xml += ListElement("keys", "key", entry.Keys);
        xml += ListElement("waarden", "waarde", entry.Values);
        xml += "</metagegeven>\n";
    }
    xml += "</metagegevens>\n";
    // The whole document is converted, tags included; being ASCII, they pass through unchanged.
    return FScenario.MetadataEncoding == "ISO-8859-1" ? ToLatin1(xml) : xml;
}

Answer MetadataDocument::AsAnswer() const {
    return Answer{200, Render(), "application/xml"};
}

}  // namespace refservice
