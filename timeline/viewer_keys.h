#pragma once

#include <cstdint>
#include <vector>

#include "timeline/sync_file.h"

// Where the viewer's keys take the show, worked out from the timeline alone.
// Times are whole milliseconds of show time, the music's seek unit.

// The times a viewer jumps between.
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

enum class ViewerMove {
    None,
    TogglePause,
    Seek,
};

struct ViewerStep {
    ViewerMove move = ViewerMove::None;
    int64_t toMs = 0;
    bool pause = false; // the seek lands at the end: the show stands there
};

// How far Left and Right move, and how far into a scene Page Up first goes
// back to that scene's own start.
constexpr int64_t kSeekStepMs = 5000;
constexpr int64_t kSceneRestartMs = 1000;

// What key (core/window.h's codes) does at show time nowMs.
ViewerStep ViewerKey(int key, int64_t nowMs, const ShowMarks& marks);

// Where the viewer stands: show time and whether the show is paused.
struct ViewerPlace {
    int64_t ms = 0;
    bool paused = false;
};

// Where a run of keys that arrived together takes the viewer from `from`:
// each key's ViewerKey at the time the keys before it reached (Space
// toggling the pause, a seek to the end pausing there), worked out without
// moving the show, so that the show then seeks once.
struct ViewerLanding {
    ViewerPlace place;
    bool seeks = false; // some key of the run moved the show's time
};

ViewerLanding ViewerKeys(const std::vector<int>& keys, ViewerPlace from, const ShowMarks& marks);
