#include "timeline/viewer_keys.h"

#include <algorithm>
#include <cstdio>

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

ViewerStep SeekTo(int64_t ticks, const ShowMarks& marks, bool pause = false)
{
    ViewerStep step;
    step.move = ViewerMove::Seek;
    step.pause = pause;
    const int64_t end = marks.end * kTicksPerMs;
    if (ticks >= end) {
        step.to = end;
        step.pause = true;
    } else {
        step.to = std::max<int64_t>(0, ticks);
    }
    return step;
}

// The 60ths at or before, and at or after, a time (ticks, not negative).
int64_t SixtiethAtOrBefore(int64_t ticks) { return ticks / kFrameStepTicks * kFrameStepTicks; }
int64_t SixtiethAtOrAfter(int64_t ticks) { return SixtiethAtOrBefore(ticks + kFrameStepTicks - 1); }

} // namespace

ViewerStep ViewerKey(int key, int64_t now, const ShowMarks& marks)
{
    const bool shift = (key & kKeyShift) != 0;
    key &= ~kKeyShift;
    const int64_t nowMs = now / kTicksPerMs;
    const std::vector<int64_t>& starts = marks.sceneStarts;
    // The start of the scene playing at now.
    auto current = std::upper_bound(starts.begin(), starts.end(), nowMs);
    int64_t sceneStart = current == starts.begin() ? 0 : *(current - 1);
    if (shift && key == kKeyLeft)
        return SeekTo(SixtiethAtOrBefore(now) - kShiftStepTicks, marks, true);
    if (shift && key == kKeyRight)
        return SeekTo(SixtiethAtOrAfter(now) + kShiftStepTicks, marks, true);
    switch (key) {
    case kKeySpace: {
        ViewerStep step;
        step.move = ViewerMove::TogglePause;
        return step;
    }
    case kKeyM: {
        ViewerStep step;
        step.move = ViewerMove::Mark;
        step.cut = shift;
        return step;
    }
    case kKeyComma:
        return SeekTo(now > 0 ? SixtiethAtOrBefore(now - 1) : 0, marks, true);
    case kKeyPeriod:
        return SeekTo(SixtiethAtOrBefore(now) + kFrameStepTicks, marks, true);
    case kKeyLeft:
        return SeekTo(now - kSeekStepMs * kTicksPerMs, marks);
    case kKeyRight:
        return SeekTo(now + kSeekStepMs * kTicksPerMs, marks);
    case kKeyHome:
        return SeekTo(0, marks);
    case kKeyPageDown:
        return SeekTo((current == starts.end() ? marks.end : *current) * kTicksPerMs, marks);
    case kKeyPageUp:
        // Well into a scene, back to its start; near it, to the one before.
        if (nowMs - sceneStart > kSceneRestartMs)
            return SeekTo(sceneStart * kTicksPerMs, marks);
        return SeekTo((current - starts.begin() >= 2 ? *(current - 2) : 0) * kTicksPerMs, marks);
    default:
        return ViewerStep();
    }
}

ViewerLanding ViewerKeys(const std::vector<int>& keys, ViewerPlace from, const ShowMarks& marks)
{
    ViewerLanding landing;
    landing.place = from;
    for (int key : keys) {
        ViewerStep step = ViewerKey(key, landing.place.ticks, marks);
        if (step.move == ViewerMove::TogglePause) {
            landing.place.paused = !landing.place.paused;
        } else if (step.move == ViewerMove::Seek) {
            landing.place.ticks = step.to;
            landing.place.paused = landing.place.paused || step.pause;
            landing.seeks = true;
        } else if (step.move == ViewerMove::Mark) {
            landing.marked.push_back(ViewerMark{landing.place.ticks, step.cut});
        }
    }
    return landing;
}

std::string MarkLine(uint64_t sample, int rate, bool cut)
{
    char line[96];
    snprintf(line, sizeof line, "%llu%s %s  # %.3f s", static_cast<unsigned long long>(sample), kSampleUnit,
             cut ? kSceneCutMark : kMarkName, rate > 0 ? double(sample) / rate : 0.0);
    return line;
}
