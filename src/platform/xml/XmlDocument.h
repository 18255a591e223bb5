// A DOM document with XPath selection, giving what the add-in reads from MSXML: parsing that
// leaves an empty document on failure, single nodes and node lists by XPath, and node text.
#pragma once

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

namespace zelvanto::platform::xml {

// An expression that is not XPath.
class EXPathError : public Exception {
  public:
    using Exception::Exception;
};

class TXmlNode;
using TXmlNodeList = std::vector<TXmlNode>;

// A handle on one node (an element, text, attribute, ...) of a document; valid while its
// document lives. A default handle refers to no node.
class TXmlNode {
  public:
    TXmlNode() = default;
    explicit TXmlNode(pugi::xpath_node node) : FNode(node) {}

    explicit operator bool() const { return static_cast<bool>(FNode); }
    std::string Name() const;
    // All character data of the node and its descendants (text and CDATA, not comments or
    // processing instructions), concatenated; leading and trailing white space is dropped, as
    // MSXML does when it does not preserve white space. An attribute gives its value.
    std::string Text() const;
    // Text() without a copy where it is one piece of the document (an element that holds one
    // text or CDATA node, a text node, an attribute): a view into the document, valid while
    // the document lives. Nothing where Text() has to join pieces.
    std::optional<std::string_view> TextView() const;
    std::string Attribute(std::string_view name) const;
    // Raise EXPathError for an expression that is not XPath.
    TXmlNode SelectSingleNode(std::string_view xpath) const;
    TXmlNodeList SelectNodes(std::string_view xpath) const;
    // The first child element of that name: what SelectSingleNode selects for a bare element
    // name, found without compiling an expression (for reads repeated per row).
    TXmlNode ChildElement(std::string_view name) const;

  private:
    pugi::xpath_node FNode;
};

class TXmlDocument {
  public:
    TXmlDocument();

    // Parses raw bytes in the encoding the document declares: its byte-order mark (UTF-8,
    // UTF-16), else the declaration's encoding (UTF-8, UTF-16, ISO-8859-1, windows-1252,
    // US-ASCII), UTF-8 when it declares none. A document that does not parse, or declares an
    // encoding not handled here, leaves the document empty without raising; the result tells
    // whether it parsed.
    bool Load(std::string_view bytes);
    // Parses UTF-8 text; the declaration's encoding is ignored, the text being decoded already.
    bool LoadXML(std::string_view utf8);

    bool Parsed() const { return FParsed; }
    // The document node: selections from it see the whole document.
    TXmlNode Root() const;
    TXmlNode DocumentElement() const;
    TXmlNode SelectSingleNode(std::string_view xpath) const {
        return Root().SelectSingleNode(xpath);
    }
    TXmlNodeList SelectNodes(std::string_view xpath) const { return Root().SelectNodes(xpath); }

  private:
    bool Parse(std::string_view utf8);

    // Owned through a pointer so the document's nodes keep their address when it moves.
    std::unique_ptr<pugi::xml_document> FDocument;
    bool FParsed = false;
};

}  // namespace zelvanto::platform::xml
