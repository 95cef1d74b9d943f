// Reading numbers from users and quoting their text back in messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/decimal.h"
#include "common/printable.h"

namespace {

TEST(Decimal, PlainSpellingsOnly)
{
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
        double v = -1.0;
        EXPECT_EQ(c.accepted, ParseDecimal(c.text, &v));
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(c.value, v);
        } else {
            EXPECT_EQ(-1.0, v) << "a refused number leaves the value alone";
        }
    }
}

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
        uint64_t v = 12345;
        EXPECT_EQ(c.accepted, ParseWhole(c.text, c.low, c.high, &v));
        EXPECT_EQ(c.accepted ? c.value : 12345u, v);
    }
}

TEST(Printable, EscapesWhatWouldHideOrRewriteTheMessage)
{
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

} // namespace
