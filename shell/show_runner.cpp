#include "shell/show_runner.h"

#include <GL/glew.h>

#include "core/log.h"
#include "postfx/glow_pass.h"
#include "timeline/demo.h"

namespace {
// The ended flag of the runner in use: the controller's host has no user
// data.
bool* activeEnded = nullptr;
} // namespace

ShowRunner::ShowRunner(RyDemo* demo_, RyGlowPass* glow_, ShowClock* clock_)
    : demo(demo_), glow(glow_), ended(false), startLogDue(false), startAt(0.0)
{
    clock.inner = clock_;
    activeEnded = &ended;
    SetShowClock(&clock);
    demo->SetHost(RyDemoHost{ShowClockNow, EndActive});
}

ShowRunner::~ShowRunner()
{
    demo->SetHost(RyDemo::DefaultHost());
    SetShowClock(nullptr);
    if (activeEnded == &ended)
        activeEnded = nullptr;
}

void ShowRunner::EndActive()
{
    if (activeEnded)
        *activeEnded = true;
}

bool ShowRunner::Start(ExtensionReport report)
{
    if (!StartGl(report))
        return false;
    StartImages();
    SetGlobalGlState();
    LoadFailure failure = demo->Load(kSyncFile);
    if (failure.Failed())
        Fatal(failure);
    return true;
}

bool ShowRunner::CatchUp(StepTime start, int pace, CatchUpMusic* music)
{
    // Steps 0 .. first-1 lie before the start; the start is the next one.
    const int64_t first = (start.count * pace + start.perSecond - 1) / start.perSecond;
    int64_t sceneSince = 0; // the step at which the current scene started
    clock.standing = true;
    for (int64_t k = 0; k < first && !ended; ++k) {
        StepTime t{k, pace};
        clock.at = t.Seconds();
        music->Reach(t);
        int scene = demo->SceneIndex();
        if (!demo->Advance())
            ended = true;
        else if (demo->SceneIndex() != scene)
            sceneSince = k;
    }
    // The current scene's frames before the start, undrawn, so that its
    // fades and its model stand where a full run leaves them.
    for (int64_t j = sceneSince; j < first && !ended; ++j)
        demo->ReplayFrame(float(double(j) / pace));
    clock.standing = false;
    if (ended) {
        Log("Start at %.3f s: the show has ended before it\n", start.Seconds());
        return false;
    }
    music->Reach(start);
    music->GoOnFrom(start);
    // The glow pass builds its composite on its first call and shows only
    // black then: made here, so the first frame looks like any other.
    if (glow) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glow->Composite();
        glPopAttrib();
    }
    startLogDue = true;
    startAt = start.Seconds();
    return true;
}

bool ShowRunner::Frame()
{
    if (ended)
        return false;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    demo->Frame();
    if (startLogDue) {
        startLogDue = false;
        LogStart();
    }
    return !ended;
}

void ShowRunner::LogStart()
{
    if (ended) {
        Log("Start at %.3f s: the show has ended before it\n", startAt);
        return;
    }
    Log("Start at %.3f s: scene %d, %d sync points in it, its start time %.3f s\n", startAt, demo->SceneIndex(),
        demo->SyncsInScene(), double(demo->CurrentScene().startTime));
}
