// A mark's line, compiled as a maker compiles a timeline, lands on the 60th
// it was taken at, and the viewer's steps fire it there: the catch-up that
// takes the show to that 60th reports the point, the one to the 60th before
// does not. No window and no music: the controller reads the compiled
// points, and the catch-up reports them from the timeline's list as a seek
// does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/window.h"
#include "shell/show_runner.h"
#include "support/test_support.h"
#include "timeline/demo.h"
#include "timeline/viewer_keys.h"
#include "tools/sync_timeline.h"

namespace {

// How many of the controller's points a seek to t reports on its way, from
// the timeline's start.
int ReportedBy(RyDemo* demo, int rate, StepTime t)
{
    demo->Rewind();
    TimelineCatchUp catchUp(demo, rate);
    StepTime step;
    while (catchUp.NextStep(t, &step))
        catchUp.Reach(step);
    catchUp.Reach(t);
    return demo->FiredSync() + 1;
}

TEST(ViewerMarks, MarksCompiledBackLandOnTheirFrames)
{
    // 60ths across a show and past a day: the first, either side of a
    // second and of the show's first cut, the last before its finish, and
    // far ones whose samples are large.
    const int64_t frames[] = {0, 1, 59, 60, 641, 642, 1840, 8831, 60 * 3600 + 7, 60 * 86400 - 1};
    const size_t count = sizeof frames / sizeof frames[0];
    CScene* noScenes[kSceneCount] = {};
    // Rates at which a 60th is a whole number of samples and at which it
    // is not (22050 / 60 = 367.5).
    for (int rate : {44100, 48000, 22050, 11025}) {
        SCOPED_TRACE("at " + std::to_string(rate) + " Hz");
        // One line a frame, plain marks and cuts in turn (five cuts, within
        // the seven a timeline may hold).
        std::string timeline;
        for (size_t i = 0; i < count; ++i)
            timeline += MarkLine(TicksTime(frames[i] * kFrameStepTicks).SampleAt(rate), rate, i % 2 == 1) + "\n";
        std::vector<SyncPoint> points;
        std::string error;
        ASSERT_TRUE(ParseTimeline(timeline, "marks.timeline", &points, &error, uint32_t(rate))) << error;
        ASSERT_EQ(points.size(), count) << timeline;
        WriteBytes("marks.rys", EncodeSyncFile(points));
        RyDemo demo(nullptr, nullptr, noScenes);
        ASSERT_FALSE(demo.ReloadSync("marks.rys").Failed());
        const ShowMarks marks = MarksOf(points.data(), uint32_t(points.size()), rate, int64_t(86401) * 1000);

        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE("frame " + std::to_string(frames[i]));
            const int64_t at = frames[i] * kFrameStepTicks;
            EXPECT_EQ(points[i].offset, TicksTime(at).SampleAt(rate));
            EXPECT_EQ(ReportedBy(&demo, rate, TicksTime(at)), int(i + 1)) << "the point fires on its frame";
            if (frames[i] == 0)
                continue;
            // A step back unfires it, a step on fires it again.
            ViewerStep back = ViewerKey(kKeyComma, at, marks);
            EXPECT_EQ(back.to, at - kFrameStepTicks);
            EXPECT_EQ(ReportedBy(&demo, rate, TicksTime(back.to)), int(i)) << "not on the frame before";
            ViewerStep on = ViewerKey(kKeyPeriod, back.to, marks);
            EXPECT_EQ(on.to, at);
            EXPECT_EQ(ReportedBy(&demo, rate, TicksTime(on.to)), int(i + 1));
        }
    }
}

} // namespace
