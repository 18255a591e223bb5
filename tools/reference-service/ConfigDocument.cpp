/*
 * Builds the config XML from the scenario's releases, run types, owner and the asking user's
 * authorities, or returns the scenario's raw text unchanged when one is set. It also defines
 * EscapeXml.
 */
#include "ConfigDocument.h"

namespace refservice {

// All five XML special characters are replaced, so the result fits character data and attribute
// values in either quote style. The reserve call only presizes for the case with no escapes.
std::string EscapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {
std::string Element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + EscapeXml(text) + "</" + name + ">";
}
}  // namespace

std::string ConfigDocument::Render() const {
    // A raw config overrides every field below, including the owner and the user's authorities.
    if (FScenario.RawConfig) return *FScenario.RawConfig;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n<releases>";
    for (const auto& release : FScenario.Releases)
        xml += "<release>" + Element("name", release) + "</release>";
    xml += "</releases>\n<runtypes>";
    for (const auto& runType : FScenario.RunTypes)
        xml += "<runtype>" + Element("name", runType.Name) + Element("desc", runType.Description) +
               Element("project", runType.Project) + "</runtype>";
    xml += "</runtypes>\n";
    // The owner element is left out entirely when the scenario has none, rather than written
    // empty.
    if (FScenario.Owner) xml += Element("owner", *FScenario.Owner) + "\n";
    xml += "<authorities>";
    for (const auto& authority : FScenario.AuthoritiesOf(FUser))
        xml += Element("authority", authority);
    xml += "</authorities>\n</config>\n";
    return xml;
}

Answer ConfigDocument::AsAnswer() const {
    return Answer{200, Render(), "application/xml"};
}

}  // namespace refservice
