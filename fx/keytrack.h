#pragma once

#include <cstdint>
#include <memory>

#include "common/vec.h"

// One timed key. Every track in the show sets only time and color; the three
// vectors are blended alike for completeness.
struct RyKeyFrame {
    float time = 0.0f;
    Vec3 vectorA;
    Vec3 vectorB;
    Vec3 vectorC;
    Vec4 color;
};

// (b - a) * f + a, in single precision.
float Lerp(float a, float b, float f);

// A short list of keys in ascending time, evaluated as the linear blend of the
// two keys around a time. Built for a clock that only moves forward: each
// search resumes at the segment the previous one chose.
class RyKeyTrack {
public:
    RyKeyTrack();

    RyKeyTrack(const RyKeyTrack&) = delete;
    RyKeyTrack& operator=(const RyKeyTrack&) = delete;

    // Replaces the keys by count default slots and restarts the search.
    void SetKeyCount(uint32_t count);
    // Restarts the search; copies key into slot index when it exists.
    void SetKey(uint32_t index, const RyKeyFrame& key);
    // Restarts the search, for a clock that has moved back.
    void Restart() { lastIndex = 0; }
    // The blend at time, kept in current until the next call.
    const RyKeyFrame& Evaluate(float time);

    std::unique_ptr<RyKeyFrame[]> keys;
    RyKeyFrame current;
    uint32_t lastIndex;
    uint32_t keyCount;
};

// How far ahead of the clock the search looks, so that a segment is taken
// just before its key time and then starts exactly at its first key.
constexpr float kKeySearchLead = 0.0002f;
