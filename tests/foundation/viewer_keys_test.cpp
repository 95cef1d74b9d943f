// Where the viewer's keys take the show, from the timeline alone: no window,
// no music.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/window.h"
#include "timeline/viewer_keys.h"

namespace {

// Builds small timelines by hand, turns them into ShowMarks with MarksOf, and feeds key codes to
// ViewerKey and ViewerKeys to compare the place, pause state and marks that come out. ViewerKey
// answers for one key at one place; ViewerKeys takes a whole run of keys and gives the final
// landing. OneSeekPerKey replays the same run through ViewerKey one key at a time, and so serves
// as the reference for the batched form. Places are in ticks, while most tables are written in
// milliseconds and multiplied by kTicksPerMs on the way in. The tests share no changing state, so
// they can run in any order.
SyncPoint Point(const char* name, uint32_t offset)
{
    // Value initialisation zeroes the fields that are not set below, so no point carries stray
    // data into MarksOf.
    SyncPoint p{};
    // A name longer than the field is cut and still ends in a zero byte.
    snprintf(p.name, sizeof p.name, "%s", name);
    p.offset = offset;
    return p;
}

// At 1000 Hz a sample is a millisecond, so offsets read as times.
ShowMarks MarksAt1000(const std::vector<SyncPoint>& points, int64_t musicMs)
{
    // The last argument is the length of the music in milliseconds, which sets the end only when
    // no point ends the show.
    return MarksOf(points.data(), uint32_t(points.size()), 1000, musicMs);
}

// Pins three rules of MarksOf: 0 is a start even without a cut there, only points named like
// "<scene" add starts, and the end is the last millisecond before the ending point or the end of
// the music. A finish at 60000 gives 59999, for example.
TEST(ViewerKeys, MarksAreTheScenesStartsAndTheEnd)
{
    // The endproduct row shows that the word counts inside a longer name, and that the cut at
    // 40000 after it is dropped. In the last row nine cuts go in but only eight starts come out,
    // counting the one at 0, so the cuts at 8000 and 9000 are left out.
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
        // The music lasts 90000 ms in each row, hence the 89999 wherever no point ends the show.
        ShowMarks marks = MarksOf(c.points.data(), uint32_t(c.points.size()), c.rate, 90000);
        EXPECT_EQ(marks.sceneStarts, c.starts);
        EXPECT_EQ(marks.end, c.end);
    }
}

// Page Up has a threshold of one second: at 25000 it returns to the start of the scene at 20000,
// but at 20800, and still at exactly 21000, it goes to the scene before, at 10000. Right from
// 57000 would reach 62000, so it is held at 59999 and pauses.
TEST(ViewerKeys, EachKeyLandsWhereTheViewerExpects)
{
    // Scenes start at 0, 10 s, 20 s and 30 s; the show ends at 60 s.
    ShowMarks marks = MarksAt1000(
        {Point("<scene", 10000), Point("plain", 15000), Point("<scene", 20000), Point("<scene", 30000),
         Point("finish", 60000)},
        90000);
    // Times are in milliseconds. For a move other than Seek, the columns to and pause are
    // placeholders that are not compared.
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
        {"shift with a key of no shifted meaning is that key", kKeyPageDown | kKeyShift, 12345, ViewerMove::Seek,
         20000, false},
        {"shift and space", kKeySpace | kKeyShift, 12345, ViewerMove::TogglePause, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerStep step = ViewerKey(c.key, c.now * kTicksPerMs, marks);
        EXPECT_EQ(int(step.move), int(c.move));
        // Only a seek has a destination and a pause to check; the other moves are judged by their
        // kind alone.
        if (c.move == ViewerMove::Seek) {
            EXPECT_EQ(step.to, c.to * kTicksPerMs);
            EXPECT_EQ(step.pause, c.pause);
        }
    }
}

// The scenes start at 0, 10 s, 20 s and 30 s; the show ends at 60 s.
ShowMarks FourScenes()
{
    // The point at 15 s is no scene start, so Page Down from 12 s must pass over it. The finish
    // comes before the end of the 90 s of music, so the last place a key can reach is 59999 ms.
    return MarksAt1000({Point("<scene", 10000), Point("plain", 15000), Point("<scene", 20000), Point("<scene", 30000),
                        Point("finish", 60000)},
                       90000);
}

