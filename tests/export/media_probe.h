#pragma once

#include <map>
#include <string>
#include <vector>

// Reading exported files back with ffprobe and ffmpeg, for the export tests.
// Failures of the tools are reported as test failures.

// Names in a folder, without "." and "..".
std::vector<std::string> ListFolder(const std::string& dir);

// Runs a command in the working directory; its output.
std::string Shell(const std::string& command);

// One map of ffprobe's fields per stream (frames counted by decoding).
std::vector<std::map<std::string, std::string>> Probe(const std::string& path);

// Decoded pictures, top row first, BGR, packed.
std::vector<std::vector<unsigned char>> DecodeVideo(const std::string& path, int width, int height);

// Decoded sound, one channel's samples.
std::vector<float> DecodeAudio(const std::string& path, int channel);

// framemd5 of every decoded frame, without the header that names the file.
std::string FrameChecksums(const std::string& path);
