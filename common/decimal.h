#pragma once

#include <cstdint>
#include <string>

// Numbers as both programs read them from their users (option values, rates,
// timeline times): plain decimal, digits with at most one '.', at least one
// digit, and nothing else. No sign, no blank at either end, no exponent, no
// "0x" prefix, no "inf" or "nan": a spelling that means something else to
// some other reader is refused rather than guessed at.

// A non-negative finite number such as "12", "12.5", ".5" or "5.".
bool ParseDecimal(const std::string& text, double* value);

// A whole number of digits only, from low to high inclusive.
bool ParseWhole(const std::string& text, uint64_t low, uint64_t high, uint64_t* value);
