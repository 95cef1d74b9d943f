// A split export on a real scheduler: a one-node Slurm cluster, started by
// the test (tests/cluster/with_slurm.sh), runs scripts/slurm-export.sh for
// 4 parts of 4 s at 320x180, 30 fps, lossless. One task is killed half way
// and the run fails; run again, it renders that part only, and the joined
// video is one single export's, frame for frame, with its music sample for
// sample. Skipped, saying why, where Slurm or MUNGE cannot run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

TEST(Cluster, AKilledPartIsRenderedAgainAloneAndTheJoinIsTheSingleExport)
{
    ASSERT_FALSE(SharedShowData().empty());
    std::string dir = RunDirWithShowData("cluster");
    ASSERT_FALSE(dir.empty());
    std::string seen;
    const std::string here = SourceDir() + "/tests/cluster/";
    ChildResult r = RunCommand(dir,
                               "exec bash " + ShellQuote(here + "with_slurm.sh") + " bash " +
                                   ShellQuote(here + "drive_cluster.sh") + " " + ShellQuote(DemoBinary()) + " " +
                                   ShellQuote(SourceDir() + "/scripts/slurm-export.sh") + " 2>&1",
                               4 * kStartLimitSeconds, &seen);
    std::vector<std::string> skip = LinesStarting(seen, "skip: ");
    if (!skip.empty())
        GTEST_SKIP() << skip[0];
    ASSERT_TRUE(r.exited && r.exitCode == 0) << Outcome(r) << "\n" << seen;

    EXPECT_EQ(LinesStarting(seen, "single exit ").at(0).substr(0, 14), "single exit 0 ") << seen;
    // The killed task fails the run: no video, the other three parts kept.
    std::vector<std::string> first = LinesStarting(seen, "first exit ");
    ASSERT_EQ(first.size(), 1u) << seen;
    EXPECT_NE(first[0].substr(0, 13), "first exit 0 ") << seen;
    EXPECT_EQ(LinesStarting(seen, "after first: "),
              std::vector<std::string>{"after first: part-1-of-4.mp4 part-2-of-4.mp4 part-4-of-4.mp4 "})
        << seen;
    EXPECT_TRUE(LinesStarting(seen, "out.mp4 written").empty()) << seen;
    EXPECT_EQ(LinesStarting(seen, "first: rendering "), std::vector<std::string>{"first: rendering parts 1,2,3,4 of 4"})
        << seen;

    // Run again: part 3 alone, then the join; the parts' folder goes.
    EXPECT_EQ(LinesStarting(seen, "second exit ").at(0).substr(0, 14), "second exit 0 ") << seen;
    EXPECT_EQ(LinesStarting(seen, "second: rendering "), std::vector<std::string>{"second: rendering part 3 of 4"})
        << seen;
    EXPECT_TRUE(LinesStarting(seen, "the parts' folder").empty()) << seen;

    EXPECT_EQ(LinesStarting(seen, "single frames "), std::vector<std::string>{"single frames 480"}) << seen;
    EXPECT_EQ(LinesStarting(seen, "joined frames "), std::vector<std::string>{"joined frames 480"}) << seen;
    EXPECT_EQ(LinesStarting(seen, "frames "), std::vector<std::string>{"frames equal"}) << seen;
    std::vector<std::string> single = LinesStarting(seen, "single sound ");
    std::vector<std::string> joined = LinesStarting(seen, "joined sound ");
    ASSERT_EQ(single.size(), 1u);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].substr(13), single[0].substr(13)) << seen;
    // The figures for docs/PERFORMANCE.md.
    for (const char* what : {"single exit ", "first exit ", "second exit ", "time "})
        for (const std::string& line : LinesStarting(seen, what))
            printf("%s\n", line.c_str());
}

} // namespace
