#pragma once

#include <string>
#include <vector>

// Writes the whole show data folder into dir (made if missing):
// "syncpoints.rys" compiled from timelinePath (empty: the show's own,
// kShowTimeline), "melva.ogg", the images and "sceneNN/scene_NN.3ds" with
// their maps. Returns false with error on failure. warnings, when given,
// receives the timeline compiler's warnings.
bool MakeDataSet(const std::string& dir, const std::string& timelinePath, std::string* error,
                 std::vector<std::string>* warnings = nullptr);

// The show's own timeline, tools/show.timeline as the tool was built with it.
extern const char* const kShowTimeline;
