// The export's two GL contexts: the offscreen one, used with no display at
// all, and the hidden window it falls back to where EGL cannot make one.
// Both draw the same frames, byte for byte, as read back before encoding.
// Runs on an X server of its own, which only the hidden window uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_probe.h"
#include "support/test_support.h"

namespace {

struct ExportRun {
    ChildResult result;
    std::string output; // stdout and stderr
    std::string firstLine;
    std::vector<unsigned char> frames;
};

// An export of the whole show at one frame a second (every scene, the
// model paths and the layered ones drawn), its raw frames kept.
ExportRun Export(const std::string& dir, const std::string& name, const std::string& environment)
{
    ExportRun run;
    const std::string raw = name + ".raw";
    run.result = RunCommand(dir,
                            "exec env " + environment + " VORLIX_TEST_RAW_FRAMES=" + raw + " " +
                                ShellQuote(DemoBinary()) + " --export " + name + ".mp4 --fps 1 --size 320x180",
                            kStartLimitSeconds + 3 * kStepLimitSeconds, &run.output);
    run.firstLine = run.output.substr(0, run.output.find('\n'));
    run.frames = ReadBytes(dir + "/" + raw);
    return run;
}

TEST(ExportContexts, OffscreenFramesEqualTheHiddenWindowsByteForByte)
{
    ASSERT_FALSE(SharedShowData().empty());
    std::string dir = RunDirWithShowData("contexts");
    ASSERT_FALSE(dir.empty());
    ExportRun offscreen = Export(dir, "offscreen", "-u DISPLAY -u WAYLAND_DISPLAY");
    ASSERT_TRUE(offscreen.result.exited && offscreen.result.exitCode == 0)
        << Outcome(offscreen.result) << "\n" << offscreen.output;
    ExportRun window = Export(dir, "window", "VORLIX_TEST_NO_EGL=1");
    ASSERT_TRUE(window.result.exited && window.result.exitCode == 0) << Outcome(window.result) << "\n"
                                                                    << window.output;

    // The plan (its frame count is the show's own) and the paths are alike;
    // the context differs.
    const std::string plan = ": exporting 320x180 at 1 fps, ";
    const std::string paths = " frames, with glow shader, layers shader, models auto, ";
    EXPECT_EQ(offscreen.firstLine.substr(0, 13 + plan.size()), "offscreen.mp4" + plan) << offscreen.firstLine;
    EXPECT_EQ(window.firstLine.substr(0, 10 + plan.size()), "window.mp4" + plan) << window.firstLine;
    const std::string offscreenEnd = paths + "on an offscreen GL context";
    const std::string windowEnd =
        paths + "on a hidden window (no offscreen GL context: EGL turned off for a test (VORLIX_TEST_NO_EGL))";
    ASSERT_GE(offscreen.firstLine.size(), offscreenEnd.size());
    ASSERT_GE(window.firstLine.size(), windowEnd.size());
    EXPECT_EQ(offscreen.firstLine.substr(offscreen.firstLine.size() - offscreenEnd.size()), offscreenEnd);
    EXPECT_EQ(window.firstLine.substr(window.firstLine.size() - windowEnd.size()), windowEnd);

    // Rows of 320 BGR pixels are a multiple of 4 bytes: no padding.
    const size_t frameBytes = size_t(320 * 3 * 180);
    ASSERT_FALSE(offscreen.frames.empty());
    EXPECT_EQ(offscreen.frames.size() % frameBytes, 0u);
    EXPECT_GE(offscreen.frames.size() / frameBytes, 125u) << "the whole show at one frame a second";
    ASSERT_EQ(offscreen.frames.size(), window.frames.size());
    size_t firstDifferent = 0;
    while (firstDifferent < offscreen.frames.size() &&
           offscreen.frames[firstDifferent] == window.frames[firstDifferent])
        ++firstDifferent;
    EXPECT_EQ(firstDifferent, offscreen.frames.size())
        << "frame " << firstDifferent / frameBytes << " differs first, at byte " << firstDifferent % frameBytes;
}

// GLEW's start reads the same extensions on both: a GL without
// multitexture is refused alike, before anything is made.
TEST(ExportContexts, AMissingExtensionIsNamedAlikeOnBoth)
{
    ASSERT_FALSE(SharedShowData().empty());
    std::string dir = RunDirWithShowData("extension");
    ASSERT_FALSE(dir.empty());
    for (const char* context : {"-u DISPLAY -u WAYLAND_DISPLAY", "VORLIX_TEST_NO_EGL=1"}) {
        SCOPED_TRACE(context);
        std::string output;
        ChildResult r = RunCommand(dir,
                                   std::string("exec env ") + context +
                                       " MESA_EXTENSION_OVERRIDE=-GL_ARB_multitexture " + ShellQuote(DemoBinary()) +
                                       " --export x.mp4 --fps 5 --size 320x180 --to 1 2>&1",
                                   kStartLimitSeconds, &output);
        EXPECT_TRUE(r.exited && r.exitCode == 1) << Outcome(r) << "\n" << output;
        EXPECT_NE(output.find("vorlix: GL_ARB_multitexture is not present\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("exporting"), std::string::npos) << output;
        EXPECT_FALSE(FileExists(dir + "/x.mp4"));
    }
}

} // namespace
