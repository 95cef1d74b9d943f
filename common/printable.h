#pragma once

#include <string>

// Text from outside (a file name, an option's value, a timeline line, a sync
// point's name) as a message can show it: printable characters, UTF-8
// letters included, stay as they are; control characters, invisible ones
// (a byte-order mark, zero-width spaces, direction overrides) and bytes that
// are not UTF-8 are written as escapes ("\t", "\x1B", "\uFEFF"), so no
// message hides its cause, breaks its line or rewrites the terminal.
// Backslashes stay as they are, so Windows paths read as they are typed.
std::string Printable(const std::string& text);
