/*
 * Checks the path from a written timeline to the sync file the show plays, and back. ParseTimeline
 * turns text into SyncPoint records, EncodeSyncFile packs them into bytes, DecodeSyncFile reads
 * and checks those bytes, and DumpTimeline gives text that parses to the same records again. The
 * TimelineParse and SyncFile tests call these functions directly; the SyncTool tests run the built
 * vorlix-data in a fresh temporary folder and judge it by exit code, printed text and the files
 * left behind. The ShowTimeline test holds the show's own timeline to the cut times and bar grid
 * that the scenes and the music rely on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "support/test_support.h"
#include "tools/music.h"
#include "tools/show_plan.h"
#include "tools/sync_timeline.h"

namespace {

// The path goes unquoted into shell command lines, where tests join commands with "&&" and
// redirect with ">", so the build folder's path must hold no blank or other character the shell
// treats specially.
std::string Tool() { return BinaryDir() + "/vorlix-data"; }

// Builds a record by hand, past the parser, so a test can hold names and orders that ParseTimeline
// would refuse or change.
SyncPoint Point(const char* name, uint32_t offset)
{
    SyncPoint p;
    // Zeroing the whole record makes the bytes after the name predictable, which the byte-for-byte
    // comparisons of encoded files need. It also supplies the NUL: the copy below stops at 63
    // bytes, so a longer name is cut and byte 63 stays 0.
    std::memset(&p, 0, sizeof p);
    std::strncpy(p.name, name, 63);
    p.offset = offset;
    return p;
}

// One byte more than a name may hold: a record gives the name 64 bytes and the last is kept for
// the NUL.
const std::string kLong64(64, 'x');

// Joins times copies of piece; a count of zero or less gives an empty string.
std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Each piece is one letter in two UTF-8 bytes. A limit that counted letters would see 32 and let
// the name pass; one that counts bytes sees 64 and refuses it.
const std::string kAccented32 = Repeat("\xC3\xA9", 32);

struct BadTimeline {
    const char* what;
    std::string text;
    int line;
    const char* fault; // a piece of the message
};

TEST(TimelineParse, RefusesBadInputNamingFileLineAndFault)
{
    std::string eight;
    for (int i = 1; i <= 8; ++i)
        eight += std::to_string(i) + "s <scene" + std::to_string(i) + "\n";
    // The literal with the byte-order mark is split before "2s" because a hex escape takes in
    // every hex digit that follows it: unsplit, the 2 would become part of the last escape. The
    // same care is needed when adding cases whose text after an escape starts with 0-9 or a-f.
    const BadTimeline cases[] = {
        {"out of order", "# c\n1s a\n0.5s b\n", 3, "before the previous"},
        {"name over 63", "1s " + kLong64 + "\n", 1, "name of 64 bytes (at most 63"},
        // 32 accented letters are 64 bytes: the limit is the record's bytes.
        {"name of 32 accented letters", "1s " + kAccented32 + "\n", 1, "name of 64 bytes (at most 63"},
        {"a byte-order mark inside", "1s a\n\xEF\xBB\xBF" "2s b\n", 2, "bad time '\\uFEFF2s'"},
        {"control characters in the time", "\x1B[2J1s a\n", 1, "bad time '\\x1B[2J1s'"},
        {"control characters in the unit", "1s\x07 a\n", 1, "unknown unit 's\\x07'"},
        {"a comment where the name goes", "1s   # no name\n", 1, "missing name"},
        {"eighth <scene", eight, 8, "eighth"},
        {"unknown unit", "\n2min a\n", 2, "unknown unit 'min'"},
        {"no unit", "2 a\n", 1, "no unit"},
        {"no name", "2s\n", 1, "missing name"},
        {"fractional samples", "2.5smp a\n", 1, "whole"},
        {"not a number", "x1s a\n", 1, "bad time"},
    };
    for (const BadTimeline& c : cases) {
        std::vector<SyncPoint> points;
        std::string error;
        EXPECT_FALSE(ParseTimeline(c.text, "show.tl", &points, &error)) << c.what;
        // Comparing the find result with 0 demands that the message begins with the place; a
        // message that merely contains it further on fails too.
        EXPECT_EQ(0u, error.find("show.tl:" + std::to_string(c.line) + ": ")) << c.what << ": " << error;
        EXPECT_NE(std::string::npos, error.find(c.fault)) << c.what << ": " << error;
        // A caller that overlooks the false result must not be left with half a timeline.
        EXPECT_TRUE(points.empty()) << c.what;
    }
}

// A good text with a comment, a blank line, three units, a name of the greatest length and equal
// times, to fix what the parser accepts.
TEST(TimelineParse, UnitsCommentsAndLimits)
{
    std::string name63(63, 'n');
    // The first three points are one moment in three units: 0.5 s and 500 ms at 44,100 frames a
    // second are both 22050, the number the third gives outright. The last is 1.0000227 x 44100 =
    // 44101.001, one frame after the 1 s point at 44100, so it is still in order.
    std::string text = "# header\n\n  0.5s   first one  \n500ms second\n22050smp third\n"
                       "1s " + name63 + "\n1.0000227s <scene a\n";
    std::vector<SyncPoint> points;
    std::string error;
    ASSERT_TRUE(ParseTimeline(text, "t", &points, &error)) << error;
    ASSERT_EQ(5u, points.size());
    EXPECT_STREQ("first one", points[0].name); // inner blanks kept, outer trimmed
    EXPECT_EQ(22050u, points[0].offset);
    EXPECT_EQ(22050u, points[1].offset); // equal offsets are in order
    EXPECT_EQ(22050u, points[2].offset);
    EXPECT_EQ(name63, points[3].name);
    EXPECT_EQ(44101u, points[4].offset); // rounded to the nearest frame
}

// A '#' after a blank (or at the start of a line) starts a comment; inside a
// word it is text, kept in the name with a warning.
TEST(TimelineParse, CommentsStartAtAHashAfterABlank)
{
    // The name column has three meanings: a text is the expected name, "" means the parse must
    // fail for want of a name, and nullptr means the line is accepted but gives no point.
    const struct {
        const char* line;
        const char* name; // nullptr: the line holds no point
        bool warned;
    } cases[] = {
        {"147.192s finish   # the end", "finish", false},
        {"147.192s finish\t# the end", "finish", false},
        {"147.192s finish #", "finish", false},
        {"1s two words  # and a comment # with a second '#'", "two words", false},
        {"1s a#b", "a#b", true},
        {"1s a#b   # a comment after it", "a#b", true},
        {"1s #1", "", false}, // refused below: the name is all comment
        {"1s a ## b", "a", false},
        {"1s trailing blanks \t \r", "trailing blanks", false},
        {"  # a whole comment line", nullptr, false},
        {"#1s not a point", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<SyncPoint> points;
        // The list starts with an old entry so that a parse which leaves it untouched is caught:
        // the checks for an empty list below pass only if ParseTimeline clears it first.
        std::vector<std::string> warnings = {"stale"};
        std::string error;
        bool ok = ParseTimeline(std::string(c.line) + "\n", "t.tl", &points, &error, kTimelineRate, &warnings);
        // The pointer is tested before it is read, since nullptr is a legal value in the table.
        // The "" case ends here because a refused line has no point to look at.
        if (c.name && !*c.name) {
            EXPECT_FALSE(ok);
            EXPECT_EQ("t.tl:1: missing name after the time", error);
            continue;
        }
        ASSERT_TRUE(ok) << error;
        if (!c.name) {
            EXPECT_TRUE(points.empty());
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(1u, points.size());
        EXPECT_STREQ(c.name, points[0].name);
        // Both warned cases come down to the same name, a#b, so one fixed message serves them; a
        // new warned case with another name would need its own text.
        if (c.warned) {
            ASSERT_EQ(1u, warnings.size());
            EXPECT_EQ(0u, warnings[0].find("t.tl:1: the name \"a#b\" holds a '#' inside a word")) << warnings[0];
        } else {
            // The operand after << is evaluated only when the expectation fails, that is when the
            // list has an entry, so reading warnings[0] here is valid.
            EXPECT_TRUE(warnings.empty()) << warnings[0];
        }
    }
}

// Notepad and other editors begin UTF-8 files with a byte-order mark.
TEST(TimelineParse, LeadingByteOrderMarkIsSkipped)
{
    // The same two variables serve the parses below, so these checks also show that a parse
    // replaces the points of the one before.
    std::vector<SyncPoint> points;
    std::string error;
    ASSERT_TRUE(ParseTimeline("\xEF\xBB\xBF" "10.692s <scene01\n20s \xC3\xA9t\xC3\xA9\n", "t.tl", &points, &error))
        << error;
    ASSERT_EQ(2u, points.size());
    EXPECT_STREQ("<scene01", points[0].name);
    // 10.692 x 44100 = 471517.2, which goes to the nearest whole frame. A mark left in front of
    // the number would have made it a bad time.
    EXPECT_EQ(471517u, points[0].offset);
    EXPECT_STREQ("\xC3\xA9t\xC3\xA9", points[1].name);
    // A mark on a comment line or a blank line is skipped the same way.
    ASSERT_TRUE(ParseTimeline("\xEF\xBB\xBF# header\n1s a\n", "t.tl", &points, &error)) << error;
    // One point, not three: the two from the parse above are gone.
    ASSERT_EQ(1u, points.size());
    ASSERT_TRUE(ParseTimeline("\xEF\xBB\xBF", "t.tl", &points, &error)) << error;
    // A file that holds nothing but the mark is an empty timeline, not an error.
    EXPECT_TRUE(points.empty());
    // 63 bytes is the most a name holds, however many letters they make.
    std::string name63 = Repeat("\xC3\xA9", 31) + "a";
    ASSERT_TRUE(ParseTimeline("1s " + name63 + "\n", "t.tl", &points, &error)) << error;
    // 31 letters of two bytes and one of a single byte make 63.
    EXPECT_EQ(name63, points[0].name);
}

// The rate turns seconds and milliseconds into sample frames, but a time written in smp is taken
// as it stands.
TEST(TimelineParse, SecondsAreCompiledForTheGivenRate)
{
    // The last time is given in frames and stays 123456 at each rate below. The one before it
    // reaches at most 72000 (1.5 s at 48000), so the points remain in order in all three cases.
    const std::string text = "0.5s a\n1s b\n1500ms c\n123456smp d\n";
    const struct {
        uint32_t rate;
        std::vector<uint32_t> offsets;
    } cases[] = {
        {44100, {22050, 44100, 66150, 123456}},
        {48000, {24000, 48000, 72000, 123456}}, // sample frames are the stream's own
        {22050, {11025, 22050, 33075, 123456}},
    };
    for (const auto& c : cases) {
        std::vector<SyncPoint> points;
        std::string error;
        ASSERT_TRUE(ParseTimeline(text, "t", &points, &error, c.rate)) << c.rate << ": " << error;
        ASSERT_EQ(c.offsets.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(c.offsets[i], points[i].offset) << c.rate << " point " << i;
    }
}

// Takes points through bytes, records, text and records again, and compares the encoded bytes at
// the two ends, which covers names, offsets and order at once.
TEST(SyncFile, RoundTripThroughBytesAndText)
{
    // The first two points lie one frame apart, so a dump that rounded its times to milliseconds
    // would merge them and fail the comparison. The third name has the full 63 bytes.
    std::vector<SyncPoint> points = {Point("<scene01", 471517), Point("plain", 471518),
                                     Point(std::string(63, 'z').c_str(), 900000), Point("finish", 6491000)};
    std::vector<unsigned char> bytes = EncodeSyncFile(points);
    // A file is a four-byte count followed by records of 68 bytes, 64 for the name and 4 for the
    // offset: 4 + 4 x 68 = 276 here.
    ASSERT_EQ(4u + 68 * 4, bytes.size());
    EXPECT_EQ(4, bytes[0]);
    EXPECT_EQ(0, bytes[4 + 63]) << "a 63-character name keeps its NUL";
    std::vector<SyncPoint> back;
    std::string error;
    // A music length of 0 means no music is known, so offsets are not held against an end.
    ASSERT_TRUE(DecodeSyncFile(bytes, "f.rys", 0, &back, &error)) << error;
    std::vector<SyncPoint> again;
    ASSERT_TRUE(ParseTimeline(DumpTimeline(back), "dump", &again, &error)) << error;
    EXPECT_EQ(bytes, EncodeSyncFile(again));

    // A file with no records is valid and decodes to no points.
    std::vector<SyncPoint> none;
    ASSERT_TRUE(DecodeSyncFile(EncodeSyncFile({}), "e.rys", 0, &none, &error));
    EXPECT_TRUE(none.empty());
}

// Offsets past 2^24 sample frames (six minutes and a half at 44.1 kHz) need
// the fourth byte, which no offset of the show's own timeline sets.
TEST(SyncFile, OffsetsAreFourBytesLowFirst)
{
    // The four bytes of the offset all differ, so a swapped, dropped or sign-extended byte changes
    // the result.
    std::vector<unsigned char> bytes = EncodeSyncFile({Point("far", 0xA1B2C3D4u)});
    // The offset sits after the count (4 bytes) and the name (64 bytes), at bytes 68 to 71 of the
    // file.
    EXPECT_EQ((std::vector<unsigned char>{0xD4, 0xC3, 0xB2, 0xA1}),
              std::vector<unsigned char>(bytes.begin() + 4 + 64, bytes.begin() + 4 + 68));
    std::vector<SyncPoint> back;
    std::string error;
    ASSERT_TRUE(DecodeSyncFile(bytes, "f.rys", 0, &back, &error)) << error;
    EXPECT_EQ(0xA1B2C3D4u, back[0].offset);
}

// The name ends at its first NUL, and what follows in its 64 bytes must reach neither the decoded
// name nor the dump.
TEST(SyncFile, BytesAfterTheNameAreIgnored)
{
    std::vector<unsigned char> bytes = EncodeSyncFile({Point("abc", 5)});
    // Byte 4 + 10 is the name's byte 10; "abc" has its NUL at byte 3, so the Q lies well behind
    // the end.
    bytes[4 + 10] = 'Q';
    std::vector<SyncPoint> back;
    std::string error;
    ASSERT_TRUE(DecodeSyncFile(bytes, "f.rys", 0, &back, &error)) << error;
    EXPECT_STREQ("abc", back[0].name);
    std::vector<SyncPoint> again;
    ASSERT_TRUE(ParseTimeline(DumpTimeline(back), "dump", &again, &error));
    EXPECT_STREQ("abc", again[0].name);
}

// One damaged file. Records are numbered from 0 in the messages, while a timeline's lines are
// numbered from 1.
struct BadRys {
    const char* what;
    std::vector<unsigned char> bytes;
    // The length of the music in sample frames, or 0 to leave the offsets unchecked.
    uint64_t musicFrames;
    const char* where; // "f.rys: " or "f.rys: record N: "
    const char* fault;
};

// A damaged file must be refused with the file named, the record too where one is at fault, and no
// points handed back.
TEST(SyncFile, CheckRefusesDamagedFiles)
{
    // Three records make 4 + 3 x 68 = 208 bytes. The damaged files below are mostly copies of this
    // one, each changed in one respect.
    std::vector<unsigned char> good = EncodeSyncFile({Point("a", 10), Point("b", 20), Point("c", 30)});
    // Losing five bytes removes the last record's offset and the final byte of its name, while the
    // count still says three.
    std::vector<unsigned char> truncated(good.begin(), good.end() - 5);
    std::vector<unsigned char> oversized = good;
    oversized.push_back(0);
    std::vector<unsigned char> unterminated = good;
    // Record 1 starts at byte 4 + 68. Filling its whole name leaves no NUL, so reading it as a C
    // string would run on into the offset.
    std::memset(&unterminated[4 + 68], 'n', 64);
    // Eight cuts at rising offsets, 100 to 107. The eighth is record 7, one more than the show
    // accepts.
    std::vector<SyncPoint> cuts;
    for (int i = 0; i < 8; ++i)
        cuts.push_back(Point("<scene", 100 + i));
    // A count of 4294967295 with no record behind it: the count has to be measured against the
    // file's size before it is used.
    std::vector<unsigned char> huge = {0xff, 0xff, 0xff, 0xff};
    std::vector<unsigned char> highCount = EncodeSyncFile({Point("a", 10)});
    highCount[3] = 1; // a count of 16777217 that a three-byte read takes for 1
    // In the last case the music has 25 frames: offsets 10 and 20 fit, 30 does not, so the message
    // names record 2.
    const BadRys cases[] = {
        {"count's high byte", highCount, 0, "f.rys: ", "truncated"},
        {"truncated", truncated, 0, "f.rys: ", "truncated"},
        {"no count", {1, 0}, 0, "f.rys: ", "truncated"},
        {"huge count", huge, 0, "f.rys: ", "truncated"},
        {"oversized", oversized, 0, "f.rys: ", "oversized"},
        {"unterminated", unterminated, 0, "f.rys: record 1: ", "not terminated"},
        {"eighth <scene", EncodeSyncFile(cuts), 0, "f.rys: record 7: ", "eighth"},
        {"past the music", good, 25, "f.rys: record 2: ", "past the end of the music"},
    };
    for (const BadRys& c : cases) {
        std::vector<SyncPoint> points;
        std::string error;
        EXPECT_FALSE(DecodeSyncFile(c.bytes, "f.rys", c.musicFrames, &points, &error)) << c.what;
        EXPECT_EQ(0u, error.find(c.where)) << c.what << ": " << error;
        EXPECT_NE(std::string::npos, error.find(c.fault)) << c.what << ": " << error;
        EXPECT_TRUE(points.empty()) << c.what;
    }
    std::vector<SyncPoint> points;
    std::string error;
    // Frames count from 0, so music of 31 frames ends with frame 30, the last offset here: the
    // tightest length that is accepted.
    EXPECT_TRUE(DecodeSyncFile(good, "f.rys", 31, &points, &error)) << error;
}

// The program plays records in offset order (equal offsets in file order),
// so the tool reads an unsorted file the same way and says so.
TEST(SyncFile, UnsortedFileIsReadInPlayingOrderWithAWarning)
{
    // Offsets 30 and 20 both occur twice, with other records between them, to show that sorting by
    // offset keeps the file order of equals.
    std::vector<unsigned char> bytes =
        EncodeSyncFile({Point("a", 10), Point("<scene b", 30), Point("c", 20), Point("d", 30), Point("e", 20)});
    std::vector<SyncPoint> points;
    // The old text shows whether the decoder really sets or clears the warning.
    std::string error, warning = "stale";
    ASSERT_TRUE(DecodeSyncFile(bytes, "f.rys", 0, &points, &error, &warning)) << error;
    std::vector<std::string> names;
    for (const SyncPoint& p : points)
        names.push_back(p.name);
    // By offset these are 10, 20, 20, 30, 30. An unstable sort could swap c with e, or "<scene b"
    // with d, and a cut would then fall on the wrong side of a mark.
    EXPECT_EQ((std::vector<std::string>{"a", "c", "e", "<scene b", "d"}), names);
    EXPECT_EQ(0u, warning.find("f.rys: ")) << warning;
    // Records 2 and 4 both follow a later one; the message quotes the first such pair.
    EXPECT_NE(std::string::npos, warning.find("not in time order (record 2 at 20 is before record 1 at 30)"))
        << warning;

    // A sorted file, equal offsets included, gives no warning.
    ASSERT_TRUE(DecodeSyncFile(EncodeSyncFile({Point("a", 10), Point("b", 10), Point("c", 11)}), "g.rys", 0,
                               &points, &error, &warning))
        << error;
    // The warning from the unsorted file must be gone, not carried over.
    EXPECT_EQ("", warning);

    // The record a fault names counts in file order.
    EXPECT_FALSE(DecodeSyncFile(bytes, "f.rys", 25, &points, &error, &warning));
    // In playing order the first offset of 30 would be at index 3. The message says record 1, its
    // place in the file, which is where someone would look for it.
    EXPECT_EQ(0u, error.find("f.rys: record 1: offset 30 is past the end")) << error;
}

// The same rule seen through the command line: a wrong order is a warning with exit code 0, and a
// dump compiled again gives a sorted file.
TEST(SyncTool, UnsortedFileIsCheckedWithAWarningAndDumpedInPlayingOrder)
{
    std::string dir = MakeTempDir("unsorted");
    WriteBytes(dir + "/u.rys", EncodeSyncFile({Point("<scene02", 300), Point("<scene01", 100), Point("finish", 500)}));
    std::string out;
    ChildResult r = RunCommand(dir, Tool() + " sync check u.rys", 30, &out);
    EXPECT_EQ(0, r.exitCode) << out;
    EXPECT_NE(std::string::npos, out.find("warning: u.rys: records are not in time order")) << out;

    // The redirection puts the dump's standard output in u.txt, and "&&" runs the compile only
    // after a dump that worked. A warning mixed into that output would be read as a timeline line
    // and refused, so it has to go elsewhere.
    r = RunCommand(dir, Tool() + " sync dump u.rys > u.txt && " + Tool() + " sync compile u.txt s.rys", 30, &out);
    ASSERT_EQ(0, r.exitCode) << out;
    EXPECT_EQ(EncodeSyncFile({Point("<scene01", 100), Point("<scene02", 300), Point("finish", 500)}),
              ReadBytes(dir + "/s.rys"));
    r = RunCommand(dir, Tool() + " sync check s.rys", 30, &out);
    EXPECT_EQ(0, r.exitCode) << out;
    // Once compiled from the dump the records are in order, so the complaint does not come back.
    EXPECT_EQ(std::string::npos, out.find("warning")) << out;
}

// A few seconds of quiet tone as Ogg Vorbis at rate.
void WriteMusic(const std::string& path, int rate, double seconds)
{
    // The length is cut to whole frames: 12.0 s at 48000 gives 576000, the number the messages
    // below quote.
    size_t frames = static_cast<size_t>(seconds * rate);
    // Two interleaved channels: frame i has its left sample at 2i and its right at 2i + 1, both
    // the same.
    std::vector<float> stereo(frames * 2);
    for (size_t i = 0; i < frames; ++i)
        stereo[2 * i] = stereo[2 * i + 1] = 0.1f * float(std::sin(2 * M_PI * 440.0 * double(i) / rate));
    std::string error;
    // A failed ASSERT leaves this helper alone, not the test that called it, and it needs a
    // function that returns void; the caller goes on and fails where it uses the file.
    ASSERT_TRUE(EncodeOggVorbis(stereo, rate, path, &error)) << error;
}

// Decodes a file's bytes and gives its offsets in playing order. It uses EXPECT because ASSERT
// cannot be used in a function that returns a value; a decode that fails is still recorded against
// the calling test.
std::vector<uint32_t> Offsets(const std::vector<unsigned char>& rys)
{
    std::vector<SyncPoint> points;
    std::string error;
    EXPECT_TRUE(DecodeSyncFile(rys, "rys", 0, &points, &error)) << error;
    std::vector<uint32_t> out;
    for (const SyncPoint& p : points)
        out.push_back(p.offset);
    return out;
}

// Music at 48 kHz: a timeline compiled at 44.1 kHz fires every point early.
TEST(SyncTool, CompilesForTheMusicsRateAndChecksAgainstIt)
{
    std::string dir = MakeTempDir("rate");
    WriteMusic(dir + "/m48.ogg", 48000, 12.0);
    // At 5 s and 10 s the expected offsets are simply 5 and 10 times the rate, and both points lie
    // inside the 12 s of music.
    std::string timeline = "# two points\n5s <scene01\n10s finish\n";
    WriteBytes(dir + "/t.timeline", std::vector<unsigned char>(timeline.begin(), timeline.end()));
    std::string out;

    // The rate comes from the music, from --rate, or from the default. 5 s is 240000 frames at
    // 48000 Hz, 110250 at 22050 and 220500 at 44100.
    const struct {
        const char* args;
        std::vector<uint32_t> offsets;
    } compiles[] = {
        {"m48.ogg", {240000, 480000}},
        {"--rate 48000", {240000, 480000}},
        {"--rate 22050", {110250, 220500}},
        {"", {220500, 441000}}, // no music and no rate: 44,100 Hz
    };
    // out.rys is written anew in each round, which works without --force because the file already
    // there is a .rys.
    for (const auto& c : compiles) {
        ChildResult r = RunCommand(dir, Tool() + " sync compile t.timeline out.rys " + c.args, 30, &out);
        ASSERT_EQ(0, r.exitCode) << c.args << ": " << out;
        EXPECT_EQ(c.offsets, Offsets(ReadBytes(dir + "/out.rys"))) << c.args;
    }

    // The check tells the music's rate and length and when the last point
    // fires at that rate, so a file made for another rate shows.
    const struct {
        // 10 s compiled at 44100 Hz is frame 441000, and 48000 Hz music reaches that frame after
        // 441000 / 48000 = 9.1875 s. The check cannot tell that the rate was wrong, so it passes
        // with exit code 0 and shows the odd time.
        const char* compileArgs;
        const char* lastPoint;
    } checks[] = {
        {"m48.ogg", "last point \"finish\" at 10.000 s (480000 sample frames at 48000 Hz)"},
        {"--rate 44100", "last point \"finish\" at 9.188 s (441000 sample frames at 48000 Hz)"},
    };
    for (const auto& c : checks) {
        ChildResult r = RunCommand(dir, Tool() + " sync compile t.timeline out.rys " + c.compileArgs + " && " +
                                            Tool() + " sync check out.rys m48.ogg",
                                   30, &out);
        EXPECT_EQ(0, r.exitCode) << out;
        EXPECT_NE(std::string::npos, out.find("m48.ogg: 48000 Hz, 12.000 s (576000 sample frames)")) << out;
        EXPECT_NE(std::string::npos, out.find("out.rys: " + std::string(c.lastPoint))) << out;
        EXPECT_NE(std::string::npos, out.find("out.rys: 2 sync points, fine")) << out;
    }

    // A point past the music's end: check fails; compile with the music
    // refuses and writes nothing.
    std::string late = "5s a\n12.5s finish\n";
    WriteBytes(dir + "/late.timeline", std::vector<unsigned char>(late.begin(), late.end()));
    // With --rate alone the compile knows no length and accepts 12.5 s, which is frame 600000; the
    // check then refuses it against 576000. The messages below prove that the failure came from
    // the check and not from the compile.
    ChildResult r = RunCommand(dir, Tool() + " sync compile late.timeline late.rys --rate 48000 && " + Tool() +
                                        " sync check late.rys m48.ogg",
                               30, &out);
    EXPECT_NE(0, r.exitCode) << out;
    EXPECT_NE(std::string::npos, out.find("m48.ogg: 48000 Hz, 12.000 s")) << out;
    EXPECT_NE(std::string::npos, out.find("late.rys: record 1: offset 600000 (12.500 s) is past the end of the music "
                                          "at 576000 (12.000 s)"))
        << out;
    r = RunCommand(dir, Tool() + " sync compile late.timeline refused.rys m48.ogg", 30, &out);
    EXPECT_NE(0, r.exitCode) << out;
    EXPECT_NE(std::string::npos, out.find("late.timeline:2: \"finish\" at '12.5s' is past the end of the music "
                                          "(12.000 s, 576000 smp, at 48000 Hz)"))
        << out;
    EXPECT_FALSE(FileExists(dir + "/refused.rys"));

    // The dump gives times at the rate asked for.
    r = RunCommand(dir, Tool() + " sync dump late.rys --rate 48000", 30, &out);
    EXPECT_EQ(0, r.exitCode) << out;
    // late.rys is still there from the compile above. The dump writes the seconds as a comment
    // over the line and the time in frames, so no precision is lost when it is compiled again.
    EXPECT_NE(std::string::npos, out.find("# 12.500 s\n600000smp finish")) << out;

    // The timeline here is good, so a refusal can come only from the added words: a missing or bad
    // rate, an unknown option, music that is not there, or a word too many.
    for (const char* bad : {"--rate", "--rate 0", "--rate 48k", "--rate -1", "--frobnicate", "missing.ogg",
                            "m48.ogg extra"}) {
        r = RunCommand(dir, Tool() + " sync compile t.timeline bad.rys " + bad, 30, &out);
        EXPECT_NE(0, r.exitCode) << bad << ": " << out;
        EXPECT_FALSE(FileExists(dir + "/bad.rys")) << bad;
    }
}

// Failures of a compile, a check, a dump and the command line itself: an exit code other than 0, a
// message that names the cause, and no output file.
TEST(SyncTool, RefusedCompileWritesNothingAndExitsNonZero)
{
    std::string dir = MakeTempDir("tool");
    WriteBytes(dir + "/bad.timeline", {'1', 's', ' ', 'a', '\n', '2', 'h', ' ', 'b', '\n'});
    std::string out;
    ChildResult r = RunCommand(dir, Tool() + " sync compile bad.timeline out.rys", 30, &out);
    ASSERT_TRUE(r.exited);
    EXPECT_NE(0, r.exitCode);
    EXPECT_NE(std::string::npos, out.find("bad.timeline:2: unknown unit 'h'")) << out;
    EXPECT_FALSE(FileExists(dir + "/out.rys"));
    // No partly written neighbour of the output may stay behind either.
    EXPECT_FALSE(FileExists(dir + "/out.rys.part"));

    // A refused compile leaves an earlier good file alone.
    WriteBytes(dir + "/out.rys", {0, 0, 0, 0});
    r = RunCommand(dir, Tool() + " sync compile bad.timeline out.rys", 30, &out);
    EXPECT_NE(0, r.exitCode);
    // Four zero bytes are a valid file with no records. It must survive the refusal unchanged, so
    // the output cannot be opened for writing before the timeline has passed.
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}), ReadBytes(dir + "/out.rys"));

    // The count says two records but two bytes follow it.
    WriteBytes(dir + "/short.rys", {2, 0, 0, 0, 'a', 0});
    r = RunCommand(dir, Tool() + " sync check short.rys", 30, &out);
    EXPECT_NE(0, r.exitCode);
    EXPECT_NE(std::string::npos, out.find("short.rys: truncated")) << out;
    r = RunCommand(dir, Tool() + " sync dump short.rys", 30, &out);
    EXPECT_NE(0, r.exitCode);

    r = RunCommand(dir, Tool() + " sync check missing.rys", 30, &out);
    EXPECT_NE(0, r.exitCode);
    EXPECT_NE(std::string::npos, out.find("missing.rys")) << out;

    r = RunCommand(dir, Tool() + " sync frobnicate", 30, &out);
    EXPECT_NE(0, r.exitCode);
    EXPECT_NE(std::string::npos, out.find("usage")) << out;
    // Asking for help is a success; the unknown subcommand above printed the usage too, but as a
    // failure.
    r = RunCommand(dir, Tool() + " --help", 30, &out);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, out.find("sync compile")) << out;
}

// The counterpart of Offsets for names: in playing order, each cut at its NUL.
std::vector<std::string> Names(const std::vector<unsigned char>& rys)
{
    std::vector<SyncPoint> points;
    std::string error;
    EXPECT_TRUE(DecodeSyncFile(rys, "rys", 0, &points, &error)) << error;
    std::vector<std::string> out;
    for (const SyncPoint& p : points)
        out.push_back(p.name);
    return out;
}

// Takes the text's bytes as they are, so byte-order marks and escape characters reach the file
// unchanged.
void WriteText(const std::string& path, const std::string& text)
{
    WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// The names in a folder, sorted, without the file RunCommand keeps the
// command's output in.
std::vector<std::string> ListDir(const std::string& dir)
{
    // A folder that cannot be opened gives an empty list. Other names that begin with a dot are
    // kept, and so are subfolders, so a stray file a command leaves behind shows up in a
    // comparison.
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
                std::strcmp(e->d_name, ".command-output") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, and callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// A path that does not exist gives false, and a symbolic link is judged by what it points to.
bool IsDir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A point at exactly the music's end can never fire (the music has no
// sample there): compiling with the music refuses it, as the check of a
// file compiled without the music does; one sample before it still fits.
TEST(SyncTool, APointAtTheMusicsEndIsRefusedAndOneSampleBeforeItFits)
{
    std::string dir = MakeTempDir("end");
    WriteMusic(dir + "/m.ogg", 48000, 2.0); // 96000 sample frames
    // 2 s at 48000 Hz is 96000 frames, numbered 0 to 95999. The first two times name frame 96000
    // in two units; the third names the last frame there is.
    const struct {
        const char* time;
        bool fits;
    } cases[] = {
        {"2s", false},
        {"96000smp", false},
        {"95999smp", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        WriteText(dir + "/t.tl", std::string("1s a\n") + c.time + " finish\n");
        // Removes the file of the round before, so that finding one afterwards proves that this
        // compile wrote it.
        std::remove((dir + "/with.rys").c_str());
        std::string out;
        ChildResult r = RunCommand(dir, Tool() + " sync compile t.tl with.rys m.ogg", 30, &out);
        EXPECT_EQ(c.fits ? 0 : 1, r.exitCode) << out;
        EXPECT_EQ(c.fits, FileExists(dir + "/with.rys"));
        if (!c.fits) {
            EXPECT_NE(std::string::npos, out.find("t.tl:2: \"finish\" at '" + std::string(c.time) + "'")) << out;
            EXPECT_NE(std::string::npos, out.find(" is past the end of the music (2.000 s, 96000 smp, at 48000 Hz)"))
                << out;
        }
        // This compile is not told the music's length and succeeds in all three rounds; an exit
        // code of 1 therefore comes from the check.
        r = RunCommand(dir, Tool() + " sync compile t.tl without.rys --rate 48000 && " + Tool() +
                                " sync check without.rys m.ogg",
                       30, &out);
        EXPECT_EQ(c.fits ? 0 : 1, r.exitCode) << out;
        if (!c.fits) {
            EXPECT_NE(std::string::npos, out.find("without.rys: record 1: offset 96000 (2.000 s) is past the end "
                                                  "of the music at 96000 (2.000 s)"))
                << out;
        }
    }
}

// The music and --rate both name a rate: a command given both is refused
// and writes nothing, rather than drop one of them.
TEST(SyncTool, TheMusicAndARateTogetherAreRefused)
{
    std::string dir = MakeTempDir("both");
    WriteMusic(dir + "/m.ogg", 48000, 1.0);
    WriteText(dir + "/t.tl", "0.5s a\n");
    WriteBytes(dir + "/f.rys", EncodeSyncFile({Point("a", 100)}));
    // Taken after the inputs are in place and before the first command, so any new name is the
    // tool's doing.
    const std::vector<std::string> before = ListDir(dir);
    for (const char* args : {"sync compile t.tl out.rys m.ogg --rate 44100",
                             "sync compile --watch t.tl out.rys m.ogg --rate 44100",
                             "sync dump f.rys m.ogg --rate 44100"}) {
        SCOPED_TRACE(args);
        std::string out;
        ChildResult r = RunCommand(dir, Tool() + " " + args, 30, &out);
        // A watch that was not refused would run until it is stopped. That is recorded as a
        // failure and the remaining commands still get their turn.
        if (r.timedOut) {
            ADD_FAILURE() << "still running after 30 s: " << out;
            continue;
        }
        EXPECT_EQ(1, r.exitCode) << out;
        EXPECT_NE(std::string::npos, out.find("give the music or --rate, not both")) << out;
        // A dump gives its times in smp, so the absence of that word shows that nothing was
        // printed before the refusal.
        EXPECT_EQ(std::string::npos, out.find("smp")) << "nothing dumped: " << out;
        EXPECT_EQ(before, ListDir(dir)) << "nothing written";
    }
}

// A comment after a point's name is not part of it: the show ends at its
// "finish". A '#' inside a word is kept, and compile, check and dump say so.
TEST(SyncTool, CommentsAfterNamesAndHashesInsideThem)
{
    std::string dir = MakeTempDir("hash");
    // The mark, the comment line, a comment after a name and a '#' inside a word in one file, so
    // the line numbers in the warnings are tested together with the skipping.
    WriteText(dir + "/t.tl", "\xEF\xBB\xBF# made in Notepad\n5s <scene01   # the pendulums\n6s take#2\n"
                             "147.192s finish   # the end\n");
    std::string out;
    ChildResult r = RunCommand(dir, Tool() + " sync compile t.tl t.rys", 30, &out);
    ASSERT_EQ(0, r.exitCode) << out;
    EXPECT_EQ((std::vector<std::string>{"<scene01", "take#2", "finish"}), Names(ReadBytes(dir + "/t.rys")));
    EXPECT_NE(std::string::npos,
              out.find("vorlix-data: warning: t.tl:3: the name \"take#2\" holds a '#' inside a word")) << out;
    r = RunCommand(dir, Tool() + " sync check t.rys", 30, &out);
    EXPECT_EQ(0, r.exitCode) << out;
    // A compiled file has no lines to point to, so the warning gives the point's offset instead: 6
    // s x 44100 = 264600.
    EXPECT_NE(std::string::npos, out.find("warning: t.rys: at 264600 smp: the name \"take#2\" holds a '#' inside"))
        << out;
    EXPECT_NE(std::string::npos, out.find("t.rys: 3 sync points, fine")) << out;

    // A file made by an older compiler holds the comment in the name.
    WriteBytes(dir + "/old.rys", EncodeSyncFile({Point("<scene01", 100), Point("finish   # the end", 200)}));
    // The dump reads times at 44100 Hz unless told, so it gives seconds too.
    const struct {
        // Without music the check knows no rate and gives frames alone. The dump works at 44100
        // Hz, where 200 frames are 0.0045 s, printed as 0.005.
        const char* command;
        const char* at;
    } commands[] = {{"check", "at 200 smp: "}, {"dump", "at 200 smp (0.005 s): "}};
    for (const auto& c : commands) {
        const std::string command = c.command;
        r = RunCommand(dir, Tool() + " sync " + command + " old.rys", 30, &out);
        // A name with a comment in it is still playable, so both commands warn and succeed.
        EXPECT_EQ(0, r.exitCode) << out;
        EXPECT_NE(std::string::npos,
                  out.find("warning: old.rys: " + std::string(c.at) +
                           "the name \"finish   # the end\" holds a '#' after a "
                           "blank, which a timeline reads as the start of a comment: compiled again from its line "
                           "it would be \"finish\""))
            << command << ": " << out;
    }
}

// Every message that quotes input shows control and invisible characters
// escaped, so a message cannot hide its cause or rewrite the terminal.
TEST(SyncTool, MessagesShowControlCharactersEscaped)
{
    std::string dir = MakeTempDir("escape");
    // The file's own name carries an escape sequence that clears a terminal, and its second line
    // starts with a byte-order mark, so one message has to escape both the path and the quoted
    // time.
    WriteText(dir + "/x\x1B[2J.tl", "1s a\n\xEF\xBB\xBF" "2s b\n");
    std::string out;
    // The quoting lets the raw escape byte and the bracket reach the tool as part of one word.
    ChildResult r = RunCommand(dir, Tool() + " sync compile " + ShellQuote("x\x1B[2J.tl") + " o.rys", 30, &out);
    EXPECT_EQ(1, r.exitCode) << out;
    EXPECT_NE(std::string::npos, out.find("vorlix-data: x\\x1B[2J.tl:2: bad time '\\uFEFF2s'")) << out;
    // The escaped spelling alone is not enough: no raw escape byte may appear anywhere in the
    // output.
    EXPECT_EQ(std::string::npos, out.find('\x1B')) << out;

    // The newline is in the last point's name, because the check quotes that point when it is
    // given music. A timeline could not hold such a name, so the records are encoded directly.
    WriteBytes(dir + "/n.rys", EncodeSyncFile({Point("a\tb", 10), Point("fin\nish", 20)}));
    WriteMusic(dir + "/m.ogg", 44100, 1.0);
    r = RunCommand(dir, Tool() + " sync check n.rys m.ogg", 30, &out);
    EXPECT_EQ(0, r.exitCode) << out;
    EXPECT_NE(std::string::npos, out.find("n.rys: last point \"fin\\nish\" at")) << out;

    // Unescaped, a carriage return would let the rest of the message overwrite its own beginning
    // on a terminal.
    r = RunCommand(dir, Tool() + " sync check " + ShellQuote("gone\r.rys"), 30, &out);
    EXPECT_EQ(1, r.exitCode) << out;
    EXPECT_NE(std::string::npos, out.find("vorlix-data: gone\\r.rys: cannot open")) << out;
}

// --rate is read as the show reads its numbers: plain decimal digits.
TEST(SyncTool, RateSpellings)
{
    std::string dir = MakeTempDir("rates");
    WriteText(dir + "/t.tl", "1s a\n");
    // The point is at 1 s, so its offset equals the rate. The largest rate accepted is 4294967295,
    // the most 32 bits hold; one more is refused rather than wrapped round to 0.
    const struct {
        const char* rate;
        uint32_t offset; // of the point at 1 s; 0 when refused
    } cases[] = {
        {"48000", 48000},
        {"048000", 48000},
        {"1", 1},
        {"4294967295", 4294967295u},
        {"0x10", 0},
        {"1e4", 0},
        {"+48000", 0},
        {"-1", 0},
        {"0", 0},
        {"48000.0", 0},
        {"48k", 0},
        {" 48000", 0},
        {"48000 ", 0},
        {"4294967296", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--rate '") + c.rate + "'");
        // A file left by an accepted rate would otherwise make a later refusal look as if it had
        // written one.
        std::remove((dir + "/o.rys").c_str());
        std::string out;
        ChildResult r =
            RunCommand(dir, Tool() + " sync compile t.tl o.rys --rate " + ShellQuote(c.rate), 30, &out);
        // The quoting above passes the empty rate and those with blanks as single words, so it is
        // the tool, not the shell, that refuses them.
        if (c.offset == 0) {
            EXPECT_EQ(1, r.exitCode) << out;
            EXPECT_NE(std::string::npos, out.find("bad rate '" + std::string(c.rate) +
                                                  "' (a whole number of sample frames per second, from 1 to "
                                                  "4294967295)"))
                << out;
            EXPECT_FALSE(FileExists(dir + "/o.rys"));
        } else {
            EXPECT_EQ(0, r.exitCode) << out;
            EXPECT_EQ(std::vector<uint32_t>{c.offset}, Offsets(ReadBytes(dir + "/o.rys")));
        }
    }
}

// A word that looks like an option is never a path, for every subcommand:
// "make --help" once wrote a whole show into a folder named "--help".
TEST(SyncTool, OptionLikeWordsAreNeverPaths)
{
    std::string dir = MakeTempDir("words");
    WriteText(dir + "/t.tl", "1s a\n");
    WriteBytes(dir + "/f.rys", EncodeSyncFile({Point("a", 10)}));
    // The folder's names in sorted order, as ListDir gives them. Every command in the first table
    // must leave exactly these two.
    const std::vector<std::string> before = {"f.rys", "t.tl"};
    // Help ends with 0 and a misused command line with 2. Help wins even when the other words make
    // a complete command, as in "sync compile t.tl out.rys --help", which must not compile.
    const struct {
        const char* args;
        int exitCode;
        const char* said; // a piece of the output
    } cases[] = {
        {"make --help", 0, "usage: vorlix-data"},
        {"make -h", 0, "usage: vorlix-data"},
        {"make -v", 2, "make: unknown option '-v'"},
        {"make out -v", 2, "make: unknown option '-v'"},
        {"make out --watch", 2, "make: unknown option '--watch'"},
        {"make out --rate 48000", 2, "make: unknown option '--rate'"},
        {"make", 2, "make takes a folder"},
        {"sync --help", 0, "usage: vorlix-data"},
        {"sync compile --help", 0, "usage: vorlix-data"},
        {"sync compile t.tl out.rys --help", 0, "usage: vorlix-data"},
        {"sync compile t.tl -o", 2, "sync compile: unknown option '-o'"},
        {"sync compile -t.tl out.rys", 2, "sync compile: unknown option '-t.tl'"},
        {"sync compile t.tl out.rys -m.ogg", 2, "sync compile: unknown option '-m.ogg'"},
        {"sync compile t.tl out.rys --rate", 2, "sync compile: --rate needs"},
        {"sync compile --watch t.tl --out", 2, "sync compile: unknown option '--out'"},
        {"sync compile --watch --help", 0, "usage: vorlix-data"},
        {"sync compile t.tl", 2, "sync compile takes"},
        {"sync dump --help", 0, "usage: vorlix-data"},
        {"sync dump -f", 2, "sync dump: unknown option '-f'"},
        {"sync dump f.rys -m", 2, "sync dump: unknown option '-m'"},
        {"sync dump f.rys --watch", 2, "sync dump: unknown option '--watch'"},
        {"sync check --help", 0, "usage: vorlix-data"},
        {"sync check -f", 2, "sync check: unknown option '-f'"},
        {"sync check f.rys -m.ogg", 2, "sync check: unknown option '-m.ogg'"},
        {"sync check f.rys --rate 48000", 2, "sync check: unknown option '--rate'"},
        {"sync check", 2, "sync check takes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        ChildResult r = RunCommand(dir, Tool() + " " + c.args, 30, &out);
        // A watch that took a wrong word for a path would go on running; stopping here avoids
        // waiting out the limit again in later cases.
        ASSERT_FALSE(r.timedOut) << "the tool did not end within 30 s";
        EXPECT_EQ(c.exitCode, r.exitCode) << out;
        EXPECT_NE(std::string::npos, out.find(c.said)) << out;
        EXPECT_EQ(before, ListDir(dir)) << "nothing is written on a refused or help command";
    }

    // After "--" a path may begin with a dash.
    const struct {
        const char* args;
        int exitCode;
        const char* made; // what the command writes, or ""
    } dashed[] = {
        {"sync compile -- t.tl -o.rys", 0, "-o.rys"},
        {"sync compile t.tl -- --help.rys --rate", 1, ""}, // "--rate" is the music here
        {"sync compile t.tl --rate 48000 -- --help.rys", 0, "--help.rys"},
        {"sync check -- -o.rys", 0, ""},
        {"sync dump -- -o.rys", 0, ""},
    };
    for (const auto& c : dashed) {
        SCOPED_TRACE(c.args);
        std::string out;
        ChildResult r = RunCommand(dir, Tool() + " " + c.args, 30, &out);
        EXPECT_EQ(c.exitCode, r.exitCode) << out;
        if (*c.made) {
            EXPECT_TRUE(FileExists(dir + "/" + c.made));
        }
    }
    // The --rate before the "--" was still read as an option: 1 s became frame 48000, not 44100.
    EXPECT_EQ(EncodeSyncFile({Point("a", 48000)}), ReadBytes(dir + "/--help.rys"));

    // make's folder too; a refused timeline stops it before the slow parts.
    WriteText(dir + "/bad.tl", "1h a\n");
    std::string out;
    ChildResult r = RunCommand(dir, Tool() + " make -- -show bad.tl", 30, &out);
    EXPECT_EQ(1, r.exitCode) << out;
    EXPECT_NE(std::string::npos, out.find("bad.tl:1: unknown unit 'h'")) << out;
    // The folder is there although the timeline was refused, which shows that "-show" was taken as
    // a path.
    EXPECT_TRUE(IsDir(dir + "/-show"));
}

// "sync compile my.timeline data/melva.ogg", the music typed where the
// output goes, once replaced the music with a .rys and said it was fine. A
// compile never writes over the timeline it reads or the music it is given,
// by whatever name, nor over a file that is not a .rys unless --force is
// given; the watch refuses the same before its first compile. A refusal
// exits 1 and writes nothing.
TEST(SyncTool, CompileNeverWritesOverTheTimelineTheMusicOrAFileThatIsNoRys)
{
    std::string dir = MakeTempDir("overwrite");
    WriteMusic(dir + "/m.ogg", 44100, 3.0);
    WriteText(dir + "/t.tl", "1s <scene01\n2s finish\n");
    WriteText(dir + "/notes.txt", "my own notes\n");
    // The count promises a record, so the file needs 72 bytes and has 4: its name ends in .rys,
    // but its contents decide.
    WriteBytes(dir + "/one.rys", {1, 0, 0, 0}); // counts a record it does not hold
    WriteBytes(dir + "/empty.rys", {});
    // Links and the subfolder give the same files other names, so a comparison of path texts would
    // not notice that output and input are one file. The links can be made only after the files
    // they point to.
    ASSERT_EQ(0, RunCommand(dir, "mkdir sub && ln m.ogg hard.ogg && ln -s m.ogg soft.ogg && ln t.tl hard.tl", 30)
                     .exitCode);
    const std::vector<std::string> names = ListDir(dir);
    std::vector<std::vector<unsigned char>> contents;
    // A folder has no bytes to compare, so it gets an empty entry that keeps names and contents at
    // the same index.
    for (const std::string& name : names)
        contents.push_back(IsDir(dir + "/" + name) ? std::vector<unsigned char>() : ReadBytes(dir + "/" + name));

    // Without a music argument the tool cannot know that m.ogg is the music, so it refuses it as a
    // file that is no .rys. Where output and input are the same file, that reason is the one
    // given, and --force does not lift it.
    const struct {
        const char* what;
        const char* args;
        const char* said; // a piece of the refusal
    } refused[] = {
        {"the music typed as the output", "t.tl m.ogg", "m.ogg is there and is not a .rys"},
        {"the music typed as the output, a rate given", "t.tl m.ogg --rate 48000", "m.ogg is there and is not a .rys"},
        {"the output the music itself", "t.tl m.ogg m.ogg", "m.ogg is the music (m.ogg)"},
        {"the music by a hard link", "t.tl hard.ogg m.ogg --force", "hard.ogg is the music (m.ogg)"},
        {"the music by a symbolic link", "t.tl soft.ogg m.ogg --force", "soft.ogg is the music (m.ogg)"},
        {"the music by another spelling", "t.tl sub/../m.ogg ./m.ogg --force", "sub/../m.ogg is the music (./m.ogg)"},
        {"the timeline itself", "t.tl t.tl", "t.tl is the timeline being compiled (t.tl)"},
        {"the timeline by a hard link", "t.tl hard.tl --force", "hard.tl is the timeline being compiled (t.tl)"},
        {"the timeline by another spelling", "./t.tl sub/../t.tl --rate 48000 --force",
         "sub/../t.tl is the timeline being compiled (./t.tl)"},
        {"a text file", "t.tl notes.txt", "notes.txt is there and is not a .rys"},
        {"a count that its size does not hold", "t.tl one.rys m.ogg", "one.rys is there and is not a .rys"},
        {"an empty file", "t.tl empty.rys", "empty.rys is there and is not a .rys"},
        {"a folder", "t.tl sub", "sub is there and is not a .rys"},
    };
    for (const auto& c : refused) {
        // Each case runs once as a plain compile and once as a watch, which has to refuse before
        // it starts waiting.
        for (const char* watch : {"", "--watch "}) {
            SCOPED_TRACE(std::string(c.what) + (*watch ? ", watched" : ""));
            std::string out;
            ChildResult r = RunCommand(dir, Tool() + " sync compile " + watch + c.args, 30, &out);
            // A watch that accepted the output would not end by itself, and by then may have
            // replaced a file the later cases need, so the test stops here.
            ASSERT_FALSE(r.timedOut) << "the tool did not stop";
            EXPECT_EQ(1, r.exitCode) << out;
            EXPECT_NE(std::string::npos, out.find("vorlix-data: " + std::string(c.said))) << out;
            EXPECT_EQ(names, ListDir(dir)) << "nothing is written";
            // The list of names cannot show a file overwritten in place, so the bytes are compared
            // as well.
            for (size_t i = 0; i < names.size(); ++i) {
                if (!IsDir(dir + "/" + names[i])) {
                    EXPECT_EQ(contents[i], ReadBytes(dir + "/" + names[i])) << names[i];
                }
            }
        }
    }

    // A .rys is replaced as before, and --force replaces anything else.
    const struct {
        // --force is accepted both at the end and between the paths.
        const char* args;
        const char* out;
    } written[] = {
        {"t.tl old.rys", "old.rys"},
        {"t.tl notes.txt --force", "notes.txt"},
        {"t.tl one.rys --force m.ogg", "one.rys"},
    };
    // Made only now, since the comparisons above expect the folder's first list of names.
    WriteBytes(dir + "/old.rys", EncodeSyncFile({Point("a", 10)}));
    for (const auto& c : written) {
        SCOPED_TRACE(c.args);
        std::string out;
        ChildResult r = RunCommand(dir, Tool() + " sync compile " + c.args, 30, &out);
        EXPECT_EQ(0, r.exitCode) << out;
        // One expected result serves all three rows because the music's rate equals the default of
        // 44100 Hz: 1 s and 2 s are 44100 and 88200 with or without it.
        EXPECT_EQ(EncodeSyncFile({Point("<scene01", 44100), Point("finish", 88200)}), ReadBytes(dir + "/" + c.out));
    }
}

// The full show timeline goes through compile, dump and compile, so what the dump writes must
// carry everything the file holds.
TEST(SyncTool, CompileDumpCompileGivesTheSameBytes)
{
    std::string dir = MakeTempDir("round");
    std::string out;
    ChildResult r = RunCommand(dir, Tool() + " sync compile '" + SourceDir() + "/tools/show.timeline' a.rys", 30, &out);
    ASSERT_EQ(0, r.exitCode) << out;
    r = RunCommand(dir, Tool() + " sync dump a.rys > a.txt && " + Tool() + " sync compile a.txt b.rys", 30, &out);
    ASSERT_EQ(0, r.exitCode) << out;
    // Two empty results would compare equal below and prove nothing.
    EXPECT_FALSE(ReadBytes(dir + "/a.rys").empty());
    EXPECT_EQ(ReadBytes(dir + "/a.rys"), ReadBytes(dir + "/b.rys"));
}

// The show's timeline against what the scenes hard-code.
TEST(ShowTimeline, CutsMatchTheScenesFlashes)
{
    std::string error;
    std::vector<SyncPoint> points;
    ASSERT_TRUE(ParseTimeline(ReadText(SourceDir() + "/tools/show.timeline"), "show.timeline", &points, &error))
        << error;
    ASSERT_FALSE(points.empty());
    EXPECT_STREQ("finish", points.back().name);

    std::vector<double> cuts;
    int plain = 0;
    for (const SyncPoint& p : points) {
        // A cut is a name that holds "<scene" anywhere, not just at its start. What is neither a
        // cut nor the finish counts as a plain mark.
        if (std::strstr(p.name, "<scene"))
            cuts.push_back(p.offset / double(kTimelineRate));
        else if (std::strcmp(p.name, "finish") != 0)
            ++plain;
    }
    // Seven cuts separate eight scenes, since scene 00 runs from the start without one.
    ASSERT_EQ(7u, cuts.size());
    EXPECT_GE(plain, 1);
    // With this entry cuts[n] is the end of scene n for 0 to 7, and the start of scene n is cuts[n
    // - 1], which the loops below build on.
    cuts.push_back(points.back().offset / double(kTimelineRate)); // finish ends scene 07
    // One sample frame, about 23 microseconds: offsets are whole frames, so a time can be off by a
    // rounding but no more.
    const double frame = 1.0 / kTimelineRate;

    EXPECT_NEAR(10.692, cuts[0], frame) << "scene 00 is white at 10.692 s";
    // These scenes may last from 19.215 s up to, but not including, 19.715 s. Moving one cut
    // changes the scenes on both sides of it.
    for (int scene : {1, 4, 5, 6, 7}) {
        double length = cuts[scene] - cuts[scene - 1];
        EXPECT_GE(length, 19.215) << "scene " << scene << " must be white before it ends";
        EXPECT_LT(length, 19.215 + 0.5) << "scene " << scene << " stays white too long";
    }
    // Scenes 2 and 3 are tied to the music instead of a length. The cut is turned into a number of
    // beats since the grid's origin, which must be within a hundredth of a whole number, and that
    // number must be a multiple of 4, the first beat of a bar.
    for (int scene : {2, 3}) {
        double beats = (cuts[scene] - kGridOrigin) / kBeatSeconds;
        EXPECT_NEAR(std::round(beats), beats, 0.01) << "scene " << scene << " must end on a beat";
        EXPECT_EQ(0, static_cast<long>(std::round(beats)) % 4) << "scene " << scene << " ends on a downbeat";
    }
    // Scene n ends where the first bar of scene n + 1 begins, so the table of first bars needs one
    // entry beyond the last scene.
    for (int scene = 0; scene < kSceneCount; ++scene)
        EXPECT_NEAR(BarTime(kSceneFirstBar[scene + 1]), cuts[scene], frame) << "music section " << scene;
    // A finish at or after the end of the music would not fire, and the show would not end by it.
    EXPECT_LT(cuts.back(), MusicSeconds());
}


// A time in a message is given as its line wrote it, in that line's unit,
// and sample frames come with their seconds beside them.
TEST(TimelineParse, TimesInMessagesKeepTheirLinesUnits)
{
    // Each text has its later point before the earlier one. For sample frames the seconds are
    // worked out at the default rate: 1102500 / 44100 = 25.000 and 1000 / 44100 = 0.0227, printed
    // as 0.023.
    const struct {
        const char* what;
        const char* text;
        const char* said;
    } cases[] = {
        {"seconds after seconds", "# c\n25s a\n20s b\n",
         "t.tl:3: time '20s' is before the previous sync point, \"a\" at '25s' on line 2"},
        {"milliseconds after seconds", "25s a\n\n20000ms b\n",
         "t.tl:3: time '20000ms' is before the previous sync point, \"a\" at '25s' on line 1"},
        {"sample frames after sample frames", "1102500smp a\n1000smp b\n",
         "t.tl:2: time '1000smp' (0.023 s at 44100 Hz) is before the previous sync point, \"a\" at "
         "'1102500smp' (25.000 s at 44100 Hz) on line 1"},
        {"seconds after sample frames", "1102500smp a\n20s b\n",
         "t.tl:2: time '20s' is before the previous sync point, \"a\" at '1102500smp' (25.000 s at 44100 Hz) "
         "on line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SyncPoint> points;
        std::string error;
        EXPECT_FALSE(ParseTimeline(c.text, "t.tl", &points, &error));
        // The whole message is compared, unlike the other parser tests, so a change of wording has
        // to be made here too.
        EXPECT_EQ(error, c.said);
    }
}

// The tool says its version (the program's own), and its help and sync
// check say what the show does with each name, the limits, and where the
// show's own timeline is.
TEST(SyncTool, VersionAndWhatTheNamesDo)
{
    std::string dir = MakeTempDir("names");
    std::string out, program;
    ChildResult r = RunCommand(dir, Tool() + " --version", 30, &out);
    EXPECT_EQ(0, r.exitCode) << out;
    // ASSERT, because the cut at character 12 below needs that many characters. "vorlix-data " has
    // 12 and "vorlix " has 7; what remains is the version and the rest of the output.
    ASSERT_EQ(0u, out.find("vorlix-data ")) << out;
    r = RunCommand(dir, ShellQuote(DemoBinary()) + " --version", 30, &program);
    ASSERT_EQ(0u, program.find("vorlix ")) << program;
    EXPECT_EQ(out.substr(12), program.substr(7)) << "one version for the two";

    r = RunCommand(dir, Tool() + " --help", 30, &out);
    EXPECT_EQ(0, r.exitCode) << out;
    for (const char* said : {"a name holding \"<scene\"     cuts to the next scene", "at most 7 such cuts",
                             "\"finish\" (any letter case)  ends the show",
                             "a name holding \"endproduct\" ends the show", "any other name",
                             "A name is 1 to 63 bytes", "tools/show.timeline"})
        EXPECT_NE(std::string::npos, out.find(said)) << said << "\n" << out;

    // The plan of a compiled file, with and without the music's rate.
    const struct {
        // In the first case "<scene01 a" counts as a cut because it holds "<scene", bells is the
        // one other point, finish at 4 s is frame 176400, and the point at 5 s comes after the
        // end.
        const char* what;
        const char* timeline;
        const char* args;
        const char* plan;
    } cases[] = {
        {"cuts, an end and marks", "1s <scene01 a\n2s bells\n3s <scene02\n4s finish\n5s never\n", "",
         "t.rys: 2 \"<scene\" cuts (the show has 8 scenes, the first from the start); \"finish\" at 176400 smp "
         "ends the show; 1 other point, marks that change nothing on screen; 1 point after the end, never "
         "reached\n"},
        {"an endproduct, with the music", "2s the endproduct\n", " m.ogg",
         "t.rys: 0 \"<scene\" cuts (the show has 8 scenes, the first from the start); \"the endproduct\" at "
         "88200 smp (2.000 s) ends the show; 0 other points, marks that change nothing on screen\n"},
        {"no end", "1s a\n", "",
         "t.rys: 0 \"<scene\" cuts (the show has 8 scenes, the first from the start); no point ends the show "
         "(\"finish\" or a name holding \"endproduct\"): live play goes on after the music until Escape; 1 other "
         "point, marks that change nothing on screen\n"},
    };
    WriteMusic(dir + "/m.ogg", 44100, 6.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(dir + "/t.tl", c.timeline);
        // The extra argument goes to the check alone. The compile uses the default 44100 Hz, which
        // is also the music's rate, so 2 s is frame 88200 in both; the check adds the seconds when
        // it has the music to take a rate from.
        r = RunCommand(dir, Tool() + " sync compile t.tl t.rys && " + Tool() + " sync check t.rys" + c.args, 30, &out);
        EXPECT_EQ(0, r.exitCode) << out;
        // The expected text ends with a newline, so anything added at the end of the plan's line
        // fails the test.
        EXPECT_NE(std::string::npos, out.find(c.plan)) << out;
        EXPECT_NE(std::string::npos, out.find("t.rys: what each name does: vorlix-data --help; the show's own "
                                              "timeline: tools/show.timeline\n"))
            << out;
    }
}

} // namespace
