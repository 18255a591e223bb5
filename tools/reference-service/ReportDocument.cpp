/*
 * Writes one report step as XML under a report element in a fixed order: status, track, message,
 * messages, zip, doc. Each element appears only when its value is present or, for zip and doc,
 * when the step's WithZip or WithDoc is set. The zip and doc paths come from the constructor.
 */
#include "ReportDocument.h"

#include "Answer.h"

namespace refservice {

namespace {

std::string Element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + EscapeXml(text) + "</" + name + ">";
}

std::string MessageElement(const ReportMessage& message) {
    // The kind becomes the element name, so "warning" gives <warning> and "error" gives <error>;
    // the id attribute is left out when absent.
    std::string xml = "<" + message.Kind;
    if (message.Id) xml += " id=\"" + EscapeXml(*message.Id) + "\"";
    xml += ">" + Element("step", message.Step) + Element("construct", message.Construct) +
           Element("text", message.Text) + Element("wiki", message.Wiki) + "</" + message.Kind +
           ">";
    return xml;
}

}  // namespace

std::string ReportDocument::Text() const {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report>";
    if (FStep.Status) xml += Element("status", *FStep.Status);
    if (FStep.Track) xml += Element("track", *FStep.Track);
    if (FStep.Message) xml += Element("message", *FStep.Message);
    if (!FStep.Messages.empty()) {
        xml += "<messages>";
        for (const ReportMessage& message : FStep.Messages) xml += MessageElement(message);
        xml += "</messages>";
    }
    if (FStep.WithZip) xml += Element("zip", FZipPath);
    if (FStep.WithDoc) xml += Element("doc", FDocPath);
    return xml + "</report>\n";
}

}  // namespace refservice
