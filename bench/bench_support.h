#pragma once

// What the benchmarks share: a clock, a window, the image libraries and a
// steady music level.

struct GLFWwindow;

// Seconds on a monotonic clock.
double BenchNow();

// A visible 1920 x 1080 window with a 24-bit depth buffer, its GL context
// current, swaps unsynchronised and GLEW ready; null when any step fails.
GLFWwindow* OpenBenchWindow(const char* title);

// DevIL, ILU and ILUT ready to make GL textures.
void StartBenchImages();

// A steady, moderately loud level for the layered scenes: the layers
// spread a little, the same in every frame and run.
float BenchLevel();
