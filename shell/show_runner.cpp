#include "shell/show_runner.h"

#include <GL/glew.h>

#include <cstdio>
#include <string>

#include "common/printable.h"
#include "core/gl_check.h"
#include "core/log.h"
#include "postfx/glow_pass.h"
#include "shell/drawing_paths.h"
#include "timeline/demo.h"

ShowRunner::ShowRunner(RyDemo* demo_, RyGlowPass* glow_, RyLayerDrawer* layers_, ShowClock* clock_)
    : demo(demo_), glow(glow_), layers(layers_), ended(false)
{
    clock.inner = clock_;
    demo->SetHost(this);
}

ShowRunner::~ShowRunner()
{
    demo->SetHost(nullptr);
}

bool ShowRunner::Start(ExtensionReport report)
{
    LoadFailure failure;
    if (!StartGl(report, &failure)) {
        if (failure.Failed())
            Fatal(failure);
        return false;
    }
    SetGlobalGlState();
    CHECK_GL_STEP("GL set-up");
    // The log's first line; a folder where it cannot be written is said
    // once, and the show goes on without a log.
    std::string why;
    if (!LogChecked("Data folder: " + Printable(demo->DataFolder()) + "\n", &why))
        fprintf(stderr, "vorlix: %s cannot be written here (%s); the show goes on without a log\n", kLogFileName,
                why.c_str());
    failure = demo->Load(DataFile(demo->DataFolder(), kSyncFileName).c_str());
    if (failure.Failed())
        Fatal(failure);
    if (glow && layers)
        Log("Drawing paths: %s\n", DrawingPathsText(*glow, *layers, *demo).c_str());
    return true;
}

bool ShowRunner::Step(StepTime t, CatchUpMusic* music)
{
    clock.at = t.Seconds();
    music->Reach(t);
    if (!demo->Advance())
        ended = true;
    return !ended;
}

bool ShowRunner::CatchUp(StepTime start, int pace, CatchUpMusic* music)
{
    return CatchUpTo(start, pace, music, "Start at");
}

bool ShowRunner::SeekTo(StepTime start, int pace, CatchUpMusic* music)
{
    demo->Rewind();
    ended = false;
    // The clear colour start-up leaves: the first scene's Start turns it white.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    return CatchUpTo(start, pace, music, "Seek to");
}

LoadFailure ShowRunner::ReloadTimeline()
{
    return demo->ReloadSync(DataFile(demo->DataFolder(), kSyncFileName).c_str());
}

bool ShowRunner::CatchUpTo(StepTime start, int pace, CatchUpMusic* music, const char* what)
{
    clock.standing = true;
    StepTime sceneSince{0, 1}; // when the current scene started
    StepTime step;
    while (!ended && music->NextStep(start, &step)) {
        int scene = demo->SceneIndex();
        if (Step(step, music) && demo->SceneIndex() != scene)
            sceneSince = step;
    }
    // The current scene's frames before the start, undrawn, so that its
    // fades and its model stand where a full run leaves them. Frame n is at
    // sceneSince + n / pace, compared with the start in whole numbers.
    const int64_t den = int64_t(sceneSince.perSecond) * pace;
    for (int64_t n = 0; !ended; ++n) {
        int64_t num = sceneSince.count * pace + n * sceneSince.perSecond;
        if (num * start.perSecond >= start.count * den)
            break;
        demo->ReplayFrame(float(double(num) / double(den)));
    }
    // Points exactly at the start belong to the first frame: handled here,
    // so the start is logged with the scene they start.
    if (!ended)
        Step(start, music);
    clock.standing = false;
    if (ended) {
        Log("%s %.3f s: the show has ended before it\n", what, start.Seconds());
        return false;
    }
    music->GoOnFrom(start);
    // The glow pass builds its composite on its first call and shows only
    // black then: made here, so the first frame looks like any other.
    if (glow) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glow->Composite();
        glPopAttrib();
        CHECK_GL_STEP("glow composite, recorded");
    }
    Log("%s %.3f s: scene %d, %d sync points in it, its start time %.3f s\n", what, start.Seconds(),
        demo->SceneIndex(), demo->SyncsInScene(), demo->SceneStartTime());
    return true;
}

bool ShowRunner::Frame()
{
    if (ended)
        return false;
    // The demo clears the window and turns on the depth test itself: a
    // clear here too cost a full-window pass for nothing.
    demo->Frame();
    return !ended;
}

TimelineCatchUp::TimelineCatchUp(RyDemo* demo_, int rate_) : demo(demo_), rate(rate_) {}

uint64_t TimelineCatchUp::SampleAt(StepTime t) const
{
    return t.SampleAt(rate);
}

bool TimelineCatchUp::NextStep(StepTime start, StepTime* step)
{
    if (!begun) {
        begun = true;
        *step = StepTime{0, 1}; // the show's first frame
        return start.count > 0;
    }
    if (next >= demo->SyncCount() || demo->Point(next).offset >= SampleAt(start))
        return false;
    *step = StepTime{int64_t(demo->Point(next).offset), rate};
    return true;
}

void TimelineCatchUp::Reach(StepTime t)
{
    uint64_t reached = SampleAt(t);
    for (; next < demo->SyncCount() && demo->Point(next).offset <= reached; ++next)
        demo->ReportSync(demo->Point(next).name);
}
