// Every message of the real program that quotes what the user typed (an
// option's value, a folder given with --data, the export's file, the
// DISPLAY it was given) shows it escaped: a value holding a terminal's
// clear-screen sequence and a tab reaches neither the terminal nor the log
// as it is. Each run is the built binary in a folder of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// What a hostile value holds, and how a message must show it.
const std::string kValue = "v\x1B[2J\tv";
const std::string kShown = "v\\x1B[2J\\tv";

bool Has(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

TEST(QuotedInput, EveryRefusalShowsTheTypedValueEscaped)
{
    ASSERT_FALSE(SharedShowData().empty());
    const std::string data = SharedShowData() + "/data";
    struct Case {
        const char* what;
        std::string setup; // shell command run in the folder first
        std::string env;
        std::vector<std::string> args;
        int exitCode;
        std::string says; // on the standard error stream
    } cases[] = {
        {"--audio-offset", "", "", {"--audio-offset", kValue}, 2, "--audio-offset: '" + kShown + "' is not"},
        {"--from", "", "", {"--from", kValue}, 2, "--from: '" + kShown + "' is not"},
        {"--to", "", "", {"--export", "out.mp4", "--to", kValue}, 2, "--to: '" + kShown + "' is not"},
        {"--fps", "", "", {"--export", "out.mp4", "--fps", kValue}, 2, "--fps: '" + kShown + "' is not"},
        {"--size", "", "", {"--export", "out.mp4", "--size", kValue}, 2, "--size: '" + kShown + "' is not"},
        {"--window", "", "", {"--window", kValue}, 2, "--window: '" + kShown + "' is not"},
        {"--glow", "", "", {"--glow", kValue}, 2, "--glow: '" + kShown + "' is not"},
        {"--layers", "", "", {"--layers", kValue}, 2, "--layers: '" + kShown + "' is not"},
        {"--models", "", "", {"--models", kValue}, 2, "--models: '" + kShown + "' is not"},
        {"an unknown option", "", "", {"--" + kValue}, 2, "unknown option '--" + kShown + "'"},
        {"--data that is not a folder", "", "", {"--data", kValue}, 2, "--data: '" + kShown + "' is not a folder"},
        {"--data without the music", "mkdir " + ShellQuote(kValue), "",
         {"--data", kValue, "--export", "out.mp4"}, 1, "Cant find " + kShown + "/melva.ogg!"},
        {"--data without the timeline", "mkdir " + ShellQuote(kValue) + " && ln -s " + ShellQuote(data + "/melva.ogg") +
             " " + ShellQuote(kValue + "/"), "",
         {"--data", kValue, "--export", "out.mp4"}, 1, "Cant find " + kShown + "/syncpoints.rys!"},
        {"--export into the data folder", "cp -rs " + ShellQuote(data) + " " + ShellQuote(kValue), "",
         {"--data", kValue, "--export", kValue + "/out.mp4"}, 2,
         "--export: '" + kShown + "/out.mp4' is inside the show's data folder (" + kShown + ")"},
        {"--export that is a folder", "mkdir " + ShellQuote(kValue), "", {"--export", kValue}, 2,
         "--export: '" + kShown + "' is a directory"},
        {"--export into a missing folder", "", "", {"--export", kValue + "/out.mp4"}, 1,
         "cannot create a file beside " + kShown + "/out.mp4"},
        {"no window on the DISPLAY given", "", "DISPLAY=" + ShellQuote(kValue), {}, 1,
         "no window could be opened (X11: Failed to open display " + kShown + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = RunDirWithShowData("quoted");
        ASSERT_FALSE(dir.empty());
        std::string command = "exec env -u DISPLAY -u WAYLAND_DISPLAY " + c.env + " " + ShellQuote(DemoBinary());
        for (const std::string& arg : c.args)
            command += " " + ShellQuote(arg);
        command += " >out.txt 2>err.txt";
        if (!c.setup.empty())
            command = c.setup + " && " + command;
        std::string output;
        ChildResult r = RunCommand(dir, command, kStartLimitSeconds, &output);
        ASSERT_TRUE(r.exited) << Outcome(r) << output;
        EXPECT_EQ(r.exitCode, c.exitCode) << output;
        const std::string err = ReadText(dir + "/err.txt");
        EXPECT_TRUE(Has(err, c.says)) << err;
        for (const std::string& said : {err, ReadText(dir + "/out.txt"), ReadText(dir + "/demo.log")}) {
            EXPECT_FALSE(Has(said, "\x1B")) << said;
            EXPECT_FALSE(Has(said, "\t")) << said;
        }
    }
}

} // namespace
