#pragma once

#include <cstdint>

#include "core/log.h"
#include "core/show_clock.h"
#include "shell/startup.h"
#include "timeline/demo.h"

class RyGlowPass;
class RyLayerDrawer;

// The music's part in a catch-up, which live play and the export play
// differently. Live, the music is not playing yet: the steps are the start
// of the show and each sync point's own time, as a run fast enough to
// handle every point when it fires, and the points come from the
// timeline's own list. The export's steps are its frames, whose music the
// frame stepper decodes and whose points it reports.
class CatchUpMusic {
public:
    virtual ~CatchUpMusic() {}
    // The next step before start, in order from time 0; false when none is
    // left.
    virtual bool NextStep(StepTime start, StepTime* step) = 0;
    // Every sync point whose offset time t has reached is reported.
    virtual void Reach(StepTime t) = 0;
    // The show goes on from time t.
    virtual void GoOnFrom(StepTime t) = 0;
};

// The steps of a show whose music is not playing: the show's first frame,
// then each sync point's own time, the points taken from the timeline's
// list and reported to the controller as the music would report them. The
// music itself stays where it is; live play moves it in GoOnFrom.
class TimelineCatchUp : public CatchUpMusic {
public:
    // rate: the music's sample rate, which the offsets count in.
    TimelineCatchUp(RyDemo* demo, int rate);
    bool NextStep(StepTime start, StepTime* step) override;
    void Reach(StepTime t) override;
    void GoOnFrom(StepTime) override {}

protected:
    uint64_t SampleAt(StepTime t) const;

    RyDemo* demo;
    int rate;

private:
    bool begun = false;
    uint32_t next = 0; // the first point not yet reported
};

// Runs the show on the surface the front end has opened: start-up, catching
// up to a show time, one frame, the end. Time is read only through the
// clock it is given; it is the controller's host, which tells it of the
// show's own end. Live play and the export are front ends around it that
// differ in their clock, their presentation and their music.
class ShowRunner : private RyDemoHost {
public:
    ShowRunner(RyDemo* demo, RyGlowPass* glow, RyLayerDrawer* layers, ShowClock* clock);
    ~ShowRunner() override;

    ShowRunner(const ShowRunner&) = delete;
    ShowRunner& operator=(const ShowRunner&) = delete;

    // GL, the global GL state, then the show's data, on the surface opened
    // (shell/show_surface.h), whose image library is ready. False when the
    // GL lacks what the show needs (reported as report says). A loading
    // failure ends the process through Fatal, with its reason.
    bool Start(ExtensionReport report);

    // Moves the timeline to start, undrawn, as a full run leaves it: every
    // sync point before start handled at the step that reaches it, the
    // current scene's frames since it started replayed at pace frames per
    // second, then the points at start handled, and the start logged with
    // the scene they start. False when the show ended on the way (logged).
    bool CatchUp(StepTime start, int pace, CatchUpMusic* music);

    // Moves the show to start from wherever it stands, later or earlier:
    // the timeline starts over from Load's state and catches up as above
    // (logged as a seek). Only while the music does not play.
    bool SeekTo(StepTime start, int pace, CatchUpMusic* music);

    // Reads the sync file again; on success the old timeline is gone and a
    // SeekTo must follow. A file that cannot be read changes nothing and
    // its failure is returned.
    LoadFailure ReloadTimeline();

    // One frame at the clock's time. False once the show has ended; that
    // frame draws nothing.
    bool Frame();

    // True once the show has ended by itself (a "finish" or "endproduct" point).
    bool Ended() const { return ended; }

private:
    // The front end's clock, or a time the catch-up stands at.
    class StandingClock : public ShowClock {
    public:
        double Now() override { return standing ? at : inner->Now(); }
        ShowClock* inner = nullptr;
        bool standing = false;
        double at = 0.0;
    };

    // The controller's host: the clock's time, and the show's own end.
    double Now() override { return clock.Now(); }
    void EndShow() override { ended = true; }
    // One undrawn step of the timeline at time t; false when the show ended.
    bool Step(StepTime t, CatchUpMusic* music);
    // CatchUp, its log lines beginning with what.
    bool CatchUpTo(StepTime start, int pace, CatchUpMusic* music, const char* what);

    RyDemo* demo;
    RyGlowPass* glow;
    RyLayerDrawer* layers;
    StandingClock clock;
    bool ended;
};
