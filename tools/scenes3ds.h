#pragma once

#include <string>
#include <vector>

// Writes scene number index (0 to 7) as "scene_NN.3ds" into dir, together
// with the map images its materials name (8.3 capitals, beside the file).
// Returns false with error on failure.
bool WriteScene3ds(int index, const std::string& dir, std::string* error);
