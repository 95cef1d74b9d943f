// Where the viewer's keys take the show, from the timeline alone: no window,
// no music.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/window.h"
#include "timeline/viewer_keys.h"

namespace {

SyncPoint Point(const char* name, uint32_t offset)
{
    SyncPoint p{};
    snprintf(p.name, sizeof p.name, "%s", name);
    p.offset = offset;
    return p;
}

// At 1000 Hz a sample is a millisecond, so offsets read as times.
ShowMarks MarksAt1000(const std::vector<SyncPoint>& points, int64_t musicMs)
{
    return MarksOf(points.data(), uint32_t(points.size()), 1000, musicMs);
}

TEST(ViewerKeys, MarksAreTheScenesStartsAndTheEnd)
{
    struct Case {
        const char* what;
        std::vector<SyncPoint> points;
        int rate;
        std::vector<int64_t> starts;
        int64_t end;
    } cases[] = {
        {"cuts and a finish", {Point("a", 500), Point("<scene1", 10000), Point("<scene2", 20000), Point("finish", 60000)},
         1000, {0, 10000, 20000}, 59999},
        {"no end point: the music's end", {Point("<scene1", 10000)}, 1000, {0, 10000}, 89999},
        {"endproduct ends it too", {Point("<scene1", 10000), Point("x endproduct", 30000), Point("<scene2", 40000)},
         1000, {0, 10000}, 29999},
        // A cut at sample 441 of 44100 Hz lies at exactly 10 ms; 442 lies
        // in the 11th millisecond, which is where a jump must land to have
        // reached it.
        {"cuts rounded up to the millisecond", {Point("<scene1", 441), Point("<scene2", 442)}, 44100, {0, 10, 11},
         89999},
        {"cuts past the last scene move nothing",
         {Point("<scene", 1000), Point("<scene", 2000), Point("<scene", 3000), Point("<scene", 4000), Point("<scene", 5000),
          Point("<scene", 6000), Point("<scene", 7000), Point("<scene", 8000), Point("<scene", 9000)},
         1000, {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}, 89999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowMarks marks = MarksOf(c.points.data(), uint32_t(c.points.size()), c.rate, 90000);
        EXPECT_EQ(marks.sceneStarts, c.starts);
        EXPECT_EQ(marks.end, c.end);
    }
}

TEST(ViewerKeys, EachKeyLandsWhereTheViewerExpects)
{
    // Scenes start at 0, 10 s, 20 s and 30 s; the show ends at 60 s.
    ShowMarks marks = MarksAt1000(
        {Point("<scene", 10000), Point("plain", 15000), Point("<scene", 20000), Point("<scene", 30000),
         Point("finish", 60000)},
        90000);
    struct Case {
        const char* what;
        int key;
        int64_t now;
        ViewerMove move;
        int64_t to;
        bool pause;
    } cases[] = {
        {"space pauses or resumes", kKeySpace, 12345, ViewerMove::TogglePause, 0, false},
        {"left goes back 5 s", kKeyLeft, 12345, ViewerMove::Seek, 7345, false},
        {"left before 0 lands at 0", kKeyLeft, 3000, ViewerMove::Seek, 0, false},
        {"right goes on 5 s", kKeyRight, 12345, ViewerMove::Seek, 17345, false},
        {"right past the end stands at the end", kKeyRight, 57000, ViewerMove::Seek, 59999, true},
        {"home goes to the start", kKeyHome, 45000, ViewerMove::Seek, 0, false},
        {"page down: the next cut", kKeyPageDown, 12345, ViewerMove::Seek, 20000, false},
        {"page down on a cut: the one after", kKeyPageDown, 20000, ViewerMove::Seek, 30000, false},
        {"page down in the last scene: the end", kKeyPageDown, 31000, ViewerMove::Seek, 59999, true},
        {"page up well into a scene: its start", kKeyPageUp, 25000, ViewerMove::Seek, 20000, false},
        {"page up near a scene's start: the one before", kKeyPageUp, 20800, ViewerMove::Seek, 10000, false},
        {"page up a second in: still the one before", kKeyPageUp, 21000, ViewerMove::Seek, 10000, false},
        {"page up in the first scene: the start", kKeyPageUp, 5000, ViewerMove::Seek, 0, false},
        {"page up near the second scene's start: the start", kKeyPageUp, 10500, ViewerMove::Seek, 0, false},
        {"escape and F1 are not the viewer's", kKeyF1, 5000, ViewerMove::None, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerStep step = ViewerKey(c.key, c.now, marks);
        EXPECT_EQ(int(step.move), int(c.move));
        if (c.move == ViewerMove::Seek) {
            EXPECT_EQ(step.toMs, c.to);
            EXPECT_EQ(step.pause, c.pause);
        }
    }
}

} // namespace
