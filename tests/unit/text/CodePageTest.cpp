/*
 * Tests conversion between the single-byte Cyrillic code page and UTF-16 and UTF-8 text. Single
 * characters are checked both ways and every byte must survive a round trip. Characters with no
 * byte keep their low eight bits. Fixed-width fields stop at a zero or at their length and
 * zero-fill what is left. Broken UTF-8 becomes U+FFFD.
 */
#include "core/text/CodePage.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The pairs cover both ends of each Cyrillic letter block, the three letters outside those blocks,
// ASCII and zero.
TEST(CodePage, MappedPairsBothWays) {
    const struct {
        uint8_t byte;
        char16_t wide;
    } pairs[] = {
        {0xC0, u'А'}, {0xDF, u'Я'}, {0xE0, u'а'}, {0xFF, u'я'}, {0xA8, u'Ё'},
        {0xB8, u'ё'}, {0xB9, u'№'}, {0x41, u'A'}, {0x20, u' '}, {0x00, u'\0'},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(Cp1251ToWide(p.byte), p.wide) << int(p.byte);
        EXPECT_EQ(WideToCp1251(p.wide), p.byte) << int(p.byte);
    }
}

// Passing for all 256 bytes means no two bytes decode to the same character.
TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(WideToCp1251(Cp1251ToWide(static_cast<uint8_t>(b))), b) << b;
}

// The fallback takes the low byte of the code unit: U+20AC gives 0xAC. U+00C0 gives 0xC0, which
// decodes to Cyrillic А, so wide text does not always round-trip.
TEST(CodePage, UnmappedCharactersKeepTheirLowByte) {
    const struct {
        char16_t wide;
        uint8_t byte;
    } cases[] = {
        {u'€', 0xAC},      // U+20AC
        {u'À', 0xC0},      // Latin U+00C0 lands on Cyrillic А
        {u'\u0456', 0x56}, // і, outside the mapped Cyrillic block
        {u'\u040F', 0x0F}, // just below А
        {u'\u0450', 0x50}, // just above я
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideToCp1251(c.wide), c.byte) << int(c.wide);
}

TEST(CodePage, AnsiToTextStopsAtZeroOrLength) {
    const uint8_t full[8] = {'L', 'U', 'X', 0xC0, 0xE1, 0xA8, 0xB9, '7'};
    EXPECT_EQ(AnsiToText(full, 8), u"LUXАбЁ№7");
    EXPECT_EQ(AnsiToText(full, 3), u"LUX");
    const uint8_t withZero[8] = {'A', 'B', 'C', 0, 'D', 'E', 'F', 'G'};
    // Decoding stops at the zero, leaving "ABC".
    EXPECT_EQ(AnsiToText(withZero, 8).size(), 3u);
    EXPECT_EQ(AnsiToText(full, 0), u"");
    EXPECT_EQ(AnsiToText(nullptr, 8), u"");
}

TEST(CodePage, TextToAnsiTruncatesAndZeroFills) {
    uint8_t field[6];
    std::fill(std::begin(field), std::end(field), 0xEE);
    // Two letters in a six-byte field: two code bytes, then four zeros over the 0xEE fill.
    TextToAnsi(u"Ёж", field, sizeof field);
    EXPECT_EQ(std::vector<uint8_t>(field, field + 6),
              (std::vector<uint8_t>{0xA8, 0xE6, 0, 0, 0, 0}));
    // Only four bytes are written and no terminator is added. Bytes 4 and 5 keep the zeros left by
    // the previous call.
    TextToAnsi(u"Светильник", field, 4);
    EXPECT_EQ(std::vector<uint8_t>(field, field + 6),
              (std::vector<uint8_t>{0xD1, 0xE2, 0xE5, 0xF2, 0, 0}));
    TextToAnsi(u"", field, sizeof field);
    EXPECT_EQ(std::vector<uint8_t>(field, field + 6), std::vector<uint8_t>(6, 0));
}

TEST(CodePage, Utf8RoundTripOfLampTexts) {
    const std::string texts[] = {"Ёлка ёж №5", "Улица Ленина, 12", "LED-3 test", ""};
    for (const auto& t : texts) {
        const std::vector<uint8_t> bytes = Utf8ToAnsi(t);
        EXPECT_EQ(AnsiToUtf8(bytes.data(), bytes.size()), t);
    }
    EXPECT_EQ(Utf8ToAnsi("Ёё№Яя"), (std::vector<uint8_t>{0xA8, 0xB8, 0xB9, 0xDF, 0xFF}));
    uint8_t field[4] = {1, 2, 3, 4};
    // The field variant also zero-fills past the text, overwriting 2, 3 and 4.
    Utf8ToAnsiField("Я", field, sizeof field);
    EXPECT_EQ(std::vector<uint8_t>(field, field + 4), (std::vector<uint8_t>{0xDF, 0, 0, 0}));
}

TEST(CodePage, Utf8DecodingOfBadAndWideInput) {
    const struct {
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"\xC3(", u"\uFFFD("},               // cut sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong
        {"\xED\xA0\x80", u"\uFFFD"},         // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},     // past U+10FFFF
        {"a\xE2\x82", u"a\uFFFD"},           // truncated at the end
        {"\xF0\x9F\x92\xA1", u"\U0001F4A1"}, // outside the BMP: a surrogate pair
        {"\xD0\x81\xE2\x84\x96", u"Ё№"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(WideToUtf8(u"\U0001F4A1Ё"), "\xF0\x9F\x92\xA1\xD0\x81");
    // A lone high surrogate comes out as the UTF-8 bytes of U+FFFD.
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
