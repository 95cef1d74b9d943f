// vorlix-data sync compile --watch as a maker's editor meets it: the
// timeline written in pieces, the first of them half a line. Only a
// timeline that has stood still is compiled, so no half line is ever
// reported, and the output ends as a one-shot compile of the whole text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// How long the tool waits between two looks at the timeline: a file that
// changed between them is not compiled yet.
const double kToolQuietSeconds = 0.2;

const char kStart[] = "1s <scene01\n2s <scene02\n";
const char kAdded[] = "3.5s <scene03\n4s half time\n5.25s <scene04\n6s <scene05\n7s <scene06\n8s <scene07\n"
                      "9.5s finish\n";

struct WatchRun {
    ChildResult result;
    std::string seen, errors, compiled;
    double longestGap = 0.0; // between two of the writer's pieces, in seconds
};

WatchRun RunWatch()
{
    WatchRun run;
    std::string dir = MakeTempDir("watch");
    std::string tool = ShellQuote(BinaryDir() + "/vorlix-data");
    WriteBytes(dir + "/t.timeline", std::vector<unsigned char>(kStart, kStart + sizeof kStart - 1));
    std::string whole = std::string(kStart) + kAdded;
    WriteBytes(dir + "/whole.timeline", std::vector<unsigned char>(whole.begin(), whole.end()));

    // The added lines in pieces of five characters, ~50 ms apart, each
    // write's time printed; "3.5s " leaves the first line half written.
    std::string writes;
    const std::string added = kAdded;
    for (size_t at = 0; at < added.size(); at += 5) {
        std::string piece = added.substr(at, 5);
        for (size_t i = piece.find('\n'); i != std::string::npos; i = piece.find('\n', i + 2))
            piece.replace(i, 1, "\\n");
        writes += "printf '" + piece + "' >> t.timeline; echo \"wrote $EPOCHREALTIME\"; pause 0.05\n";
    }
    std::string script = tool +
                         " sync compile whole.timeline once.rys --rate 44100 > /dev/null || exit 3\n" + tool +
                         " sync compile --watch t.timeline out.rys --rate 44100 > compiled.txt 2> errors.txt &\n"
                         "w=$!\n"
                         "wait_until $start_limit 'the first compile' log_has compiled 1 compiled.txt || "
                         "{ kill $w; exit 4; }\n" +
                         writes +
                         "wait_until $step_limit 'the output equals a one-shot compile' cmp -s out.rys once.rys\n"
                         "kill $w; wait $w 2> /dev/null; true\n";
    run.result = RunWaitingScript(dir, script, kStartLimitSeconds + 2 * kStepLimitSeconds, &run.seen);
    run.errors = ReadText(dir + "/errors.txt");
    run.compiled = ReadText(dir + "/compiled.txt");

    run.longestGap = LongestGap(run.seen);
    return run;
}

} // namespace

TEST(CompileWatch, ATimelineWrittenInPiecesIsCompiledOnlyWhole)
{
    // A run in which the writer itself stood still for the tool's quiet time
    // (a busy machine) may rightly compile a half line: it is run again.
    WatchRun run;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        run = RunWatch();
        ASSERT_TRUE(run.result.exited && run.result.exitCode == 0) << Outcome(run.result) << "\n" << run.seen;
        if (run.longestGap < kToolQuietSeconds)
            break;
        printf("run %d: the writer stood still for %.3f s between two pieces; %s\n", attempt, run.longestGap,
               attempt < 3 ? "run again" : "only the final output is checked");
    }
    EXPECT_EQ(run.seen.find("timeout"), std::string::npos) << run.seen << run.errors;
    if (run.longestGap < kToolQuietSeconds) {
        EXPECT_EQ(run.errors, "") << "a half-written timeline was compiled";
        // The start and the whole text: nothing in between was compiled.
        EXPECT_EQ(run.compiled, "out.rys: compiled for 44100 Hz\nout.rys: compiled for 44100 Hz\n");
    }
}
