// The program as a user runs it: --glow chooses how its composite draws,
// in an export of the generated show, and every choice gives the picture
// of the reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "export/media_probe.h"
#include "support/test_support.h"

namespace {

// This process's copy of the show data and its run folder go at the end,
// however the test ends; no one else uses them.
struct RemoveFolders {
    std::string folders;
    ~RemoveFolders()
    {
        if (!folders.empty() && std::system(("rm -rf " + folders).c_str()) != 0)
            ADD_FAILURE() << "could not remove " << folders;
    }
};

TEST(GlowOption, EachPathExportsThePictureOfTheReference)
{
    ASSERT_FALSE(SharedShowData().empty());
    const std::string dir = RunDirWithShowData("glow_option");
    ASSERT_FALSE(dir.empty());
    RemoveFolders cleanup{ShellQuote(dir) + " " + ShellQuote(SharedShowData())};
    // Scene 00 with its cloud layers, one second at 5 frames.
    const char* const options[] = {"--glow reference", "--glow combiner", "--glow shader", ""};
    std::string checksums[4];
    std::vector<std::vector<unsigned char>> frames[4];
    for (int e = 0; e < 4; ++e) {
        SCOPED_TRACE(options[e]);
        std::string output;
        ChildResult r = RunCommand(dir,
                                   "exec " + ShellQuote(DemoBinary()) +
                                       " --export glow.mp4 --fps 5 --size 320x180 --from 9 --to 10 " + options[e],
                                   kStartLimitSeconds + 3 * kStepLimitSeconds, &output);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << Outcome(r) << "\n" << output;
        checksums[e] = FrameChecksums(dir + "/glow.mp4");
        frames[e] = DecodeVideo(dir + "/glow.mp4", 320, 180);
        ASSERT_EQ(frames[e].size(), 5u);
    }
    // Each path rounds its own way, so each choice that reaches the
    // composite shows as frames of its own; without the option the shader
    // draws.
    EXPECT_NE(checksums[0], checksums[1]);
    EXPECT_NE(checksums[0], checksums[2]);
    EXPECT_NE(checksums[1], checksums[2]);
    EXPECT_EQ(checksums[3], checksums[2]);
    // The fast paths' frames against the reference's: within 2 levels on
    // average (measured about 1.1: the reference's own rounding, up to 10
    // levels where the glow is not saturated, and the encoder's response to
    // it). Single pixels at the edges of the line-drawn words move by tens
    // of levels in the encoding, so no pixel-wise bound is set here; the
    // composite's own tests bound every pixel.
    for (int p = 1; p < 3; ++p) {
        for (size_t k = 0; k < 5; ++k) {
            const std::vector<unsigned char>& a = frames[0][k];
            const std::vector<unsigned char>& b = frames[p][k];
            ASSERT_EQ(a.size(), b.size());
            double sum = 0.0;
            for (size_t i = 0; i < a.size(); ++i)
                sum += std::abs(int(a[i]) - int(b[i]));
            EXPECT_LE(sum / double(a.size()), 2.0) << options[p] << ", frame " << k;
        }
    }
}

} // namespace
