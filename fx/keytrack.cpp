#include "fx/keytrack.h"

float Lerp(float a, float b, float f)
{
    return (b - a) * f + a;
}

namespace {

Vec3 LerpVec(const Vec3& a, const Vec3& b, float f)
{
    return Vec3(Lerp(a.x, b.x, f), Lerp(a.y, b.y, f), Lerp(a.z, b.z, f));
}

} // namespace

RyKeyTrack::RyKeyTrack() : keys(), current(), lastIndex(0), keyCount(0) {}

void RyKeyTrack::SetKeyCount(uint32_t count)
{
    keys.reset(count ? new RyKeyFrame[count] : nullptr);
    keyCount = count;
    lastIndex = 0;
}

void RyKeyTrack::SetKey(uint32_t index, const RyKeyFrame& key)
{
    lastIndex = 0;
    if (index < keyCount)
        keys[index] = key;
}

const RyKeyFrame& RyKeyTrack::Evaluate(float time)
{
    // No caller builds a track this short; answering with the one key (or
    // with zeros) keeps the segment lookup below from reading past the array.
    if (keyCount < 2) {
        if (keyCount == 0) {
            current = RyKeyFrame();
        } else {
            current = keys[0];
            current.time = time - keys[0].time;
        }
        return current;
    }

    float probe = time + kKeySearchLead;
    for (uint32_t i = lastIndex; i + 1 < keyCount; ++i) {
        if (probe >= keys[i].time && keys[i + 1].time > probe) {
            lastIndex = i;
            break;
        }
    }

    const RyKeyFrame& a = keys[lastIndex];
    const RyKeyFrame& b = keys[lastIndex + 1];
    current.time = time - a.time;
    float f = (time - a.time) / (b.time - a.time);
    if (f < 0.0f)
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    current.color = Vec4(Lerp(a.color.r, b.color.r, f), Lerp(a.color.g, b.color.g, f),
                         Lerp(a.color.b, b.color.b, f), Lerp(a.color.a, b.color.a, f));
    current.vectorA = LerpVec(a.vectorA, b.vectorA, f);
    current.vectorB = LerpVec(a.vectorB, b.vectorB, f);
    current.vectorC = LerpVec(a.vectorC, b.vectorC, f);
    return current;
}
