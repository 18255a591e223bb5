/*
 * Checks how TXmlDocument turns raw bytes into a tree and how nodes answer XPath and text queries.
 * Load picks the encoding from a byte-order mark or the XML declaration, and with neither the
 * bytes must be UTF-8. LoadXML takes an already decoded string as it is. A failed Load clears any
 * earlier tree without raising, while a bad XPath expression does raise. Text joins descendant
 * character data, TextView gives a view only when that text is one piece, and a default node is
 * false and answers the queries tried here with nothing.
 */
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvanto::platform::xml {
namespace {

// Writes each UTF-16 code unit low byte first, optionally behind the FF FE mark. The loop works
// per code unit, so a surrogate pair goes out as its two units in order.
std::string Utf16Le(const std::u16string& text, bool byteOrderMark) {
    std::string bytes = byteOrderMark ? std::string("\xFF\xFE") : std::string();
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Same as Utf16Le but high byte first, and always behind the FE FF mark, so a big-endian case
// without a mark cannot be built with it.
std::string Utf16Be(const std::u16string& text) {
    std::string bytes = "\xFE\xFF";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

// One decoding case: a label for failure messages, the bytes handed to Load, and the text expected
// from /a.
struct EncodingCase {
    const char* name;
    std::string bytes;
    std::string text;  // the text of <a> as UTF-8
};

TEST(XmlDocumentTest, BytesAreDecodedWithTheDeclaredEncoding) {
    // The cases cover detection by mark alone, declared names in either quote style and letter
    // case, single-byte encodings that differ on high bytes, and UTF-16 with and without a mark.
    // In the ISO-8859-1 case byte 0x80 becomes code point U+0080, while windows-1252 turns the
    // same byte into the euro sign.
    const EncodingCase cases[] = {
        {"no declaration is UTF-8", "<a>caf\xC3\xA9 \xE2\x82\xAC</a>", "café €"},
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>caf\xC3\xA9</a>", "café"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF<a>caf\xC3\xA9</a>", "café"},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9 \x80</a>",
         "café \xC2\x80"},
        {"latin1 single quotes", "<?xml version='1.0' encoding='latin1'?><a>\xFC</a>", "ü"},
        {"windows-1252",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80 caf\xE9 \x93q\x94</a>",
         "€ café “q”"},
        {"US-ASCII", "<?xml version=\"1.0\" encoding=\"us-ascii\"?><a>plain</a>", "plain"},
        {"UTF-16 LE with byte-order mark",
         Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>caf\u00E9 \u20AC</a>", true),
         "café €"},
        {"UTF-16 BE with byte-order mark", Utf16Be(u"<a>\u20AC</a>"), "€"},
        {"UTF-16 LE without byte-order mark",
         Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x\u00E9</a>", false), "xé"},
    };
    // A fresh document per case keeps state from carrying over, and ASSERT stops at the first case
    // that fails to load, naming it.
    for (const auto& c : cases) {
        TXmlDocument document;
        ASSERT_TRUE(document.Load(c.bytes)) << c.name;
        EXPECT_TRUE(document.Parsed());
        EXPECT_EQ(document.SelectSingleNode("/a").Text(), c.text) << c.name;
    }
}

TEST(XmlDocumentTest, FailuresLeaveAnEmptyDocumentWithoutRaising) {
    // The last case declares UTF-16 but supplies single-byte text with no mark, and Load must
    // reject it rather than guess.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not XML", "this is not xml"},
        {"unclosed element", "<a><b></a>"},
        {"two document elements", "<a/><b/>"},
        {"invalid UTF-8", "<a>caf\xE9</a>"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a/>"},
        {"UTF-16 declared, 8-bit bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"},
    };
    for (const auto& [name, bytes] : cases) {
        TXmlDocument document;
        // Loading a good document first lets the checks below show that a failed load wipes the
        // earlier tree instead of keeping it.
        ASSERT_TRUE(document.Load("<previous/>"));
        EXPECT_FALSE(document.Load(bytes)) << name;
        EXPECT_FALSE(document.Parsed()) << name;
        EXPECT_FALSE(document.DocumentElement()) << name;
        // Searching for the old element shows the whole earlier tree is gone, not only the
        // document element.
        EXPECT_FALSE(document.SelectSingleNode("//previous")) << name;
        EXPECT_TRUE(document.SelectNodes("//*").empty()) << name;
    }
}

TEST(XmlDocumentTest, LoadXmlIgnoresTheDeclaredEncoding) {
    TXmlDocument document;
    // LoadXML takes a string already in UTF-8, so the ISO-8859-1 declaration is not applied and
    // the two UTF-8 bytes stay one character.
    ASSERT_TRUE(
        document.LoadXML("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xC3\xA9</a>"));
    EXPECT_EQ(document.DocumentElement().Text(), "café");
}

// The owner text is padded with spaces, a second owner sits one level down, and the first runtype
// has mixed content in desc while the second has only a name.
constexpr const char* Config = R"(<?xml version="1.0"?>
<config>
  <releases>
    <release><name>MIM 1.1</name></release>
    <release><name>MIM 1.2</name></release>
  </releases>
  <runtypes>
    <runtype><name>check</name><desc>Only <b>check</b> the model</desc><project>P1</project></runtype>
    <runtype><name>full</name></runtype>
  </runtypes>
  <owner>  Tessivar  </owner>
  <nested><owner>not direct</owner></nested>
  <authorities><authority>ADD-USER</authority><authority>JOB-LIST-ALL</authority></authorities>
</config>)";

TEST(XmlDocumentTest, XPathSelectsNodesInDocumentOrder) {
    TXmlDocument document;
    ASSERT_TRUE(document.Load(Config));
    const TXmlNodeList releases = document.SelectNodes("//release/name");
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].Text(), "MIM 1.1");
    EXPECT_EQ(releases[1].Text(), "MIM 1.2");

    const TXmlNodeList runtypes = document.SelectNodes("//runtype");
    ASSERT_EQ(runtypes.size(), 2u);
    // A relative path on a node searches from that node, so each runtype finds its own children.
    EXPECT_EQ(runtypes[0].SelectSingleNode("name").Text(), "check");
    EXPECT_EQ(runtypes[0].SelectSingleNode("project").Text(), "P1");
    EXPECT_FALSE(runtypes[1].SelectSingleNode("desc"));

    EXPECT_EQ(document.SelectSingleNode("/*/owner").Text(), "Tessivar");
    EXPECT_EQ(document.SelectNodes("/*/authorities/authority").size(), 2u);
    EXPECT_FALSE(document.SelectSingleNode("/*/missing"));
    EXPECT_EQ(document.DocumentElement().Name(), "config");
}

