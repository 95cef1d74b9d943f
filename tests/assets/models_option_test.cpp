// The program as a user runs it: --models reference draws the generated
// show's models as they were first drawn, rebuilt every frame, and the
// default (arrays built at load) exports the very same frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "export/media_probe.h"
#include "support/test_support.h"

TEST(ModelsOption, TheDefaultExportsTheFramesOfTheReference)
{
    ASSERT_FALSE(SharedShowData().empty());
    const std::string dir = RunDirWithShowData("models_option");
    ASSERT_FALSE(dir.empty());
    // One second of two scenes' models at 5 frames a second.
    for (const char* span : {"--from 9 --to 10", "--from 30 --to 31"}) {
        std::string checksums[2];
        const char* const options[2] = {"--models reference", ""};
        for (int e = 0; e < 2; ++e) {
            SCOPED_TRACE(std::string(span) + " " + options[e]);
            std::string output;
            ChildResult r = RunCommand(dir,
                                       "exec " + ShellQuote(DemoBinary()) +
                                           " --export models.mp4 --fps 5 --size 320x180 " + span + " " + options[e],
                                       kStartLimitSeconds + 3 * kStepLimitSeconds, &output);
            ASSERT_TRUE(r.exited && r.exitCode == 0) << Outcome(r) << "\n" << output;
            checksums[e] = FrameChecksums(dir + "/models.mp4");
            ASSERT_FALSE(checksums[e].empty());
        }
        // Same pixels in, same encoder settings: the same frames out.
        EXPECT_EQ(checksums[0], checksums[1]) << span;
    }
    EXPECT_EQ(0, std::system(("rm -rf " + ShellQuote(dir) + " " + ShellQuote(SharedShowData())).c_str()));
}
