#pragma once

#include <cstddef>

// Walks a 3DS file's chunk tree before lib3ds reads it and refuses what
// lib3ds would trust blindly (chunks that overrun their parent or the file,
// counts that do not fit their chunk, indices out of range). Needs no GL.
// Returns true when the file may be handed to lib3ds; otherwise false with a
// short reason (always terminated) in reason. A refusal, or a file that
// cannot be read, also records its reason for the fatal message that follows.
bool Check3dsFile(const char* path, char* reason, size_t reasonSize);

// The same over bytes already in memory.
bool Check3dsBytes(const unsigned char* data, size_t size, char* reason, size_t reasonSize);
