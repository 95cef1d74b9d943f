/*
 * Loads small key tracks, evaluates them at chosen times, and checks both the blended frame and
 * the search position left behind. Fill turns a list of time and value pairs into keys, Evaluate
 * blends between the two keys around the search position, and ExpectGrey compares the colour with
 * one number. The position in lastIndex survives from one evaluation to the next and moves forward
 * only, so the order of calls on a track matters. Storing a key or setting the key count puts it
 * back to 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/keytrack.h"

namespace {

struct Key {
    float time;
    float value; // all four colour components
};

struct Probe {
    float time;
    float value;         // expected colour, every component
    uint32_t lastIndex;  // expected search position afterwards
};

void Fill(RyKeyTrack& track, const std::vector<Key>& keys)
{
    // The count has to be set first: SetKey ignores an index at or beyond it, and setting it later
    // would discard the keys already stored.
    track.SetKeyCount(uint32_t(keys.size()));
    RyKeyFrame scratch;
    for (uint32_t i = 0; i < keys.size(); ++i) {
        scratch.time = keys[i].time;
        scratch.color = Vec4(keys[i].value, keys[i].value, keys[i].value, keys[i].value);
        track.SetKey(i, scratch);
    }
}

// EXPECT_NEAR accepts a difference equal to the tolerance, so a tolerance of 0 demands the exact
// value.
void ExpectGrey(const Vec4& c, float v, float tolerance, const char* where)
{
    EXPECT_NEAR(c.r, v, tolerance) << where;
    EXPECT_NEAR(c.g, v, tolerance) << where;
    EXPECT_NEAR(c.b, v, tolerance) << where;
    EXPECT_NEAR(c.a, v, tolerance) << where;
}

const std::vector<Key> kFade = {{1.0f, 1.0f}, {3.0f, 0.0f}};
const std::vector<Key> kFlash = {{0.0f, 1.0f}, {0.2f, 0.0f}, {19.015f, 0.0f}, {19.214998f, 1.0f}};
const std::vector<Key> kSteps = {{0.0f, 1.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}, {3.0f, 0.0f}};

struct Case {
    const char* name;
    std::vector<Key> keys;
    std::vector<Probe> probes; // evaluated in order on one track
};

// Each row is one track and a sequence of evaluations on it, since the
// forward-only search makes a result depend on the calls before it.
const std::vector<Case> kCases = {
    {"before, inside and after two keys", kFade,
     {{0.0f, 1.0f, 0}, {2.0f, 0.5f, 0}, {3.0f, 0.0f, 0}, {7.0f, 0.0f, 0}}},
    {"backwards time keeps the segment at factor 0", kFade, {{5.0f, 0.0f, 0}, {1.0f, 1.0f, 0}}},
    {"backwards time does not return to an earlier segment", kSteps,
     {{2.5f, 0.5f, 2}, {0.5f, 1.0f, 2}}},
    {"a jump past the end keeps the earlier segment", kFlash,
     {{10.0f, 0.0f, 1}, {25.0f, 0.0f, 1}}},
    {"the lead takes the next segment just before its key", {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 0.0f}},
     {{0.99985f, 1.0f, 1}}},
    {"flash track half-way points", kFlash,
     {{0.1f, 0.5f, 0}, {0.2f, 0.0f, 1}, {19.015f, 0.0f, 2}, {19.115f, 0.5f, 2}, {25.0f, 1.0f, 2}}},
};

TEST(KeyTrack, TableOfEvaluations)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RyKeyTrack track;
        Fill(track, c.keys);
        // The probes share one track, so each starts from the position the last one left. On
        // kSteps, t=2.5 moves to segment 2 and gives 0.5; going back to t=0.5 stays there, the
        // factor is held at 0, and key 2's value of 1 comes out.
        for (const Probe& p : c.probes) {
            const RyKeyFrame& k = track.Evaluate(p.time);
            std::string where = "t=" + std::to_string(p.time);
            ExpectGrey(k.color, p.value, 1e-5f, where.c_str());
            EXPECT_EQ(track.lastIndex, p.lastIndex) << where;
            // The result is a reference to the track's own frame, so a caller that needs it after
            // the next evaluation has to copy it.
            EXPECT_EQ(&k, &track.current);
        }
    }
}

TEST(KeyTrack, LeadGivesExactlyTheNextKey)
{
    // Not just close: the switch must not show as a step.
    RyKeyTrack track;
    Fill(track, {{0.0f, 0.0f}, {1.0f, 0.25f}, {2.0f, 0.75f}});
    // A plain blend would give 0.25 * 0.99985, about 0.24996, hence the exact comparison.
    EXPECT_EQ(track.Evaluate(0.99985f).color.r, 0.25f);
}

TEST(KeyTrack, FlashTrackEveryFrame)
{
    RyKeyTrack track;
    Fill(track, kFlash);
    const float end = 19.214998f;
    // The expected curve is worked out here from the time alone, so a search that lags behind or
    // skips a segment shows up at the frame where it happens.
    for (int frame = 0; frame <= 25 * 60; ++frame) {
        float t = float(frame) / 60.0f;
        float expected;
        if (t < 0.2f)
            expected = 1.0f - t / 0.2f;
        else if (t <= 19.015f)
            expected = 0.0f;
        else if (t < end)
            expected = (t - 19.015f) / (end - 19.015f);
        else
            expected = 1.0f;
        std::string where = "frame " + std::to_string(frame);
        ExpectGrey(track.Evaluate(t).color, expected, 1e-4f, where.c_str());
        if (frame == 6) // 0.1 s
            ExpectGrey(track.current.color, 0.5f, 1e-5f, "t=0.1");
        // Between two keys of value 0 the blend must be exactly 0, with no rounding residue.
        if (t >= 0.2f && t <= 19.015f) {
            ASSERT_EQ(track.current.color.r, 0.0f) << where;
        }
        // 19.115 s lies between frame 1146 (19.1 s) and frame 1147 (about 19.117 s), so this extra
        // evaluation still keeps time moving forward.
        if (frame == 1146) // 19.1 s; then the half-way point between the last keys
            ExpectGrey(track.Evaluate(19.115f).color, 0.5f, 1e-4f, "t=19.115");
    }
    ExpectGrey(track.Evaluate(25.0f).color, 1.0f, 0.0f, "t=25");
}

// The blend factor is clamped to the segment but the returned time is not: with the start at 3,
// t=10 gives 7 although the last key is at 5, and t=1 gives -2.
TEST(KeyTrack, ResultTimeIsSinceTheSegmentStart)
{
    RyKeyTrack track;
    Fill(track, {{3.0f, 0.0f}, {5.0f, 1.0f}});
    EXPECT_EQ(track.Evaluate(10.0f).time, 7.0f);
    EXPECT_EQ(track.Evaluate(1.0f).time, -2.0f);
}

TEST(KeyTrack, AllVectorsBlendAlike)
{
    RyKeyTrack track;
    track.SetKeyCount(2);
    RyKeyFrame k;
    k.time = 0.0f;
    // This key keeps a new frame's vectors and colour, which must be zero for the halves expected
    // below.
    track.SetKey(0, k);
    k.time = 2.0f;
    k.vectorA = Vec3(2, 4, 6);
    k.vectorB = Vec3(-2, 0, 8);
    k.vectorC = Vec3(1, 1, 1);
    k.color = Vec4(1, 0.5f, 0.25f, 2);
    track.SetKey(1, k);
    const RyKeyFrame& r = track.Evaluate(1.0f);
    EXPECT_EQ(r.vectorA.x, 1.0f);
    EXPECT_EQ(r.vectorA.y, 2.0f);
    EXPECT_EQ(r.vectorA.z, 3.0f);
    EXPECT_EQ(r.vectorB.x, -1.0f);
    EXPECT_EQ(r.vectorB.z, 4.0f);
    EXPECT_EQ(r.vectorC.y, 0.5f);
    EXPECT_EQ(r.color.r, 0.5f);
    EXPECT_EQ(r.color.g, 0.25f);
    EXPECT_EQ(r.color.b, 0.125f);
    EXPECT_EQ(r.color.a, 1.0f);
}

TEST(KeyTrack, SetKeyOutOfRangeOnlyRestartsTheSearch)
{
    RyKeyTrack track;
    const std::vector<Key> keys = {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {3, 0.4f}, {4, 0.5f}};
    Fill(track, keys);
    // Moves the search off 0, since otherwise the restart could not be seen.
    track.Evaluate(3.5f);
    ASSERT_EQ(track.lastIndex, 3u);
    RyKeyFrame stray;
    stray.time = 99.0f;
    stray.color = Vec4(9, 9, 9, 9);
    // Index 7 is beyond the five keys, so nothing is stored, yet the position still goes back to
    // 0. Without that, t=0.5 below would give key 3's 0.4 instead of 0.15.
    track.SetKey(7, stray);
    EXPECT_EQ(track.lastIndex, 0u);
    EXPECT_EQ(track.keyCount, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(track.keys[i].time, keys[i].time);
        EXPECT_EQ(track.keys[i].color.r, keys[i].value);
    }
    // The search starts over, so an earlier time is found again.
    ExpectGrey(track.Evaluate(0.5f).color, 0.15f, 1e-6f, "after reset");
}

TEST(KeyTrack, SetKeyCountDiscardsKeysAndRestarts)
{
    RyKeyTrack track;
    EXPECT_EQ(track.keyCount, 0u);
    EXPECT_EQ(track.lastIndex, 0u);
    Fill(track, kSteps);
    track.Evaluate(2.5f);
    // Shrinking from four keys to three keeps none of the old ones: key 1 had time 1 and key 0 had
    // alpha 1, and both must now read 0.
    track.SetKeyCount(3);
    EXPECT_EQ(track.keyCount, 3u);
    EXPECT_EQ(track.lastIndex, 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(track.keys[i].time, 0.0f);
        EXPECT_EQ(track.keys[i].color.a, 0.0f);
    }
}

TEST(KeyTrack, ShortTracksStayInsideTheirKeys)
{
    // Run under the sanitizer build this also catches a read past the array.
    RyKeyTrack none;
    ExpectGrey(none.Evaluate(1.0f).color, 0.0f, 0.0f, "no keys");
    none.SetKeyCount(0);
    ExpectGrey(none.Evaluate(1.0f).color, 0.0f, 0.0f, "count 0");

    RyKeyTrack one;
    Fill(one, {{2.0f, 0.75f}});
    for (float t : {0.0f, 2.0f, 50.0f}) {
        const RyKeyFrame& k = one.Evaluate(t);
        ExpectGrey(k.color, 0.75f, 0.0f, "one key");
        // Even a lone key's result carries the time since that key, negative before it: t=0 gives
        // -2.
        EXPECT_EQ(k.time, t - 2.0f);
    }
    EXPECT_EQ(one.lastIndex, 0u);
}

TEST(KeyTrack, LerpOrder)
{
    // The arguments are start, end and fraction: 2 + (6 - 2) * 0.25 = 3, while swapped ends would
    // give 5.
    EXPECT_EQ(Lerp(2.0f, 6.0f, 0.25f), 3.0f);
    EXPECT_EQ(Lerp(1.0f, 0.0f, 0.5f), 0.5f);
    // (b - a) * f + a: with a huge a the difference rounds first.
    float a = 1e8f, b = 1e8f + 8.0f;
    EXPECT_EQ(Lerp(a, b, 0.5f), (b - a) * 0.5f + a);
}

} // namespace
