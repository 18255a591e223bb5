/*
 * Reads XML in the manner of MSXML on top of pugixml. Load decodes raw bytes to UTF-8 using the
 * byte-order mark or the declared encoding. It then calls Parse, which it shares with LoadXML;
 * Parse keeps a document only when it has one document element and resets it otherwise. TXmlNode
 * wraps a pugi::xpath_node that holds either an attribute or a node, so accessors check the
 * attribute first. Selections compile the expression before looking at the handle, so a bad
 * expression raises EXPathError even on an empty handle. Node lists come back in document order.
 */
#include "platform/xml/XmlDocument.h"

#include <optional>

#include "platform/Text.h"

namespace zelvanto::platform::xml {

namespace {

constexpr std::string_view WhiteSpace = " \t\r\n";

std::string_view TrimWhiteSpace(std::string_view text) {
    const auto first = text.find_first_not_of(WhiteSpace);
    if (first == std::string_view::npos) return {};
    // Example: "  ab \n" has first 2 and last 3, giving substr(2, 2) = "ab". Text made only of
    // white space gives an empty view.
    return text.substr(first, text.find_last_not_of(WhiteSpace) - first + 1);
}

// Walks the descendants in document order without recursion, so that a deeply nested
// document cannot exhaust the stack.
void AppendCharacterData(const pugi::xml_node& node, std::string& out) {
    pugi::xml_node current = node.first_child();
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata) {
            out += current.value();
        } else if (current.type() == pugi::node_element && current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current != node && !current.next_sibling()) current = current.parent();
        if (current == node) break;
        current = current.next_sibling();
    }
}

pugi::xpath_query Compile(std::string_view xpath) {
    try {
        // Compilation errors become EXPathError naming the expression.
        return pugi::xpath_query(std::string(xpath).c_str());
    } catch (const pugi::xpath_exception& error) {
        throw EXPathError("Invalid XPath expression \"" + std::string(xpath) +
                          "\": " + error.what());
    }
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// The encoding named in an XML declaration at the start of 8-bit text, if any.
std::optional<std::string> DeclaredEncoding(std::string_view bytes) {
    // A declaration counts only at the very first byte. "encoding" is looked for only before the
    // first "?>", or in the whole text when there is none.
    if (bytes.rfind("<?xml", 0) != 0) return std::nullopt;
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const auto name = declaration.find("encoding");
    if (name == std::string_view::npos) return std::nullopt;
    const auto quote = declaration.find_first_of("\"'", name);
    if (quote == std::string_view::npos) return std::nullopt;
    const auto close = declaration.find(declaration[quote], quote + 1);
    if (close == std::string_view::npos) return std::nullopt;
    // Lowercased, so "UTF-8" and "utf-8" compare equal below.
    return LowerAscii(declaration.substr(quote + 1, close - quote - 1));
}

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Bytes are paired into 16-bit units, and an odd trailing byte is dropped. For example, the
    // bytes 3C 00 read little-endian give 0x003C.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    return units;
}

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.rfind(prefix, 0) == 0;
}

// The document as UTF-8, or nothing when its encoding is not one handled here.
std::optional<std::string> DecodeDocument(std::string_view bytes) {
    const bool utf8Mark = StartsWith(bytes, "\xEF\xBB\xBF");
    // The UTF-8 mark is stripped but remembered. UTF-16 is decoded from the bytes after its mark,
    // and any declaration is ignored.
    if (utf8Mark)
        bytes.remove_prefix(3);
    else if (StartsWith(bytes, "\xFF\xFE"))
        return Utf16ToUtf8(Utf16Units(bytes.substr(2), false));
    else if (StartsWith(bytes, "\xFE\xFF"))
        return Utf16ToUtf8(Utf16Units(bytes.substr(2), true));
    // UTF-16 without a byte-order mark, recognised by its first "<?".
    else if (StartsWith(bytes, std::string_view("<\0?\0", 4)))
        return Utf16ToUtf8(Utf16Units(bytes, false));
    else if (StartsWith(bytes, std::string_view("\0<\0?", 4)))
        return Utf16ToUtf8(Utf16Units(bytes, true));

    const std::optional<std::string> declared = DeclaredEncoding(bytes);
    // Without a declaration or byte-order mark, bytes that are not UTF-8 are read in the
    // ANSI code page (Windows-1252), as the service's answers have always been read.
    if (!declared && !utf8Mark) return Utf8OrWindows1252ToUtf8(bytes);
    const std::string encoding = declared.value_or("utf-8");
    if (encoding == "utf-8" || encoding == "utf8" || encoding == "us-ascii" ||
        encoding == "ascii") {
        // A document declared as ASCII is checked as UTF-8 too, so bytes above 127 pass when they
        // form valid UTF-8.
        if (!IsValidUtf8(bytes)) return std::nullopt;
        return std::string(bytes);
    }
    if (encoding == "iso-8859-1" || encoding == "iso_8859-1" || encoding == "latin1" ||
        encoding == "latin-1" || encoding == "l1")
        return Latin1ToUtf8(bytes);
    if (encoding == "windows-1252" || encoding == "cp1252") return Windows1252ToUtf8(bytes);
    // Any other declared encoding refuses the document, and Load then resets it.
    return std::nullopt;
}

}  // namespace

