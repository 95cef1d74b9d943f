// Reading numbers from users and quoting their text back in messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/decimal.h"
#include "common/printable.h"

namespace {

// Each row gives a spelling and whether it is accepted. The value of a refused row is not compared
// with anything, so its 0 only fills the column.
TEST(Decimal, PlainSpellingsOnly)
{
    // The table keeps just the pointer from huge.c_str(), so this string must outlive the loop
    // unchanged. Four hundred nines are about 1e400, and a double ends near 1.8e308.
    const std::string huge(400, '9'); // beyond a double
    const struct {
        const char* text;
        bool accepted;
        double value;
    } cases[] = {
        {"5", true, 5.0},
        {"147.192", true, 147.192},
        {"0", true, 0.0},
        {"007", true, 7.0}, // leading zeros are decimal, never octal
        {".5", true, 0.5},
        {"5.", true, 5.0},
        {"0x10", false, 0},  // hexadecimal
        {"1e3", false, 0},   // exponent
        {"  5", false, 0},   // blanks at either end
        {"5 ", false, 0},
        {"\t5", false, 0},
        {"+5", false, 0},    // signs
        {"-5", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"1.2.3", false, 0},
        {"1,5", false, 0},
        {"5s", false, 0},
        {huge.c_str(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // No accepted row has the value -1, so a missing store and an unwanted one both show.
        double v = -1.0;
        EXPECT_EQ(c.accepted, ParseDecimal(c.text, &v));
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(c.value, v);
        } else {
            EXPECT_EQ(-1.0, v) << "a refused number leaves the value alone";
        }
    }
}

// Both limits belong to the range: with 1 to 240, the texts 1 and 240 pass while 0 and 241 are
// refused.
TEST(Decimal, WholeNumbersWithinTheirRange)
{
    const struct {
        const char* text;
        uint64_t low, high;
        bool accepted;
        uint64_t value;
    } cases[] = {
        {"60", 1, 240, true, 60},
        {"1", 1, 240, true, 1},
        {"240", 1, 240, true, 240},
        {"0", 1, 240, false, 0},
        {"241", 1, 240, false, 0},
        {"4294967295", 1, UINT32_MAX, true, UINT32_MAX},
        {"4294967296", 1, UINT32_MAX, false, 0},
        {"18446744073709551615", 0, UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", 0, UINT64_MAX, false, 0}, // one past: refused, not wrapped
        {"99999999999999999999999", 0, UINT64_MAX, false, 0},
        {"0x10", 0, 100, false, 0},
        {"1e2", 0, 1000, false, 0},
        {"30.0", 1, 240, false, 0},
        {" 30", 1, 240, false, 0},
        {"30 ", 1, 240, false, 0},
        {"+30", 1, 240, false, 0},
        {"", 0, 10, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // 12345 is no row's value, so it tells an untouched result from a stored one; the
        // comparison below then covers accepted and refused rows alike.
        uint64_t v = 12345;
        EXPECT_EQ(c.accepted, ParseWhole(c.text, c.low, c.high, &v));
        EXPECT_EQ(c.accepted ? c.value : 12345u, v);
    }
}

// Readable UTF-8 passes unchanged, a control or invisible code point becomes one escape, and bytes
// that are not valid UTF-8 are escaped one by one. The overlong slash C0 AF therefore gives two
// escapes, not a slash.
TEST(Printable, EscapesWhatWouldHideOrRewriteTheMessage)
{
    // The texts are std::string because one row holds a zero byte and needs its length, 4, spelled
    // out. Some literals are split after a hex escape: in "\x85" "b" the b is a hex digit too and
    // would otherwise be read as part of the escape.
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "<scene01 pendulums", "<scene01 pendulums"},
        {"letters outside ASCII", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"Windows path", "C:\\show\\x41.timeline", "C:\\show\\x41.timeline"},
        {"byte-order mark", "\xEF\xBB\xBF" "10.692s", "\\uFEFF10.692s"},
        {"tab, line feed, return", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"terminal escape", "\x1B[2Jgone", "\\x1B[2Jgone"},
        {"NUL and DEL", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
        {"C1 control", "a\xC2\x85" "b", "a\\u0085b"},
        {"zero-width space", "fin\xE2\x80\x8Bish", "fin\\u200Bish"},
        {"right-to-left override", "\xE2\x80\xAEhsinif", "\\u202Ehsinif"},
        {"tag character", "x\xF3\xA0\x80\x81", "x\\U000E0001"},
        {"lone lead byte", "caf\xC3", "caf\\xC3"},
        {"Latin-1 byte", "caf\xE9", "caf\\xE9"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"cut sequence", "\xE2\x82", "\\xE2\\x82"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, Printable(c.text)) << c.what;
}

// The code point as UTF-8.
std::string Utf8(uint32_t cp)
{
    // The first byte tells the length and each later byte carries six bits. U+20AC takes the
    // three-byte branch: 0x20AC >> 12 is 2, giving E2, then 82 and AC. The caller must pass a real
    // code point, since surrogates and values past U+10FFFF are not refused here.
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

// Every range of invisible code points is escaped at both its ends, and
// the visible characters just outside it are left alone: a range dropped,
// cut short or widened shows in its own row.
TEST(Printable, EachInvisibleRangeIsEscapedEndToEnd)
{
    // Zero can serve as the marker because no row has U+0000 as a neighbour.
    const uint32_t kNone = 0; // no visible neighbour to check on that side
    const struct {
        const char* what;
        uint32_t first, last;
        // A neighbour is not always the adjacent code point. Below the tags it is U+DFFFD, because
        // U+DFFFE and U+DFFFF are noncharacters, and below U+0080 lies DEL, which is escaped
        // itself.
        uint32_t before, after; // visible neighbours, or kNone
    } ranges[] = {
        {"C1 controls", 0x80, 0x9F, kNone, 0xA0},
        {"soft hyphen", 0xAD, 0xAD, 0xAC, 0xAE},
        {"Arabic letter mark", 0x061C, 0x061C, 0x061B, 0x061D},
        {"Mongolian vowel separator", 0x180E, 0x180E, 0x180D, 0x180F},
        {"zero-width spaces and marks", 0x200B, 0x200F, 0x200A, 0x2010},
        {"line and paragraph separators, embeddings", 0x2028, 0x202E, 0x2027, 0x202F},
        {"word joiner, isolates, invisible operators", 0x2060, 0x206F, 0x205F, 0x2070},
        {"noncharacters U+FDD0..U+FDEF", 0xFDD0, 0xFDEF, 0xFDCF, 0xFDF0},
        {"byte-order mark", 0xFEFF, 0xFEFF, 0xFEFE, 0xFF00},
        {"interlinear annotation", 0xFFF9, 0xFFFB, 0xFFF8, 0xFFFC},
        {"noncharacters of the first plane's end", 0xFFFE, 0xFFFF, 0xFFFD, 0x10000},
        {"noncharacters of plane 1's end", 0x1FFFE, 0x1FFFF, 0x1FFFD, 0x20000},
        {"noncharacters of the last plane's end", 0x10FFFE, 0x10FFFF, 0x10FFFD, kNone},
        {"tags", 0xE0000, 0xE007F, 0xDFFFD, 0xE0080},
    };
    // The longest escape is a backslash, U and eight digits: 11 bytes with the terminator.
    char escaped[16];
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.what);
        // The middle is tried as well as the ends: U+2028 to U+202E gives U+202B. A range of one
        // code point tries it three times.
        for (uint32_t cp : {r.first, r.first + (r.last - r.first) / 2, r.last}) {
            std::snprintf(escaped, sizeof escaped, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", unsigned(cp));
            // The letters around the code point show that the escape replaces its bytes and
            // nothing beside them.
            EXPECT_EQ("a" + std::string(escaped) + "b", Printable("a" + Utf8(cp) + "b")) << std::hex << cp;
        }
        for (uint32_t cp : {r.before, r.after}) {
            if (cp != kNone) {
                EXPECT_EQ("a" + Utf8(cp) + "b", Printable("a" + Utf8(cp) + "b")) << std::hex << cp;
            }
        }
    }
}

} // namespace
