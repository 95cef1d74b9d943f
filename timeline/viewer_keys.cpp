#include "timeline/viewer_keys.h"

#include <algorithm>

#include "core/window.h"
#include "timeline/show_rules.h"

ShowMarks MarksOf(const SyncPoint* points, uint32_t count, int rate, int64_t musicMs)
{
    ShowMarks marks;
    marks.sceneStarts.push_back(0);
    marks.sceneStartOffsets.push_back(0);
    marks.end = std::max<int64_t>(0, musicMs - 1);
    if (rate <= 0)
        return marks;
    for (uint32_t i = 0; i < count; ++i) {
        // The first millisecond whose sample has reached the point.
        int64_t at = (int64_t(points[i].offset) * 1000 + rate - 1) / rate;
        if (EndsShow(points[i].name)) {
            marks.end = std::max<int64_t>(0, std::min(marks.end, at - 1));
            marks.endOffset = int64_t(points[i].offset);
            break;
        }
        // Cuts past the last scene move nothing.
        if (IsSceneCut(points[i].name) && int(marks.sceneStarts.size()) < kSceneCount) {
            marks.sceneStarts.push_back(at);
            marks.sceneStartOffsets.push_back(points[i].offset);
        }
    }
    // A cut at or past the end is never shown.
    while (marks.sceneStarts.size() > 1 && marks.sceneStarts.back() > marks.end) {
        marks.sceneStarts.pop_back();
        marks.sceneStartOffsets.pop_back();
    }
    return marks;
}

namespace {

ViewerStep SeekTo(int64_t ms, const ShowMarks& marks)
{
    ViewerStep step;
    step.move = ViewerMove::Seek;
    if (ms >= marks.end) {
        step.toMs = marks.end;
        step.pause = true;
    } else {
        step.toMs = std::max<int64_t>(0, ms);
    }
    return step;
}

} // namespace

ViewerStep ViewerKey(int key, int64_t nowMs, const ShowMarks& marks)
{
    const std::vector<int64_t>& starts = marks.sceneStarts;
    // The start of the scene playing at nowMs.
    auto current = std::upper_bound(starts.begin(), starts.end(), nowMs);
    int64_t sceneStart = current == starts.begin() ? 0 : *(current - 1);
    switch (key) {
    case kKeySpace: {
        ViewerStep step;
        step.move = ViewerMove::TogglePause;
        return step;
    }
    case kKeyLeft:
        return SeekTo(nowMs - kSeekStepMs, marks);
    case kKeyRight:
        return SeekTo(nowMs + kSeekStepMs, marks);
    case kKeyHome:
        return SeekTo(0, marks);
    case kKeyPageDown:
        return SeekTo(current == starts.end() ? marks.end : *current, marks);
    case kKeyPageUp:
        // Well into a scene, back to its start; near it, to the one before.
        if (nowMs - sceneStart > kSceneRestartMs)
            return SeekTo(sceneStart, marks);
        return SeekTo(current - starts.begin() >= 2 ? *(current - 2) : 0, marks);
    default:
        return ViewerStep();
    }
}

ViewerLanding ViewerKeys(const std::vector<int>& keys, ViewerPlace from, const ShowMarks& marks)
{
    ViewerLanding landing;
    landing.place = from;
    for (int key : keys) {
        ViewerStep step = ViewerKey(key, landing.place.ms, marks);
        if (step.move == ViewerMove::TogglePause) {
            landing.place.paused = !landing.place.paused;
        } else if (step.move == ViewerMove::Seek) {
            landing.place.ms = step.toMs;
            landing.place.paused = landing.place.paused || step.pause;
            landing.seeks = true;
        }
    }
    return landing;
}
