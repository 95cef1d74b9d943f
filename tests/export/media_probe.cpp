// Reading exported files back with ffprobe and ffmpeg, for the export tests.
#include "media_probe.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "support/test_support.h"

std::vector<std::string> ListFolder(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::string Shell(const std::string& command)
{
    std::string output;
    char cwd[4096];
    EXPECT_TRUE(getcwd(cwd, sizeof cwd));
    ChildResult r = RunCommand(cwd, command, 120.0, &output);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << command << "\n" << output;
    return output;
}

// One map of ffprobe's fields per stream.
std::vector<std::map<std::string, std::string>> Probe(const std::string& path)
{
    std::string text = Shell("ffprobe -v error -count_frames -show_entries "
                           "stream=codec_type,codec_name,pix_fmt,width,height,nb_read_frames,"
                           "r_frame_rate,sample_rate,channels,color_space,duration -of compact=p=0 '" +
                           path + "'");
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '|')) {
            size_t eq = part.find('=');
            if (eq != std::string::npos)
                fields[part.substr(0, eq)] = part.substr(eq + 1);
        }
        if (fields.count("codec_type"))
            streams.push_back(fields);
    }
    return streams;
}

// Decoded pictures, top row first, BGR, packed. The reader's own
// conversion back to RGB is asked to round exactly: its fast default is off
// by up to 3 levels on its own, which would hide the writer's part. The
// colour matrix is left to the file's tag.
std::vector<std::vector<unsigned char>> DecodeVideo(const std::string& path, int width, int height)
{
    std::string raw = path + ".bgr";
    Shell("ffmpeg -v error -y -i '" + path + "' -map 0:v -vf scale=flags=bicubic+accurate_rnd+full_chroma_int "
          "-f rawvideo -pix_fmt bgr24 '" + raw + "'");
    std::vector<unsigned char> bytes = ReadBytes(raw);
    remove(raw.c_str());
    size_t size = size_t(width) * height * 3;
    std::vector<std::vector<unsigned char>> frames;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + size));
    EXPECT_EQ(bytes.size() % size, 0u);
    return frames;
}

// Decoded sound, one channel's samples.
std::vector<float> DecodeAudio(const std::string& path, int channel)
{
    std::string raw = path + ".f32";
    Shell("ffmpeg -v error -y -i '" + path + "' -map 0:a -af 'pan=mono|c0=c" + std::to_string(channel) +
        "' -f f32le '" + raw + "'");
    std::vector<unsigned char> bytes = ReadBytes(raw);
    remove(raw.c_str());
    std::vector<float> samples(bytes.size() / 4);
    memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

std::string FrameChecksums(const std::string& path)
{
    std::string text = Shell("ffmpeg -v error -i '" + path + "' -map 0 -f framemd5 -");
    // Drop the header comments, which name the file.
    std::string body;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#')
            body += line + "\n";
    return body;
}

