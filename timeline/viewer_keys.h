#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/show_clock.h"
#include "timeline/sync_file.h"

// Where the viewer's keys take the show, worked out from the timeline alone.

// The times a viewer jumps between, in whole milliseconds of show time, the
// music's seek unit.
struct ShowMarks {
    // 0, then each cut that moves the show to its next scene, rounded up to
    // the millisecond so that a jump there has reached the cut.
    std::vector<int64_t> sceneStarts;
    // The last millisecond before the show ends by itself ("finish",
    // "endproduct" or the end of the music).
    int64_t end = 0;
    // The same cuts exactly, as the music's sample offsets (0 first), and
    // the point that ends the show by itself (-1 when only the music's end
    // does): what frame-exact playing counts from.
    std::vector<uint64_t> sceneStartOffsets;
    int64_t endOffset = -1;
};

// musicMs: the music's length; rate: its sample rate.
ShowMarks MarksOf(const SyncPoint* points, uint32_t count, int rate, int64_t musicMs);

// The viewer's show time counts ticks: 3000 a second, so that a millisecond
// (where the music seeks and the marks above lie) and a 60th of a second (a
// frame step) are both whole.
constexpr int64_t kTicksPerSecond = 3000;
constexpr int64_t kTicksPerMs = kTicksPerSecond / 1000;
// A frame step (`,` and `.`), and a Shift step (Shift+Left, Shift+Right).
constexpr int64_t kFrameStepTicks = kTicksPerSecond / 60;
constexpr int64_t kShiftStepTicks = kTicksPerSecond / 10;

// Ticks as the exact time the show seeks to.
inline StepTime TicksTime(int64_t ticks) { return StepTime{ticks, int(kTicksPerSecond)}; }

enum class ViewerMove {
    None,
    TogglePause,
    Seek,
    Mark, // the time as a timeline line: a plain point (M) or a cut (Shift+M)
};

struct ViewerStep {
    ViewerMove move = ViewerMove::None;
    int64_t to = 0;     // ticks
    bool pause = false; // the show stands where it lands: a step, or a seek to the end
    bool cut = false;   // a mark that is a scene cut
};

// How far Left and Right move, and how far into a scene Page Up first goes
// back to that scene's own start.
constexpr int64_t kSeekStepMs = 5000;
constexpr int64_t kSceneRestartMs = 1000;

// What key (core/window.h's codes, kKeyShift added when Shift was held) does
// at show time now (ticks). The steps (`,` `.` and Shift with Left or Right)
// land on 60ths of a second: `,` and `.` on the one before or after now,
// Shift 0.1 s from the 60th at or beyond now; they pause the show. Shift
// with any other key is that key.
ViewerStep ViewerKey(int key, int64_t now, const ShowMarks& marks);

// Where the viewer stands: show time (ticks) and whether the show is paused.
struct ViewerPlace {
    int64_t ticks = 0;
    bool paused = false;
};

// A mark asked for at a place in a run of keys.
struct ViewerMark {
    int64_t ticks = 0;
    bool cut = false;
};

// Where a run of keys that arrived together takes the viewer from `from`:
// each key's ViewerKey at the time the keys before it reached (Space
// toggling the pause, a seek to the end or a step pausing there), worked out
// without moving the show, so that the show then seeks once. The marks are
// taken where the keys before them reached, in the order pressed.
struct ViewerLanding {
    ViewerPlace place;
    bool seeks = false; // some key of the run moved the show's time
    std::vector<ViewerMark> marked;
};

ViewerLanding ViewerKeys(const std::vector<int>& keys, ViewerPlace from, const ShowMarks& marks);

// The name of a plain mark's point; a cut's is kSceneCutMark.
constexpr const char kMarkName[] = "mark";

// A mark at sample frame `sample` of music at rate as a ready timeline line:
// "1352567smp mark  # 30.670 s", or "... <scene  # ..." for a cut. Written in
// sample frames, which a compile takes as they are, so the point lands on
// that very sample (seconds are rounded to the nearest sample there, and
// the show maps a time to a sample by rounding down).
std::string MarkLine(uint64_t sample, int rate, bool cut);