std::string TXmlNode::Name() const {
    // A handle holding an attribute gives the attribute's name. Otherwise the node's name is used,
    // which is empty for text nodes and for the document node.
    if (FNode.attribute()) return FNode.attribute().name();
    return FNode.node().name();
}

std::string TXmlNode::Text() const {
    // The fast path applies when TextView finds a single piece. Otherwise the joined text is
    // trimmed once at its ends, so white space between pieces stays.
    if (const std::optional<std::string_view> piece = TextView()) return std::string(*piece);
    std::string text;
    AppendCharacterData(FNode.node(), text);
    return std::string(TrimWhiteSpace(text));
}

std::optional<std::string_view> TXmlNode::TextView() const {
    if (const pugi::xml_attribute attribute = FNode.attribute()) return attribute.value();
    const pugi::xml_node node = FNode.node();
    const pugi::xml_node_type type = node.type();
    if (type == pugi::node_cdata) return node.value();
    if (type == pugi::node_pcdata) return TrimWhiteSpace(node.value());
    // The common element that holds one piece of text needs no walk.
    const pugi::xml_node first = node.first_child();
    // An element without children has empty text. Two or more children need the walk.
    if (!first) return std::string_view();
    if (first.next_sibling()) return std::nullopt;
    const pugi::xml_node_type inner = first.type();
    if (inner == pugi::node_pcdata || inner == pugi::node_cdata)
        return TrimWhiteSpace(first.value());
    // A single child element needs the walk. A single comment or processing instruction holds no
    // character data and gives "".
    return inner == pugi::node_element ? std::nullopt : std::optional<std::string_view>("");
}

std::string TXmlNode::Attribute(std::string_view name) const {
    return FNode.node().attribute(std::string(name).c_str()).value();
}

TXmlNode TXmlNode::SelectSingleNode(std::string_view xpath) const {
    // Compiled before the empty check, so an invalid expression raises even from an empty handle.
    // An attribute handle has no node, so it selects nothing.
    const pugi::xpath_query query = Compile(xpath);
    if (!FNode.node()) return {};
    try {
        // Evaluation can raise as well, for an expression whose result is not a node set, and is
        // converted the same way.
        return TXmlNode(FNode.node().select_node(query));
    } catch (const pugi::xpath_exception& error) {
        throw EXPathError("Invalid XPath expression \"" + std::string(xpath) +
                          "\": " + error.what());
    }
}

TXmlNodeList TXmlNode::SelectNodes(std::string_view xpath) const {
    const pugi::xpath_query query = Compile(xpath);
    if (!FNode.node()) return {};
    pugi::xpath_node_set found;
    try {
        found = FNode.node().select_nodes(query);
    } catch (const pugi::xpath_exception& error) {
        throw EXPathError("Invalid XPath expression \"" + std::string(xpath) +
                          "\": " + error.what());
    }
    // Sorting puts the set into document order.
    found.sort();
    TXmlNodeList nodes;
    nodes.reserve(found.size());
    for (const pugi::xpath_node& node : found) nodes.emplace_back(node);
    return nodes;
}

TXmlNode TXmlNode::ChildElement(std::string_view name) const {
    // The library's own search by name; a processing instruction of that name is passed over.
    const std::string key(name);
    // pugixml's search by name matches nodes of any type, so only elements are returned.
    for (pugi::xml_node child = FNode.node().child(key.c_str()); child;
         child = child.next_sibling(key.c_str()))
        if (child.type() == pugi::node_element) return TXmlNode(pugi::xpath_node(child));
    return {};
}

// Allocated once here, so FDocument is never null for the other members.
TXmlDocument::TXmlDocument() : FDocument(std::make_unique<pugi::xml_document>()) {}

bool TXmlDocument::Load(std::string_view bytes) {
    const std::optional<std::string> text = DecodeDocument(bytes);
    if (!text) {
        // Resetting leaves an empty document, so selections after a failed load find nothing. The
        // assignment records the failure in FParsed.
        FDocument->reset();
        return FParsed = false;
    }
    return Parse(*text);
}

bool TXmlDocument::LoadXML(std::string_view utf8) {
    return Parse(utf8);
}

bool TXmlDocument::Parse(std::string_view utf8) {
    const pugi::xml_parse_result result =
        FDocument->load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    // A well-formed document has exactly one document element.
    std::size_t elements = 0;
    // load_buffer accepts fragments, so counting is what refuses "" or "<a/><b/>".
    for (const pugi::xml_node& child : FDocument->children())
        if (child.type() == pugi::node_element) ++elements;
    FParsed = result && elements == 1;
    if (!FParsed) FDocument->reset();
    return FParsed;
}

TXmlNode TXmlDocument::Root() const {
    // Wraps the document node itself, whose name is empty.
    return TXmlNode(pugi::xpath_node(*FDocument));
}

TXmlNode TXmlDocument::DocumentElement() const {
    const pugi::xml_node element = FDocument->document_element();
    // After a failed parse there is no document element, which gives an empty handle.
    return element ? TXmlNode(pugi::xpath_node(element)) : TXmlNode();
}

}  // namespace zelvanto::platform::xml
