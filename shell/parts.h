#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A long export split into parts that render side by side (on a cluster's
// machines) and join into one video: which frames a part holds, what it
// records about itself in its container, and the checks a join makes
// before it copies anything. No GL and no FFmpeg here.

// The x264 settings an export encodes with; the writer's defaults where
// none are asked (VideoWriter::DefaultCrf and DefaultPreset).
constexpr int kCrfLowest = 0;   // lossless
constexpr int kCrfHighest = 51;
// x264's preset names, fastest first.
extern const char* const kEncoderPresets[];
extern const int kEncoderPresetCount;
bool IsEncoderPreset(const std::string& name);

// The K-th (1 to N) of N runs of the frames first .. first + frames - 1:
// frames first + floor((K-1)F/N) to first + floor(KF/N) - 1.
struct FrameSpan {
    int64_t first = 0;
    int64_t count = 0;
};
FrameSpan PartSpan(int64_t first, int64_t frames, int k, int n);

// "12-99", frames as a user counts them, the last included.
std::string FramesText(int64_t first, int64_t count);

// What a part records in its container, under kPartTagKey.
struct PartTag {
    int k = 0, n = 0;
    int64_t first = 0, count = 0;            // the part's own frames
    int64_t rangeFirst = 0, rangeFrames = 0; // the whole run's first frame and frame count F
    int fps = 0, width = 0, height = 0;
    std::string encoder; // "crf 17 preset veryfast"
    std::string paths;   // the drawing paths asked, as --glow, --layers and --models name them
    std::string data;    // DataIdentity of the data folder
};
extern const char kPartTagKey[];
std::string PartTagText(const PartTag& tag);
// False when text is not a whole, consistent record.
bool ParsePartTag(const std::string& text, PartTag* tag);

// An identity of the show's data that a part is made from: a hash of the
// timeline and the music files, as 16 hexadecimal digits; empty with the
// reason in why when one cannot be read.
std::string DataIdentity(const std::string& dataFolder, std::string* why);

// One file handed to a join, as read.
struct PartFile {
    std::string path;
    std::string unreadable; // why it could not be read as a video; empty when it could
    bool tagged = false;    // it holds a part record
    PartTag tag;
    int64_t frames = 0;     // video frames the file holds
    int width = 0, height = 0;
};

// Checks that the files are parts of one export that tile its range
// exactly, and puts them in frame order. An empty text when they do; else
// the refusal, naming the file and what is wrong.
std::string CheckParts(std::vector<PartFile>* parts);
