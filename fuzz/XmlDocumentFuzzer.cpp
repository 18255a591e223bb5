// The XML document on arbitrary bytes: loading, the selections the add-in makes and node text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/Text.h"
#include "platform/xml/XmlDocument.h"

using namespace zelvanto::platform::xml;
using zelvanto::fuzz::Check;
using zelvanto::fuzz::Escaped;

namespace {

// Selections of the kinds the add-in makes on service answers, and some that visit every node.
constexpr std::string_view Selections[] = {
    "/*",
    "//*",
    "//@*",
    "//text()",
    "/*/*[1]",
    "//*[local-name()='config']",
    "//*[@name]",
    "//*[local-name()='job']/@id",
    "/*/*[last()]/text()",
};

void CheckNode(const TXmlNode& node, std::string_view bytes) {
    Check(static_cast<bool>(node), "a selection gives only real nodes", Escaped(bytes));
    const std::string text = node.Text();
    Check(zelvanto::platform::IsValidUtf8(text), "node text is well-formed UTF-8", Escaped(bytes));
    Check(zelvanto::platform::IsValidUtf8(node.Name()), "node names are well-formed UTF-8",
          Escaped(bytes));
    node.Attribute("name");
}

void SelectFrom(const TXmlDocument& document, std::string_view bytes) {
    for (const std::string_view xpath : Selections) {
        const TXmlNodeList nodes = document.SelectNodes(xpath);
        for (const TXmlNode& node : nodes) CheckNode(node, bytes);
        const TXmlNode first = document.SelectSingleNode(xpath);
        Check(static_cast<bool>(first) == !nodes.empty(),
              "a single selection finds a node exactly when the list has one", Escaped(bytes));
        if (first) {
            CheckNode(first, bytes);
            // Relative selections from a node found.
            for (const TXmlNode& child : first.SelectNodes("*")) CheckNode(child, bytes);
            first.SelectSingleNode("@*");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    TXmlDocument document;
    const bool parsed = document.Load(bytes);
    Check(parsed == document.Parsed(), "Load tells what Parsed says", Escaped(bytes));
    Check(parsed == static_cast<bool>(document.DocumentElement()),
          "a parsed document, and only that, has a document element", Escaped(bytes));
    SelectFrom(document, bytes);

    // The same bytes taken as text already decoded, when they are UTF-8.
    TXmlDocument text;
    if (zelvanto::platform::IsValidUtf8(bytes) && text.LoadXML(bytes)) SelectFrom(text, bytes);

    // A failed load after a good one leaves the document empty.
    if (parsed) {
        document.Load("<unclosed");
        Check(!document.DocumentElement() && document.SelectNodes("//*").empty(),
              "a failed load leaves the document empty", Escaped(bytes));
    }
    return 0;
}