TEST(XmlDocumentTest, ChildElementFindsWhatABareNameSelects) {
    TXmlDocument document;
    ASSERT_TRUE(
        document.Load("<job><?name pi?><!--name--><x><name>nested</name></x><name>first</name>"
                      "<name>second</name></job>"));
    const TXmlNode job = document.DocumentElement();
    // The partial name "na" must match nothing, so ChildElement compares whole names, not
    // prefixes.
    for (const char* name : {"name", "x", "missing", "na"}) {
        const TXmlNode selected = job.SelectSingleNode(name);
        const TXmlNode child = job.ChildElement(name);
        EXPECT_EQ(static_cast<bool>(child), static_cast<bool>(selected)) << name;
        if (child) {
            EXPECT_EQ(child.Text(), selected.Text()) << name;
        }
    }
    EXPECT_EQ(job.ChildElement("name").Text(), "first");
    // A none node has no children, so ChildElement on it gives another none node rather than an
    // error.
    EXPECT_FALSE(TXmlNode().ChildElement("name"));
}

TEST(XmlDocumentTest, TextViewIsTheTextWhereItIsOnePieceOnly) {
    TXmlDocument document;
    // Each child holds one shape: padded text, a CDATA section, no content, only a comment, text
    // mixed with an element, and only an element.
    ASSERT_TRUE(
        document.Load("<r a=' v '><one> text </one><cdata><![CDATA[ raw "
                      "]]></cdata><empty/><comment><!--c--></comment>"
                      "<mixed>a<b>b</b></mixed><inner><b>b</b></inner></r>"));
    const TXmlNode r = document.DocumentElement();
    // TextView trims the same way Text does, so padded text and CDATA come back without their
    // spaces.
    EXPECT_EQ(r.ChildElement("one").TextView(), "text");
    EXPECT_EQ(r.ChildElement("cdata").TextView(), "raw");
    EXPECT_EQ(r.ChildElement("empty").TextView(), "");
    EXPECT_EQ(r.ChildElement("comment").TextView(), "");
    // Attribute values keep their spaces, unlike element text.
    EXPECT_EQ(r.SelectSingleNode("@a").TextView(), " v ");
    // Mixed content or an inner element gives text in more than one piece, so there is no view and
    // Text must be used.
    EXPECT_FALSE(r.ChildElement("mixed").TextView());
    EXPECT_FALSE(r.ChildElement("inner").TextView());
    // Wherever a view exists it must equal Text exactly.
    for (const char* name : {"one", "cdata", "empty", "comment", "mixed", "inner"}) {
        const TXmlNode node = r.ChildElement(name);
        if (const auto view = node.TextView()) {
            EXPECT_EQ(std::string(*view), node.Text()) << name;
        }
    }
    EXPECT_EQ(r.ChildElement("mixed").Text(), "ab");
}

