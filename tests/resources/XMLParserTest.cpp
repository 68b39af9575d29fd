/*
 * Exercises XMLParser by pulling every element it produces and comparing types, values,
 * attributes, sections, error text and line numbers. ParseText feeds a string through SetString.
 * ParseFile writes raw bytes to a temporary file and opens it, so byte-order marks and UTF-8 or
 * UTF-16 decoding take part. Both go through Drain, which reads elements until NextElement returns
 * false and only then asks for the error and the line. Utf16 builds the raw file bytes for the
 * UTF-16 cases, and the last two tests compare random input across these paths.
 */
#include "resources/XMLParser.h"

#include "util/CommonText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace Vesk {
namespace {

using Attributes = std::map<std::string, std::string>;

// Everything a test compares after one full parse.
struct ParseResult {
    std::vector<XMLElement> elements;
    std::string error;  // empty for a clean end
    // Read after draining, so on failure it is the line where parsing stopped.
    int32_t line = 0;
};

ParseResult Drain(XMLParser& parser) {
    ParseResult result;
    XMLElement element;
    // The 100000 cap bounds the loop if NextElement kept returning true, so such a test fails
    // instead of hanging.
    while (parser.NextElement(&element) && result.elements.size() < 100000) {
        result.elements.push_back(element);
    }
    // Error text is taken only when HasFailed, so a clean end compares equal to "".
    result.error = parser.HasFailed() ? parser.GetErrorText() : std::string();
    result.line = parser.GetCurrentLineNum();
    return result;
}

ParseResult ParseText(const std::string& text) {
    XMLParser parser;
    parser.SetString(text);
    return Drain(parser);
}

ParseResult ParseFile(const std::string& bytes) {
    // One file per test: ctest runs the tests of this binary in parallel processes.
    const std::string path = testing::TempDir() + "/xml_parser_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // OpenFile reads them.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    XMLParser parser;
    EXPECT_TRUE(parser.OpenFile(path));
    EXPECT_EQ(parser.GetFileName(), path);
    ParseResult result = Drain(parser);
    std::filesystem::remove(path);
    return result;
}

// Splits each code unit into two bytes without checking surrogates, so lone surrogates can be
// written; 0x010D gives 0D 01 little-endian or 01 0D big-endian.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes;
    for (const char16_t c : text) {
        const char low = static_cast<char>(c & 0xFF);
        const char high = static_cast<char>(c >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST(XMLParserTest, Attributes) {
    ParseResult r = ParseText(R"(<a b="1" c=2 d></a>)");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.elements.size(), 2u);
    EXPECT_EQ(r.elements[0].mType, XMLElement::TYPE_START);
    EXPECT_EQ(r.elements[0].mValue, "a");
    // An unquoted value is accepted, and a name with no '=' gets an empty value.
    EXPECT_EQ(r.elements[0].mAttributes, (Attributes{{"b", "1"}, {"c", "2"}, {"d", ""}}));
    // The name list keeps source order, while the map is sorted by name.
    EXPECT_EQ(r.elements[0].mAttributeNames, (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(r.elements[1].mType, XMLElement::TYPE_END);
    EXPECT_TRUE(r.elements[1].mAttributeNames.empty());  // not carried over

    // For the repeated x the map keeps the later "2" and the name list keeps both; single quotes
    // stay part of the value, and entities inside double quotes are decoded.
    r = ParseText(R"(<t x = "a b" y="" z="<>/?=" w='q' e="&lt;&amp;&gt;&quot;" x="2"/>)");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.elements.at(0).mAttributes,
              (Attributes{{"x", "2"}, {"y", ""}, {"z", "<>/?="}, {"w", "'q'"}, {"e", "<&>\""}}));
    EXPECT_EQ(r.elements[0].mAttributeNames,
              (std::vector<std::string>{"x", "y", "z", "w", "e", "x"}));
}

TEST(XMLParserTest, SelfClosingFormsGiveStartThenEnd) {
    for (const std::string text : {"<br/>", "<br />", "<br/ >"}) {
        const ParseResult r = ParseText(text);
        ASSERT_EQ(r.error, "") << text;
        ASSERT_EQ(r.elements.size(), 2u) << text;
        EXPECT_EQ(r.elements[0].mValue, "br");
        EXPECT_TRUE(r.elements[0].mAttributes.empty()) << text;
        EXPECT_EQ(r.elements[1].mType, XMLElement::TYPE_END);
        EXPECT_EQ(r.elements[1].mValue, "br");
    }

    ParseResult r = ParseText(R"(<r><img src="x"/></r>)");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.elements.size(), 4u);
    EXPECT_EQ(r.elements[1].mAttributes.at("src"), "x");
    EXPECT_EQ(r.elements[2].mType, XMLElement::TYPE_END);
    EXPECT_EQ(r.elements[2].mValue, "img");

    // A last value ending in a slash closes the tag and loses the slash.
    r = ParseText(R"(<f path="dir/">)");
    ASSERT_EQ(r.error, "");
    // The value was written as "dir/", so the trailing slash became the self-closing mark and an
    // end element follows.
    EXPECT_EQ(r.elements.at(0).mAttributes.at("path"), "dir");
    EXPECT_EQ(r.elements.at(1).mType, XMLElement::TYPE_END);
}

TEST(XMLParserTest, Text) {
    // Runs of white space, CR and LF included, fold into one space and are trimmed. The five
    // elements are a, its text, /a, b and /b, because the lone space inside b gives no text
    // element.
    ParseResult r = ParseText("<a>  \t a \r\n  and    b  \n</a>\n  <b> </b>");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.elements.size(), 5u);  // no element for the white space between tags
    EXPECT_EQ(r.elements[1].mType, XMLElement::TYPE_TEXT);
    EXPECT_EQ(r.elements[1].mValue, "a and b");

    // Quotes in text are kept, and so is everything between them.
    r = ParseText(R"(<a>say "x  <y>" ok</a>)");
    EXPECT_EQ(r.elements.at(1).mValue, R"(say "x  <y>" ok)");

    // Traced: "&lt;&amp;&gt;" gives "<&>", "&apos;" gives "'", "&nbsp;" gives a space, "&cr;"
    // gives a newline, the unknown "&foo;" and the numeric "&#65;" each give "&", and a bare '&'
    // stays as it is.
    r = ParseText("<a>&lt;&amp;&gt; &apos;&nbsp;&cr;&foo;x&#65; a&b</a>");
    EXPECT_EQ(r.elements.at(1).mValue, "<&> ' \n&x& a&b");
}

TEST(XMLParserTest, CommentsAndInstructions) {
    // An instruction's value is the name after "<?" and mInstruction is the rest up to "?>",
    // leading space included; the comment and the "<b>" inside it produce no element.
    ParseResult r = ParseText("<?xml version=\"1.0\"?>\n<a><!-- a <b> comment --></a><?go?>");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.elements.size(), 4u);
    EXPECT_EQ(r.elements[0].mType, XMLElement::TYPE_INSTRUCTION);
    EXPECT_EQ(r.elements[0].mValue, "xml");
    EXPECT_EQ(r.elements[0].mInstruction, " version=\"1.0\"");
    EXPECT_EQ(r.elements[2].mType, XMLElement::TYPE_END);
    EXPECT_EQ(r.elements[3].mValue, "go");
    EXPECT_EQ(r.elements[3].mInstruction, "");