// The parentheses matter: braces would make a vector of two elements, times and key. A negative
// count would turn into a huge size, so times must be 0 or more.
std::vector<int> Repeat(int key, int times) { return std::vector<int>(size_t(times), key); }

// Puts the runs one after another in the order given; an empty run adds nothing.
std::vector<int> Join(std::vector<std::vector<int>> runs)
{
    std::vector<int> keys;
    for (const std::vector<int>& run : runs)
        keys.insert(keys.end(), run.begin(), run.end());
    return keys;
}

// Where the steps land, in 60ths of a second.
TEST(ViewerKeys, StepsLandOnSixtiethsAndPause)
{
    const ShowMarks marks = FourScenes();
    // The same end that MarksOf gives for a finish at 60000 ms, here in ticks. It is not on a
    // 60th, so a step held there lands off the grid.
    const int64_t end = 59999 * kTicksPerMs;
    // Turns a count of 60ths into ticks. A 60th is no whole number of milliseconds, so this table
    // has to be in ticks.
    auto sixtieths = [](int64_t n) { return n * kFrameStepTicks; };
    // A Shift step is six 60ths, counted from the neighbouring 60th in the direction of travel.
    // From 10.692 s, Shift+Right starts at 642 and lands on 648, while Shift+Left starts at 641
    // and lands on 635.
    struct Case {
        const char* what;
        int key;
        int64_t now; // ticks
        int64_t to;  // ticks
    } cases[] = {
        {". from a 60th: the next", kKeyPeriod, sixtieths(641), sixtieths(642)},
        {", from a 60th: the one before", kKeyComma, sixtieths(641), sixtieths(640)},
        // 10.692 s lies between the 641st and the 642nd 60th.
        {". between two 60ths: the one after", kKeyPeriod, 10692 * kTicksPerMs, sixtieths(642)},
        {", between two 60ths: the one before", kKeyComma, 10692 * kTicksPerMs, sixtieths(641)},
        {". a tick before a 60th: that 60th", kKeyPeriod, sixtieths(642) - 1, sixtieths(642)},
        {", a tick after a 60th: that 60th", kKeyComma, sixtieths(642) + 1, sixtieths(642)},
        {"shift+right from a 60th: 0.1 s on", kKeyRight | kKeyShift, sixtieths(600), sixtieths(606)},
        {"shift+left from a 60th: 0.1 s back", kKeyLeft | kKeyShift, sixtieths(600), sixtieths(594)},
        {"shift+right between: 0.1 s from the 60th after", kKeyRight | kKeyShift, 10692 * kTicksPerMs,
         sixtieths(648)},
        {"shift+left between: 0.1 s from the 60th before", kKeyLeft | kKeyShift, 10692 * kTicksPerMs,
         sixtieths(635)},
        {", at 0 stays at 0", kKeyComma, 0, 0},
        {"shift+left near 0 lands at 0", kKeyLeft | kKeyShift, sixtieths(3), 0},
        {". past the end stands at the end", kKeyPeriod, end - 1, end},
        {"shift+right past the end stands at the end", kKeyRight | kKeyShift, end - sixtieths(2), end},
        {"shift+, is ,", kKeyComma | kKeyShift, sixtieths(641), sixtieths(640)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerStep step = ViewerKey(c.key, c.now, marks);
        // The move is Seek even where the place does not change, as for a comma at 0.
        EXPECT_EQ(int(step.move), int(ViewerMove::Seek));
        EXPECT_EQ(step.to, c.to);
        EXPECT_TRUE(step.pause) << "a step leaves the show paused";
    }
    // 60 frame steps are exactly a second, as are ten Shift steps: no
    // rounding on the way.
    ViewerLanding second = ViewerKeys(Repeat(kKeyPeriod, 60), ViewerPlace{sixtieths(60), true}, marks);
    // Starting at 60 sixtieths, which is 1 s, sixty steps reach 120 sixtieths, which is 2 s. The
    // comparison is exact, so an error of one tick in a step would show.
    EXPECT_EQ(second.place.ticks, 2 * kTicksPerSecond);
    ViewerLanding tenth = ViewerKeys(Repeat(kKeyRight | kKeyShift, 10), ViewerPlace{sixtieths(60), true}, marks);
    // Ten steps of six 60ths are again 60, so this lands on the same tick as the sixty single
    // steps.
    EXPECT_EQ(tenth.place.ticks, 2 * kTicksPerSecond);
    EXPECT_EQ(ViewerKeys(Repeat(kKeyComma, 60), ViewerPlace{sixtieths(120), true}, marks).place.ticks,
              kTicksPerSecond);
}

// M and Shift+M ask for marks where the keys before them in the run took
// the show, in the order pressed.
TEST(ViewerKeys, MarksAreTakenWhereTheKeysBeforeThemLanded)
{
    const ShowMarks marks = FourScenes();
    const int64_t at = 12345 * kTicksPerMs;
    // A single key yields only the request and its kind; the place of the mark is added by whoever
    // runs the keys in order.
    EXPECT_EQ(int(ViewerKey(kKeyM, at, marks).move), int(ViewerMove::Mark));
    EXPECT_FALSE(ViewerKey(kKeyM, at, marks).cut);
    EXPECT_TRUE(ViewerKey(kKeyM | kKeyShift, at, marks).cut);

    // The run goes: mark at 12.345 s, step to the next 60th, mark a cut there, Page Down to 20 s,
    // Home to 0, mark at 0. The seeks after a mark must not shift the marks already taken.
    ViewerLanding landing = ViewerKeys({kKeyM, kKeyPeriod, kKeyM | kKeyShift, kKeyPageDown, kKeyHome, kKeyM},
                                       ViewerPlace{at, false}, marks);
    // Must stop the test on a mismatch, since the lines below index three marks.
    ASSERT_EQ(landing.marked.size(), 3u);
    EXPECT_EQ(landing.marked[0].ticks, at);
    EXPECT_FALSE(landing.marked[0].cut);
    // 12.345 s is 740.7 sixtieths, so the step goes up to 741, which is 12.35 s.
    EXPECT_EQ(landing.marked[1].ticks, 741 * kFrameStepTicks) << "the 60th after 12.345 s";
    EXPECT_TRUE(landing.marked[1].cut);
    EXPECT_EQ(landing.marked[2].ticks, 0);
    EXPECT_FALSE(landing.marked[2].cut);
    EXPECT_EQ(landing.place.ticks, 0);
    // Page Down and Home keep the pause that the step set; a seek does not resume the show.
    EXPECT_TRUE(landing.place.paused) << "the step paused the show";

    // Marks alone move nothing.
    ViewerLanding still = ViewerKeys({kKeyM, kKeyM | kKeyShift}, ViewerPlace{at, false}, marks);
    EXPECT_FALSE(still.seeks);
    EXPECT_EQ(still.place.ticks, at);
    EXPECT_FALSE(still.place.paused);
    EXPECT_EQ(still.marked.size(), 2u);
}

// The mark is written with its offset in samples and the name "mark" or "<scene"; the seconds
// follow after a #. For 1352567 samples at 44100 Hz that is 30.670 s.
TEST(ViewerKeys, AMarkLineIsInSampleFramesWithItsSecondsBeside)
{
    EXPECT_EQ(MarkLine(1352567, 44100, false), "1352567smp mark  # 30.670 s");
    EXPECT_EQ(MarkLine(1352567, 44100, true), "1352567smp <scene  # 30.670 s");
    EXPECT_EQ(MarkLine(0, 48000, false), "0smp mark  # 0.000 s");
    // The largest unsigned 32-bit offset: it must neither print as negative nor overflow when
    // turned into seconds.
    EXPECT_EQ(MarkLine(4294967295u, 48000, true), "4294967295smp <scene  # 89478.485 s");
}

// The viewer as it was, one seek for every key: each key is looked at
// where the one before it landed.
ViewerLanding OneSeekPerKey(const std::vector<int>& keys, ViewerPlace place, const ShowMarks& marks)
{
    // The field seeks is written below only when a key seeks, so the result relies on it starting
    // out false.
    ViewerLanding landing;
    for (int key : keys) {
        // Looks at the key from place.ticks as the earlier keys left it. This is what makes the
        // order of the run count, for instance when Left is held at 0 and Right then goes on from
        // 0.
        ViewerStep step = ViewerKey(key, place.ticks, marks);
        if (step.move == ViewerMove::TogglePause) {
            // Flips the pause without counting as a seek, so two Spaces cancel out and leave seeks
            // false.
            place.paused = !place.paused;
        } else if (step.move == ViewerMove::Seek) {
            // Set even when the seek lands where the show already stood, such as Home at 0.
            landing.seeks = true;
            place.ticks = step.to;
            // A seek can set the pause but not clear it; in this loop only Space resumes.
            if (step.pause)
                place.paused = true;
        } else if (step.move == ViewerMove::Mark) {
            // Stores the place by value at this moment, so later keys in the run leave it alone.
            landing.marked.push_back(ViewerMark{place.ticks, step.cut});
        }
    }
    // The parameter place is a copy used as the running state, so the caller's own place is
    // untouched.
    landing.place = place;
    return landing;
}

// Checks the batched result against the table, then the one-by-one reference against the same
// table. If both fail on a row, suspect the expected values; if only the first fails, suspect
// ViewerKeys.
TEST(ViewerKeys, KeysThatArriveTogetherLandWhereEachInTurnWould)
{
    const ShowMarks marks = FourScenes();
    struct MsPlace {
        int64_t ms;
        bool paused;
    };
    // In the first row the tenth Right already passes the end, so the rest stay at 59999 and the
    // show is paused; five Left then take off 25000, giving 34999. In the row with Space, comma
    // and Shift+Right, 12000 ms is 60th number 720, the comma gives 719 and the Shift step 725,
    // which is 12083 ms after truncation.
    struct Case {
        const char* what;
        std::vector<int> keys;
        MsPlace from;
        int64_t toMs;
        bool paused;
        bool seeks;
    } cases[] = {
        {"70 Right clamp at the end, then 5 Left go back from there",
         Join({Repeat(kKeyRight, 70), Repeat(kKeyLeft, 5)}), {12345, true}, 34999, true, true},
        {"Left clamps at 0, Right goes on from 0", {kKeyLeft, kKeyLeft, kKeyRight}, {3000, false}, 5000, false, true},
        {"two Spaces: nothing moves", {kKeySpace, kKeySpace}, {12345, false}, 12345, false, false},
        {"one Space pauses where the show stands", {kKeySpace}, {12345, false}, 12345, true, false},
        {"a seek to the end pauses, Space then resumes there", {kKeyRight, kKeySpace}, {57000, false}, 59999, false,
         true},
        {"Space then Right: paused 5 s on", {kKeySpace, kKeyRight}, {12345, false}, 17345, true, true},
        {"Page Up well into a scene, then again at its start: the one before", {kKeyPageUp, kKeyPageUp},
         {25000, false}, 10000, false, true},
        {"Page Down past the last scene, then Page Up: the last scene's start, still paused",
         {kKeyPageDown, kKeyPageDown, kKeyPageUp}, {25000, false}, 30000, true, true},
        {"F1 and Escape move nothing", {kKeyF1, kKeyEscape, kKeyRight}, {5000, false}, 10000, false, true},
        {"Home after a run", {kKeyRight, kKeyRight, kKeyHome}, {45000, false}, 0, false, true},
        {"no keys", {}, {45000, true}, 45000, true, false},
        {"a step while playing pauses there", {kKeyPeriod}, {12000, false}, 12016, true, true},
        {"Space, then a step back and a Shift step on", {kKeySpace, kKeyComma, kKeyRight | kKeyShift},
         {12000, false}, 12083, true, true},
        {"a step then Space: playing from the step", {kKeyPeriod, kKeySpace}, {12000, true}, 12016, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewerPlace from{c.from.ms * kTicksPerMs, c.from.paused};
        ViewerLanding landing = ViewerKeys(c.keys, from, marks);
        // Steps land on 60ths, which the table gives to the millisecond.
        EXPECT_EQ(landing.place.ticks / kTicksPerMs, c.toMs);
        EXPECT_EQ(landing.place.paused, c.paused);
        // True if a key in the run asked for a seek, whatever its distance; a run of Spaces alone
        // must leave it false.
        EXPECT_EQ(landing.seeks, c.seeks);
        ViewerLanding each = OneSeekPerKey(c.keys, from, marks);
        EXPECT_EQ(each.place.ticks / kTicksPerMs, c.toMs) << "the table itself";
        EXPECT_EQ(each.place.paused, c.paused) << "the table itself";
    }
}

// Long runs of every key, from all over the show, on the show's own kind
// of timeline and on one whose cuts lie closer than Page Up's second.
TEST(ViewerKeys, LongRunsLandWhereOneSeekPerKeyLands)
{
    // Cuts ten seconds apart, so Page Up can meet both sides of its one-second threshold.
    const ShowMarks fourScenes = FourScenes();
    // Cuts at 400, 900 and 1500 are less than a second apart and 7300 and 7301 differ by one
    // millisecond, so repeated Page Up may have to look past a near start. With the start at 0
    // these make eight, the most that MarksOf is seen to keep above, so none is dropped. No point
    // ends the show, so the end is 24999.
    const ShowMarks crowded = MarksAt1000(
        {Point("<scene", 400), Point("<scene", 900), Point("<scene", 1500), Point("<scene", 7000), Point("<scene", 7300),
         Point("<scene", 7301), Point("<scene", 20000)},
        25000);
    // Includes keys that move nothing, such as Escape and F1, so that runs are also broken up by
    // keys to be passed over.
    const int everyKey[] = {kKeySpace,  kKeyLeft,   kKeyRight, kKeyPageUp,           kKeyPageDown,
                            kKeyHome,   kKeyEscape, kKeyF1,    0,                    kKeyComma,
                            kKeyPeriod, kKeyM,      kKeyM | kKeyShift, kKeyLeft | kKeyShift, kKeyRight | kKeyShift};
    // A fixed seed gives the same runs each time, so a failure can be repeated. The generator's
    // output is set by the C++ standard, while the library's distributions are not, and the plain
    // remainders below keep the runs the same across libraries.
    std::mt19937 random(22);
    for (const ShowMarks* marks : {&fourScenes, &crowded}) {
        // Covers single keys, both sides of 64 and runs up to 1000. With two timelines and twenty
        // rounds each, that makes 360 runs.
        for (size_t length : {1u, 2u, 3u, 63u, 64u, 65u, 200u, 999u, 1000u}) {
            for (int round = 0; round < 20; ++round) {
                std::vector<int> keys(length);
                // Some runs mostly one way, as a held key gives, some mixed.
                int bias = round % 4 == 0 ? kKeyRight : round % 4 == 1 ? kKeyLeft : 0;
                for (int& key : keys) {
                    key = everyKey[random() % (sizeof everyKey / sizeof everyKey[0])];
                    // In a biased round about three keys in four become the bias key, and the
                    // others stay as drawn. When bias is 0 no second number is drawn.
                    if (bias && random() % 4 != 0)
                        key = bias;
                }
                // Adding 1 lets the start fall on the end itself. The end in ticks plus 1 has to
                // fit in 32 bits, or the cast would wrap and starts would no longer cover the
                // whole show. Braces evaluate from left to right, so the place is drawn before the
                // pause.
                ViewerPlace from{int64_t(random() % uint32_t(marks->end * kTicksPerMs + 1)), random() % 2 == 0};
                SCOPED_TRACE("length " + std::to_string(length) + ", round " + std::to_string(round) + ", from " +
                             std::to_string(from.ticks));
                // Both calls get the same keys and the same start, and neither can change the
                // other's input.
                ViewerLanding together = ViewerKeys(keys, from, *marks);
                ViewerLanding each = OneSeekPerKey(keys, from, *marks);
                // Compared in exact ticks, unlike the millisecond table above. ASSERT ends the
                // test at the first run that differs, so one mistake does not print hundreds of
                // failures.
                ASSERT_EQ(together.place.ticks, each.place.ticks);
                ASSERT_EQ(together.place.paused, each.place.paused);
                ASSERT_EQ(together.seeks, each.seeks);
                // Has to come before the loop, which indexes both lists by the length of one.
                ASSERT_EQ(together.marked.size(), each.marked.size());
                for (size_t i = 0; i < each.marked.size(); ++i) {
                    ASSERT_EQ(together.marked[i].ticks, each.marked[i].ticks);
                    ASSERT_EQ(together.marked[i].cut, each.marked[i].cut);
                }
            }
        }
    }
}

} // namespace
