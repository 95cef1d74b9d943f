#pragma once

// The show's musical grid, shared by the music, the timeline and the tests.
// Every scene change sits on a bar line: scene 00 hands over at 10.692 s
// (its flash is keyed to that time) and every later scene lasts ten bars,
// 19.5 s, which is just past the 19.215 s at which the flashing scenes have
// turned fully white.

#include "timeline/show_rules.h"

constexpr int kSampleRate = 44100;
constexpr double kBeatSeconds = 0.4875;          // 123.08 beats per minute
constexpr double kBarSeconds = 4 * kBeatSeconds;  // 1.95 s
constexpr double kGridOrigin = 10.692 - 5 * kBarSeconds; // first downbeat, 0.942 s
// First bar of each scene; scene 00 also owns the pickup before bar 0.
constexpr int kSceneFirstBar[kSceneCount + 1] = {0, 5, 15, 25, 35, 45, 55, 65, 75};
constexpr double kMusicTailSeconds = 4.0;        // the last chord rings out after "finish"

inline double BarTime(int bar) { return kGridOrigin + bar * kBarSeconds; }
inline double MusicSeconds() { return BarTime(kSceneFirstBar[kSceneCount]) + kMusicTailSeconds; }