    // Without a space after the dashes it is a start tag.
    r = ParseText("<a><!--tight--></a>");
    ASSERT_EQ(r.elements.size(), 2u);
    EXPECT_EQ(r.elements[1].mValue, "!--tight--");
    // The odd start tag is left open, so the closing a is a mismatch.
    EXPECT_EQ(r.error, "End 'a' Doesn't Match Start '!--tight--'");
}

TEST(XMLParserTest, SectionsTrackNesting) {
    const ParseResult r = ParseText("<a><b><c>t</c></b><d/></a>");
    ASSERT_EQ(r.error, "");
    std::vector<std::string> sections;
    for (const XMLElement& e : r.elements) {
        sections.push_back(e.mSection);
    }
    // A start element carries the path of its parents, while text and end elements carry the path
    // that includes their own element.
    EXPECT_EQ(sections,
              (std::vector<std::string>{"", "a", "a/b", "a/b/c", "a/b/c", "a/b", "a", "a/d", "a"}));
}

TEST(XMLParserTest, Errors) {
    // Each input is paired with the exact error text expected, "" meaning a clean end.
    const std::pair<std::string, std::string> cases[] = {
        {"<a></b>", "End 'b' Doesn't Match Start 'a'"},
        {"</a>", "Unexpected End"},
        {"<a<b>", "Unexpected '<'"},
        {"</a<", "Unexpected '<'"},
        {">", "Unexpected '>'"},
        {"<a>x > y</a>", "Unexpected '>'"},
        {"<a>\x01</a>", "Illegal Character"},
        {std::string("<a>\0</a>", 8), "Illegal Character"},
        // Only an element cut short is an error; elements left open end with the input.
        {"<a", "Unexpected End of File"},
        {"<a b=\"1", "Unexpected End of File"},
        {"<a>text", "Unexpected End of File"},
        {"<a><b></b>", ""},
        {"<!DOCTYPE x>\n<a>t</a>\n", ""},
        {"<a><!-- never closed", "Unexpected End of File"},
        {"<?xml", "Unexpected End of File"},
        {"<a b=\"unterminated>  </a>", "Unexpected End of File"},
        {"<a>\"quoted text</a>", "Unexpected End of File"},
        {"", ""},
        {"  <a/>  \n ", ""},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(ParseText(text).error, error) << text;
    }
}

