#pragma once

#include <string>

// Writes the whole show data folder into dir (made if missing):
// "syncpoints.rys" compiled from timelinePath, "melva.ogg", the images and
// "sceneNN/scene_NN.3ds" with their maps. Returns false with error on failure.
bool MakeDataSet(const std::string& dir, const std::string& timelinePath, std::string* error);

// The timeline kept in the source tree.
std::string DefaultTimelinePath();