TEST(XmlDocumentTest, NodeTextConcatenatesAllCharacterData) {
    TXmlDocument document;
    ASSERT_TRUE(
        document.Load("<a> one <b>two</b><!-- comment --><?pi data?><![CDATA[<three>]]> &amp; "
                      "<c><d>four</d></c> </a>"));
    EXPECT_EQ(document.DocumentElement().Text(), "one two<three> & four");
    EXPECT_EQ(document.SelectSingleNode("//b").Text(), "two");
    EXPECT_EQ(document.SelectSingleNode("//c").Text(), "four");
}

// An answer nested far deeper than any real one must not exhaust the stack.
TEST(XmlDocumentTest, NodeTextOfDeeplyNestedDocument) {
    // 300000 levels is far deeper than a call stack can hold with one frame per level, so Text has
    // to walk the tree without recursing per level.
    constexpr int Depth = 300000;
    std::string bytes;
    for (int i = 0; i < Depth; ++i) bytes += "<a>";
    bytes += "deep<b>er</b>";
    for (int i = 0; i < Depth; ++i) bytes += "</a>tail";
    // Every closing tag is followed by "tail", and the last four characters are cut so the
    // document ends on its closing tag. That leaves deep + er + 299999 tails: 6 + 4 × 299999
    // characters.
    bytes.erase(bytes.size() - 4);
    TXmlDocument document;
    ASSERT_TRUE(document.Load(bytes));
    const std::string text = document.DocumentElement().Text();
    EXPECT_EQ(text.substr(0, 10), "deepertail");
    EXPECT_EQ(text.size(), 6 + 4 * (Depth - 1));
    // Root, the node above the document element, gives the same text.
    EXPECT_EQ(document.Root().Text(), text);
}

TEST(XmlDocumentTest, NodeTextOfEmptyElementAndAttribute) {
    TXmlDocument document;
    ASSERT_TRUE(document.Load("<a id=\"7\"><empty/><blank>   </blank></a>"));
    EXPECT_EQ(document.SelectSingleNode("//empty").Text(), "");
    // Whitespace-only content trims to empty, the same as no content at all.
    EXPECT_EQ(document.SelectSingleNode("//blank").Text(), "");
    // An attribute reached by XPath gives its value through Text, matching Attribute on the
    // element.
    EXPECT_EQ(document.SelectSingleNode("/a/@id").Text(), "7");
    EXPECT_EQ(document.DocumentElement().Attribute("id"), "7");
}

TEST(XmlDocumentTest, NoneNodeSelectsNothing) {
    // A default-constructed node is false, and each query tried here gives nothing or empty text.
    const TXmlNode none;
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.SelectSingleNode("x"));
    EXPECT_TRUE(none.SelectNodes("x").empty());
    EXPECT_EQ(none.Text(), "");
}

TEST(XmlDocumentTest, NamespacedElementsAreFoundByLocalName) {
    TXmlDocument document;
    ASSERT_TRUE(document.Load("<z:config xmlns:z=\"urn:z\"><z:owner>O</z:owner></z:config>"));
    // local-name() matches without the prefix, so a path does not need to know which namespace
    // prefix the document uses.
    EXPECT_EQ(document.SelectSingleNode("/*/*[local-name()='owner']").Text(), "O");
}

TEST(XmlDocumentTest, InvalidXPathRaises) {
    TXmlDocument document;
    ASSERT_TRUE(document.Load("<a/>"));
    // Malformed expressions raise EXPathError instead of returning nothing, unlike a failed load.
    EXPECT_THROW(document.SelectSingleNode("//["), EXPathError);
    EXPECT_THROW(document.SelectNodes("///"), EXPathError);
}

TEST(XmlDocumentTest, DocumentMovesKeepNodesValid) {
    TXmlDocument first;
    ASSERT_TRUE(first.Load("<a><b>x</b></a>"));
    // The node is taken before the move and read after it, so it must stay valid once its document
    // has been moved from.
    const TXmlNode b = first.SelectSingleNode("//b");
    TXmlDocument second = std::move(first);
    EXPECT_EQ(b.Text(), "x");
    EXPECT_TRUE(second.Parsed());
}

}  // namespace
}  // namespace zelvanto::platform::xml
