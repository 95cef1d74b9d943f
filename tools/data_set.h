#pragma once

#include <string>
#include <vector>

// Writes the whole show data folder into dir (made if missing):
// "syncpoints.rys" compiled from timelinePath, "melva.ogg", the images and
// "sceneNN/scene_NN.3ds" with their maps. Returns false with error on failure.
// warnings, when given, receives the timeline compiler's warnings.
bool MakeDataSet(const std::string& dir, const std::string& timelinePath, std::string* error,
                 std::vector<std::string>* warnings = nullptr);

// The timeline kept in the source tree.
std::string DefaultTimelinePath();
