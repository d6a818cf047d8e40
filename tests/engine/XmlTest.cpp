/*
 * Checks that XML text is parsed strictly, that errors carry a line and column, and that saving
 * gives a fixed layout. The tests pass text to the parser and then read the document, save it
 * again, or inspect the exception. Saved output is parsed and saved once more to show that the
 * format is stable.
 */
#include "engine/formats/Xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

TEST(Xml, SaveIndentsTwoSpacesAndRoundTrips) {
    const std::string text =
        "\xEF\xBB\xBF<SerializedData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<Name>Loop &amp; &lt;back&gt;</Name><Segments><Segment><Id>3</Id></Segment></Segments>"
        "</SerializedData>";
    // The input starts with a byte order mark and has no declaration; the saved form has the
    // declaration and no mark.
    const pugi::xml_document document = ParseXml(text);
    EXPECT_STREQ(document.child("SerializedData").child("Name").text().get(), "Loop & <back>");

    const std::string saved = SaveXml(document);
    EXPECT_EQ(saved,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<SerializedData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
              "  <Name>Loop &amp; &lt;back&gt;</Name>\n"
              "  <Segments>\n"
              "    <Segment>\n"
              "      <Id>3</Id>\n"
              "    </Segment>\n"
              "  </Segments>\n"
              "</SerializedData>\n");
    EXPECT_EQ(SaveXml(ParseXml(saved)), saved);  // a document's own declaration is kept

    const std::vector<std::uint8_t> bytes(saved.begin(), saved.end());
    // The byte overload must give the same document as the text overload.
    EXPECT_EQ(SaveXml(ParseXml(std::span<const std::uint8_t>(bytes))), saved);
}

TEST(Xml, MalformedInputNamesThePosition) {
    struct Case {
        std::string text;
        int line;
        int column;
        const char* reason;
    };
    // Lines and columns start at 1 and columns count bytes, including the three of a byte order
    // mark: there "<a></b>" fails at its 'b', column 3 + 6 = 9. A duplicate attribute is reported
    // at the start of its element, even when the repeat is on a later line. The row with an
    // embedded NUL passes its length, or the string would end early.
    const Case cases[] = {
        {"", 1, 1, "no root element"},
        {"   \n  ", 2, 3, "no root element"},
        {"<a>\n  <b>", 2, 5, "mismatch"},              // truncated
        {"<a>\n</b>", 2, 3, "mismatch"},
        {"<a/>\n<b/>", 2, 1, "more than one root element"},
        {"<a/>junk", 1, 5, "text outside the root element"},
        {"junk<a/>", 1, 1, "text outside the root element"},
        {"<a/><?xml version=\"1.0\"?>", 1, 5, "declaration"},
        {"<a x=\"1\"\n y=\"2\" x=\"3\"/>", 1, 1, "duplicate attribute \"x\""},
        {"<a>\x01</a>", 1, 4, "control character 1"},
        {std::string("<a>\0</a>", 8), 1, 4, "control character 0"},
        {"<a b=1/>", 1, 6, ""},
        {"\xEF\xBB\xBF<a></b>", 1, 9, "mismatch"},
        {"<a>\n x &bogus;</a>", 2, 4, "undefined entity"},
        {"<a>fish & chips</a>", 1, 9, "undefined entity"},
        {"<a>&#1;</a>", 1, 4, "invalid character reference"},
        {"<a>&#x110000;</a>", 1, 4, "invalid character reference"},
        {"<a>&#;</a>", 1, 4, "invalid character reference"},
        {"<a>&#65</a>", 1, 4, "invalid character reference"},
        {"<a>\n <b c=\"1\" d=\"x&y;\"/></a>", 2, 15, "undefined entity"},
        {"<a>x]]>y</a>", 1, 5, "\"]]>\""},
        // The declaration is checked as parsed, like any element.
        {"<?xml version=\"1.0\" version=\"1.1\"?><a/>", 1, 1, "duplicate attribute \"version\""},
        {"<?xml version=\"1.0\" encoding=\"&bogus;\"?>\n<a/>", 1, 31, "undefined entity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            (void)ParseXml(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const XmlParseError& error) {
            EXPECT_EQ(error.Line(), c.line);
            EXPECT_EQ(error.Column(), c.column);
            const std::string message = error.what();
            EXPECT_NE(message.find("line " + std::to_string(c.line) + ", column " + std::to_string(c.column)),
                      std::string::npos)
                << message;
            // An empty reason is found in every message, so that row checks the position alone.
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

TEST(Xml, ReferencesAreDecodedButNoEntityIsExpandedAndDeepNestingIsSafe) {
    const pugi::xml_document document = ParseXml("<a b=\"&#65;&quot;\">&#65;&#x42;&amp;&lt;&gt;&apos;</a>");
    EXPECT_STREQ(document.child("a").text().get(), "AB&<>'");
    EXPECT_STREQ(document.child("a").attribute("b").value(), "A\"");

    // In comments and CDATA an ampersand is plain text. The first of the three closing brackets is
    // content, because the section ends at the last two and the '>'.
    EXPECT_STREQ(ParseXml("<a><!-- & --><![CDATA[fish & chips ]]]></a>").child("a").text().get(), "fish & chips ]");

    // An internal DTD is skipped: its entities are refused rather than
    // expanded (no entity blow-up, nothing fetched).
    EXPECT_NO_THROW((void)ParseXml("<!DOCTYPE a [<!ENTITY x \"xxxxxxxx\">]><a>x</a>"));
    EXPECT_THROW((void)ParseXml("<!DOCTYPE a [<!ENTITY x \"xxxxxxxx\">]><a>&x;</a>"), XmlParseError);

    // One hundred thousand nested elements would exhaust the stack if each level cost a recursive
    // call.
    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    for (int i = 0; i < 100000; ++i) {
        deep += "</a>";
    }
    EXPECT_NO_THROW((void)ParseXml(deep));
    // Cutting four characters removes the last "</a>", which leaves the outermost element open and
    // takes the error path at full depth.
    deep.resize(deep.size() - 4);
    EXPECT_THROW((void)ParseXml(deep), XmlParseError);
}

}  // namespace
}  // namespace engine