TEST(XMLParserTest, LineNumbersAndStickyFailure) {
    XMLParser parser;
    parser.SetString("<a>\n<b>\n</c>\n</a>");
    EXPECT_EQ(parser.GetCurrentLineNum(), 1);
    ParseResult r = Drain(parser);
    EXPECT_EQ(r.error, "End 'c' Doesn't Match Start 'b'");
    EXPECT_EQ(r.line, 3);
    XMLElement element;
    // Failure persists: no further elements are returned after an error.
    EXPECT_FALSE(parser.NextElement(&element));
    EXPECT_TRUE(parser.GetFileName().empty());

    // A new SetString clears the failure and the line count.
    parser.SetString("<x/>");  // starts over
    EXPECT_EQ(Drain(parser).elements.size(), 2u);
    EXPECT_FALSE(parser.HasFailed());

    const std::string missing = testing::TempDir() + "/no such file.xml";
    EXPECT_FALSE(parser.OpenFile(missing));
    EXPECT_EQ(parser.GetErrorText(), "Unable to open file " + missing);
    EXPECT_EQ(parser.GetCurrentLineNum(), 0);
    EXPECT_FALSE(parser.NextElement(&element));
}

TEST(XMLParserTest, SingleByteAndUtf8Files) {
    // Without a signature every byte is one character.
    ParseResult r = ParseFile("<a v=\"\xC3\xA9\">\xC3\xA9</a>");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.elements.at(0).mAttributes.at("v"), "\xC3\xA9");
    EXPECT_EQ(r.elements.at(1).mValue, "\xC3\xA9");

    // e-acute, the euro sign, U+1F600, and a 5-byte form whose low 16 bits are 'A'.
    r = ParseFile(
        "\xEF\xBB\xBF<a v=\"\xC3\xA9\" w=\"\xE2\x82\xAC\">\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
        "\xF8\x88\x80\x81\x81</a>");
    ASSERT_EQ(r.error, "");
    // With the UTF-8 signature, characters are decoded and narrowed to one byte, so C3 A9 becomes
    // E9.
    EXPECT_EQ(r.elements.at(0).mAttributes.at("v"), "\xE9");
    EXPECT_EQ(r.elements[0].mAttributes.at("w"), "");  // beyond one byte: cannot be narrowed
    // In text each character keeps its low byte: U+20AC gives AC, U+1F600 gives 00, and the 5-byte
    // form gives 'A'.
    EXPECT_EQ(r.elements.at(1).mValue, std::string("\xE9\xAC\x00"
                                                   "A",
                                                   4));

    // Each is rejected: overlong forms, a surrogate, FFFE, FFFF, a lone continuation byte, a
    // 6-byte lead, a truncated sequence and a lead followed by non-continuation bytes.
    for (const std::string bad :
         {"\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xF0\x80\x80\x80",
          "\xF8\x80\x80\x80\x80",                          // overlong forms
          "\xED\xA0\x80", "\xEF\xBF\xBE", "\xEF\xBF\xBF",  // surrogate, FFFE, FFFF
          "\x80", "\xFC\x80\x80\x80\x80\x80", "\xE2\x82", "\xE2\x41\x41"}) {
        EXPECT_EQ(ParseFile("\xEF\xBB\xBF<a>" + bad + "</a>").error, "Illegal Character")
            << testing::PrintToString(bad);
    }
}

TEST(XMLParserTest, Utf16Files) {
    // U+010D and U+0D0A carry 0x0D bytes that must survive; D83D DE00 is U+1F600.
    const std::u16string text = u"\xFEFF<a k=\"\x00E9\">\x010D\x0D0A\xD83D\xDE00\r\n</a>";
    for (const bool bigEndian : {false, true}) {
        const ParseResult r = ParseFile(Utf16(text, bigEndian));
        ASSERT_EQ(r.error, "");
        ASSERT_EQ(r.elements.size(), 3u);
        EXPECT_EQ(r.elements[0].mAttributes.at("k"), "\xE9");
        // The 0x0D and 0x0A bytes come from narrowing U+010D and U+0D0A; the real CR LF before
        // "</a>" is trimmed as white space.
        EXPECT_EQ(r.elements[1].mValue, std::string("\x0D\x0A\x00", 3));
        // Only the real CR LF ends a line; the narrowed 0x0D and 0x0A bytes do not count.
        EXPECT_EQ(r.line, 2);
    }
    // A high surrogate followed by a non-surrogate fails, and so does one cut off by the end of
    // the file.
    EXPECT_EQ(ParseFile(Utf16(u"\xFEFF<a>\xD800x</a>", false)).error, "Illegal Character");
    EXPECT_EQ(ParseFile(Utf16(u"\xFEFF<a>\xD83D", false)).error, "Illegal Character");
    // A trailing odd byte fails only after both elements have been delivered.
    const ParseResult odd = ParseFile(Utf16(u"\xFEFF<a/>", false) + "x");
    EXPECT_EQ(odd.elements.size(), 2u);
    EXPECT_EQ(odd.error, "Illegal Character");
}

