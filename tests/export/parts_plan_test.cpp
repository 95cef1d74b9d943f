// The split export's plan, without GL or video: which frames each part
// holds, the record a part carries, and the checks a join makes on the
// parts it is handed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/parts.h"
#include "support/test_support.h"

namespace {

// Parts K of N cover the frames end to end, each as large as the floor
// rule gives, the larger ones last.
TEST(PartsPlan, PartsTileTheRangeByTheFloorRule)
{
    // Part k runs from floor((k-1) * frames / n) up to, not including, floor(k * frames / n),
    // counted from first. For 100 frames in 7 the bounds are 0, 14, 28, 42, 57, 71, 85 and 100, so
    // parts 4 and 7 get 15 frames. For 2 frames in 3 they are 0, 0, 1 and 2, which leaves part 1
    // empty.
    struct Case {
        int64_t first, frames;
        int n;
        std::vector<int64_t> counts;
    } cases[] = {
        {0, 100, 7, {14, 14, 14, 15, 14, 14, 15}},
        {0, 480, 4, {120, 120, 120, 120}},
        {270, 60, 4, {15, 15, 15, 15}},
        {5, 1, 1, {1}},
        {10, 3, 3, {1, 1, 1}},
        {0, 2, 3, {0, 1, 1}}, // more parts than frames: the export refuses this
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames in " + std::to_string(c.n));
        // The frame the next part must start on: a gap or an overlap shows at the first part that
        // breaks the chain.
        int64_t next = c.first;
        for (int k = 1; k <= c.n; ++k) {
            FrameSpan span = PartSpan(c.first, c.frames, k, c.n);
            EXPECT_EQ(span.first, next) << "part " << k;
            EXPECT_EQ(span.count, c.counts[size_t(k - 1)]) << "part " << k;
            next = span.first + span.count;
        }
        // Without this, parts that chain well but stop short of the range's end or run past it
        // could go unnoticed if the table were wrong too.
        EXPECT_EQ(next, c.first + c.frames);
    }
    // Part numbers count from 1, so 0 and n + 1 both lie outside and give an empty span.
    EXPECT_EQ(PartSpan(0, 100, 0, 4).count, 0);
    EXPECT_EQ(PartSpan(0, 100, 5, 4).count, 0);
}

// The record of part k of n. Its span comes from PartSpan, so records with the same n and range
// tile by construction, and the fixed fields agree until a test changes one. With the defaults,
// four parts hold 30 frames each: 0-29, 30-59, 60-89 and 90-119.
PartTag Tag(int k, int n, int64_t rangeFirst = 0, int64_t frames = 120)
{
    PartTag t;
    t.k = k;
    t.n = n;
    FrameSpan span = PartSpan(rangeFirst, frames, k, n);
    t.first = span.first;
    t.count = span.count;
    t.rangeFirst = rangeFirst;
    t.rangeFrames = frames;
    t.fps = 30;
    t.width = 320;
    t.height = 180;
    t.encoder = "crf 0 preset veryfast";
    t.paths = "glow shader, layers shader, models auto";
    t.data = "0123456789abcdef";
    return t;
}

TEST(PartsPlan, ARecordReadsBackAndADamagedOneIsNoRecord)
{
    PartTag t = Tag(3, 7, 12, 100);
    PartTag back;
    ASSERT_TRUE(ParsePartTag(PartTagText(t), &back)) << PartTagText(t);
    // Compared as text, so a field that PartTagText left out would not be noticed here.
    EXPECT_EQ(PartTagText(back), PartTagText(t));
    // Part 3 of 7 starts floor(200 / 7) = 28 frames into a range that itself starts at 12, and
    // ends before floor(300 / 7) = 42, hence 14 frames.
    EXPECT_EQ(back.first, 12 + 28);
    EXPECT_EQ(back.count, 14);
    // In order: nothing, a first field alone, a record with its end cut off, a part number above
    // n, a count that disagrees with the floor rule, and a key given twice. The replacement at 0
    // relies on the text opening with the eight characters "part=3/7".
    for (const std::string& bad : {
             std::string(""),
             std::string("part=3/7"),
             PartTagText(t).substr(0, PartTagText(t).size() - 30),
             PartTagText(Tag(3, 7, 12, 100)).replace(0, 8, "part=8/7"),
             PartTagText(Tag(3, 7, 12, 100)).replace(PartTagText(t).find("count=14"), 8, "count=15"),
             PartTagText(t) + "; part=1/7",
         }) {
        PartTag out;
        EXPECT_FALSE(ParsePartTag(bad, &out)) << bad;
    }
}

// A part as if read back whole: the measured frames and size are copied from the record. No file
// is needed at path; a test makes a mismatch by changing one side.
PartFile File(const std::string& path, const PartTag& tag)
{
    PartFile f;
    f.path = path;
    f.tagged = true;
    f.tag = tag;
    f.frames = tag.count;
    f.width = tag.width;
    f.height = tag.height;
    return f;
}

TEST(PartsPlan, AJoinTakesPartsInAnyOrderAndRefusesWhatDoesNotTile)
{
    // Out of order on purpose. The cases below depend on these positions: index 0 is part 3
    // (frames 60-89) and index 2 is part 4 (frames 90-119).
    std::vector<PartFile> good = {File("c", Tag(3, 4)), File("a", Tag(1, 4)), File("d", Tag(4, 4)),
                                  File("b", Tag(2, 4))};
    // CheckParts sorts the list it is given in place, so it gets a copy and good keeps its order.
    std::vector<PartFile> sorted = good;
    EXPECT_EQ(CheckParts(&sorted), "");
    EXPECT_EQ(sorted[0].path + sorted[1].path + sorted[2].path + sorted[3].path, "abcd");

    // Applies one change to a fresh copy of good and returns the refusal, so no case sees
    // another's damage.
    auto with = [&](std::function<void(std::vector<PartFile>&)> change) {
        std::vector<PartFile> parts = good;
        change(parts);
        return CheckParts(&parts);
    };
    // The refusals are worked out while this table is built. In the last case part 2/3 of 120
    // frames holds 40-79 and part 2/4 holds 30-59, so they share 40-59.
    struct Case {
        const char* what;
        std::string refusal;
        const char* expected;
    } cases[] = {
        {"a part missing", with([](std::vector<PartFile>& p) { p.erase(p.begin()); }),
         "frames 60-89 are missing"},
        {"the last part missing", with([](std::vector<PartFile>& p) { p.erase(p.begin() + 2); }),
         "frames 90-119 are missing"},
        {"a part twice", with([](std::vector<PartFile>& p) { p.push_back(File("b2", Tag(2, 4))); }),
         "frames 30-59 are there twice: in part 2/4 (b) and part 2/4 (b2)"},
        {"other data", with([](std::vector<PartFile>& p) { p[0].tag.data = "fedcba9876543210"; }),
         "part 3/4 (c) was made from other data than part 1/4 (a)"},
        {"another size", with([](std::vector<PartFile>& p) {
             // Record and measured size change together, so that the part agrees with itself and
             // differs only from the other parts.
             p[0].tag.width = p[0].width = 640;
             p[0].tag.height = p[0].height = 360;
         }),
         "part 3/4 (c) has another size (640x360, not 320x180)"},
        {"another frame rate", with([](std::vector<PartFile>& p) { p[0].tag.fps = 25; }),
         "part 3/4 (c) has another frame rate (25 fps, not 30)"},
        {"another range", with([](std::vector<PartFile>& p) { p[0] = File("c", Tag(3, 4, 0, 124)); }),
         "part 3/4 (c) belongs to another range (frames 0-123, not 0-119)"},
        {"other encoder settings", with([](std::vector<PartFile>& p) { p[0].tag.encoder = "crf 17 preset veryfast"; }),
         "part 3/4 (c) was encoded otherwise (crf 17 preset veryfast, not crf 0 preset veryfast)"},
        {"cut short", with([](std::vector<PartFile>& p) { p[0].frames = 12; }),
         "part 3/4 (c) is cut short or damaged: it holds 12 of its 30 frames"},
        {"not a part", with([](std::vector<PartFile>& p) { p[0].tagged = false; }),
         "c is not a part of a split export (it holds no part record)"},
        {"not a video", with([](std::vector<PartFile>& p) { p[0].unreadable = "Invalid data found"; }),
         "c cannot be read as a video: Invalid data found"},
        {"parts of another split that overlap",
         with([](std::vector<PartFile>& p) { p[0] = File("c", Tag(2, 3)); }),
         "frames 40-59 are there twice: in part 2/4 (b) and part 2/3 (c)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.refusal, c.expected) << c.what;
}

TEST(PartsPlan, TheDataIdentityFollowsTheTimelineAndTheMusic)
{
    std::string dir = MakeTempDir("identity");
    WriteBytes(dir + "/syncpoints.rys", {1, 2, 3});
    WriteBytes(dir + "/melva.ogg", {4, 5, 6});
    std::string why;
    const std::string one = DataIdentity(dir, &why);
    ASSERT_EQ(one.size(), 16u) << why;
    EXPECT_EQ(DataIdentity(dir, &why), one);
    // Same length, one byte changed: a check of file sizes alone would miss it.
    WriteBytes(dir + "/melva.ogg", {4, 5, 7});
    EXPECT_NE(DataIdentity(dir, &why), one) << "the music";
    // The music goes back to its first bytes, so the timeline is the only difference from one.
    WriteBytes(dir + "/melva.ogg", {4, 5, 6});
    WriteBytes(dir + "/syncpoints.rys", {1, 2});
    EXPECT_NE(DataIdentity(dir, &why), one) << "the timeline";
    // The same bytes split otherwise between the two files are other data.
    WriteBytes(dir + "/melva.ogg", {3, 4, 5, 6});
    // End to end, 1 2 and 3 4 5 6 give the same six bytes as 1 2 3 and 4 5 6, so an identity taken
    // over the joined bytes alone would fail here.
    EXPECT_NE(DataIdentity(dir, &why), one);
    remove((dir + "/melva.ogg").c_str());
    // A missing file gives an empty identity, with the reason in why, rather than an identity of
    // what is left.
    EXPECT_EQ(DataIdentity(dir, &why), "");
    EXPECT_NE(why.find("melva.ogg"), std::string::npos) << why;
}

} // namespace
