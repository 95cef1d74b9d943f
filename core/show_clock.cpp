#include "core/show_clock.h"

#include <cmath>

int64_t FrameAtOrAfter(double seconds, int fps)
{
    return int64_t(std::ceil(seconds * fps - 1e-9));
}
