// An export that starts late draws, from its first frame on, exactly the
// pictures a run from the start draws at the same frames: compared as read
// back, before encoding (VORLIX_TEST_RAW_FRAMES), byte for byte. The
// catch-up to a late first frame (sync points, scene, flash, key tracks,
// the model clock, the music level) is what this holds to account; --from
// and the parts of a split export both rest on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const int kFps = 10;
const size_t kFrameBytes = size_t(320) * 3 * 180; // rows of 960 bytes: no padding
const double kRunLimit = kStartLimitSeconds + 3 * kStepLimitSeconds;

// The raw frames of one export at kFps and 320x180 with the extra options.
std::vector<unsigned char> RawExport(const std::string& dir, const std::string& name, const std::string& extra,
                                     std::string* output)
{
    ChildResult r = RunCommand(dir,
                               "exec env VORLIX_TEST_RAW_FRAMES=" + name + ".raw " + ShellQuote(DemoBinary()) +
                                   " --export " + name + ".mp4 --fps " + std::to_string(kFps) +
                                   " --size 320x180 " + extra + " 2>&1",
                               kRunLimit, output);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << Outcome(r) << "\n" << *output;
    return ReadBytes(dir + "/" + name + ".raw");
}

// Where the first differing byte of frames [first, first + count) of full
// and the frames of part lies ("" when none does).
std::string FirstDifference(const std::vector<unsigned char>& full, int64_t first,
                            const std::vector<unsigned char>& part)
{
    size_t offset = size_t(first) * kFrameBytes;
    if (offset + part.size() > full.size())
        return "the full run has no frames " + std::to_string(first) + " to " +
               std::to_string(first + int64_t(part.size() / kFrameBytes) - 1);
    for (size_t i = 0; i < part.size(); ++i)
        if (part[i] != full[offset + i])
            return "frame " + std::to_string(first + int64_t(i / kFrameBytes)) + " differs first at byte " +
                   std::to_string(i % kFrameBytes);
    return "";
}

class FrameExact : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(SharedShowData().empty());
        dir = new std::string(RunDirWithShowData("frame-exact"));
        std::string output;
        // Past scene 01's flash and into its model's motion.
        full = new std::vector<unsigned char>(RawExport(*dir, "full", "--to 12.6", &output));
        ASSERT_EQ(full->size(), size_t(126) * kFrameBytes) << output;
    }
    static void TearDownTestSuite()
    {
        delete full;
        delete dir;
    }
    static std::string* dir;
    static std::vector<unsigned char>* full;
};

std::string* FrameExact::dir = nullptr;
std::vector<unsigned char>* FrameExact::full = nullptr;

// Starts within scene 00 (its words fading in, its opening flash gone),
// on the cut to scene 01 (its flash at white), just after that flash, and
// where scene 01's model moves.
TEST_F(FrameExact, AFromExportsFramesAreAFullRunsByteForByte)
{
    ASSERT_NE(full, nullptr);
    // Five frames from each start.
    struct Case {
        const char* from;
        const char* to;
        int64_t firstFrame;
        const char* where;
    } cases[] = {
        {"3.1", "3.6", 31, "just after scene 00's opening flash, its words fading in"},
        {"6.55", "7.1", 66, "mid scene 00"},
        {"10.692", "11.2", 107, "on the cut to scene 01, its flash at white"},
        {"10.9", "11.4", 109, "just after scene 01's flash"},
        {"12.1", "12.6", 121, "mid scene 01, its model moving"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--from ") + c.from + ": " + c.where);
        std::string output;
        std::vector<unsigned char> part =
            RawExport(*dir, "from", std::string("--from ") + c.from + " --to " + c.to, &output);
        ASSERT_EQ(part.size(), size_t(5) * kFrameBytes) << output;
        EXPECT_EQ(FirstDifference(*full, c.firstFrame, part), "");
    }
}

} // namespace