TEST(XMLParserTest, HostileInputIsRejected) {
    std::string tag = "<a";
    // Exactly kMaxAttributes attributes pass; one more, even a bare name, fails.
    for (int i = 0; i < XMLParser::kMaxAttributes; ++i) {
        tag += " x" + std::to_string(i) + "=1";
    }
    ParseResult r = ParseText(tag + "/>");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.elements.at(0).mAttributes.size(), size_t{XMLParser::kMaxAttributes});
    EXPECT_EQ(ParseText(tag + " x/>").error, "Too Many Attributes");

    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += "<nest>";
    }
    r = ParseText(deep);
    EXPECT_EQ(r.error, "Nesting Too Deep");
    // The parse stops at the depth limit, well before all 100000 starts have produced elements.
    EXPECT_LT(r.elements.size(), XMLParser::kMaxSectionLength);

    // A name of exactly kMaxNameLength characters passes; one more character fails.
    const std::string longest(XMLParser::kMaxNameLength, 'n');
    EXPECT_EQ(ParseText("<" + longest + "/>").error, "");
    EXPECT_EQ(ParseText("<" + longest + "n/>").error, "Name Too Long");

    const std::string longText(1 << 20, 'z');
    r = ParseText("<a>" + longText + "</a>");
    EXPECT_EQ(r.elements.at(1).mValue, longText);
    // A 1 MiB text comes back unchanged, and 65536 ampersands followed by ';' collapse to a single
    // "&".
    EXPECT_EQ(ParseText("<a>" + std::string(1 << 16, '&') + ";</a>").elements.at(1).mValue, "&");
}

TEST(XMLParserTest, RandomInputNeverMisbehaves) {
    // Mixes markup characters, a control byte and stray UTF-8 and UTF-16 mark bytes; the fixed
    // seed makes every run identical.
    const std::string alphabet = "<>/?=\"!- \n\tab&;\x01\xC3\xA9\xFF\xFE\xD8";
    const std::string prefixes[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const size_t length = random() % 64;
        for (size_t i = 0; i < length; ++i) {
            text.push_back(alphabet[random() % alphabet.size()]);
        }
        const ParseResult r =
            round % 10 == 0 ? ParseFile(prefixes[(round / 10) % 4] + text) : ParseText(text);
        // At most 63 input characters must never yield 100 elements.
        EXPECT_LT(r.elements.size(), 100u) << testing::PrintToString(text);
    }
}

TEST(XMLParserTest, BulkRunsReadLikeOneCharacterAtATime) {
    // Strings take runs of plain characters in bulk; UTF-16 files never do.
    const std::string alphabet = "<>/?=\"!- \n\tab&;lt\x01\xE9";
    std::mt19937 random(777);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const size_t length = random() % 48;
        for (size_t i = 0; i < length; ++i) {
            text.push_back(alphabet[random() % alphabet.size()]);
        }
        const ParseResult bulk = ParseText(text);
        // The same text as a little-endian UTF-16 file, read character by character, must give
        // identical results to the string path.
        const ParseResult single = ParseFile(Utf16(u"\xFEFF" + StringToWString(text), false));
        ASSERT_EQ(bulk.error, single.error) << testing::PrintToString(text);
        ASSERT_EQ(bulk.line, single.line) << testing::PrintToString(text);
        ASSERT_EQ(bulk.elements.size(), single.elements.size()) << testing::PrintToString(text);
        for (size_t i = 0; i < bulk.elements.size(); ++i) {
            EXPECT_EQ(bulk.elements[i].mValue, single.elements[i].mValue);
            EXPECT_EQ(bulk.elements[i].mAttributes, single.elements[i].mAttributes);
            EXPECT_EQ(bulk.elements[i].mSection, single.elements[i].mSection);
        }
    }
}

}  // namespace
}  // namespace Vesk
