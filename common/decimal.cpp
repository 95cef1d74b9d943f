#include "common/decimal.h"

#include <cmath>
#include <cstdlib>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool ParseDecimal(const std::string& text, double* value)
{
    size_t digits = 0, dots = 0;
    for (char c : text) {
        if (IsDigit(c))
            ++digits;
        else if (c == '.')
            ++dots;
        else
            return false;
    }
    if (digits == 0 || dots > 1)
        return false;
    // The text is only digits and one '.', so strtod reads it whole unless a
    // locale with another decimal point is in force: then it stops short and
    // the number is refused, never misread.
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool ParseWhole(const std::string& text, uint64_t low, uint64_t high, uint64_t* value)
{
    if (text.empty())
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        unsigned d = unsigned(c - '0');
        if (v > (UINT64_MAX - d) / 10)
            return false; // beyond any range a caller can give
        v = v * 10 + d;
    }
    if (v < low || v > high)
        return false;
    *value = v;
    return true;
}
