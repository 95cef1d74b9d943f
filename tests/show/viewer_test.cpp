// The viewer as its users drive it: the built program in a window under
// Xvfb, keys held with xdotool, the title read back, the timeline file
// changed under it, the show looping. The driving is in drive_viewer.sh;
// this reads what it saw, the log and the standard error stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A working folder whose data is the generated show's, with a sync file of
// its own that the scenario may replace.
std::string RunDirWithOwnTimeline(const std::string& stem)
{
    std::string dir = MakeTempDir(stem);
    std::string shared = SharedShowData() + "/data";
    RunCommand(dir,
               "mkdir data && ln -s " + ShellQuote(shared) + "/* data/ && rm data/syncpoints.rys && cp " +
                   ShellQuote(shared + "/syncpoints.rys") + " data/",
               60.0, nullptr);
    return dir;
}

// A scenario's own waits each end at their limit; this only ends a driver
// that hangs.
const double kScenarioLimitSeconds = 1800.0;

// The viewer looks at the timeline file four times a second and takes a new
// version once it has not changed from one look to the next.
const double kViewerQuietSeconds = 0.25;

struct Drive {
    std::string dir, seen, log, err;
    ChildResult result;
};

Drive RunScenario(const std::string& scenario, const std::string& extra = "")
{
    Drive d;
    d.dir = RunDirWithOwnTimeline("viewer-" + scenario);
    d.result = RunCommand(d.dir,
                          "exec bash " + ShellQuote(SourceDir() + "/tests/show/drive_viewer.sh") + " " +
                              ShellQuote(DemoBinary()) + " " + ShellQuote(BinaryDir() + "/vorlix-data") + " " +
                              scenario + (extra.empty() ? "" : " " + ShellQuote(extra)),
                          kScenarioLimitSeconds, &d.seen);
    d.log = ReadText(d.dir + "/demo.log");
    d.err = ReadText(d.dir + "/err.txt");
    return d;
}

// What the driver saw went as it expected: no wait ran out, and the
// program ended by Escape with exit code 0.
void ExpectCleanRun(const Drive& d)
{
    ASSERT_TRUE(d.result.exited) << Outcome(d.result) << "\n" << d.seen;
    EXPECT_EQ(d.seen.find("timeout"), std::string::npos) << d.seen << "\n" << d.log;
    EXPECT_EQ(LinesStarting(d.seen, "exit "), std::vector<std::string>{"exit 0"}) << d.seen;
}

// "Seek to 30.192 s: scene 2, ..." -> {"30.192", "scene 2, ..."}.
std::pair<std::string, std::string> Landing(const std::string& line)
{
    size_t colon = line.find(" s: ");
    std::string head = line.substr(0, colon);
    return {head.substr(head.rfind(' ') + 1), line.substr(colon + 4)};
}

TEST(Viewer, KeysPauseSeekAndJumpAsAFullRunLandsThere)
{
    Drive d = RunScenario("keys");
    ExpectCleanRun(d);
    std::vector<std::string> stands = LinesStarting(d.seen, "stands ");
    ASSERT_EQ(stands.size(), 2u) << d.seen;
    EXPECT_EQ(stands[0], stands[1]) << "paused, the show time stands";
    EXPECT_NE(stands[0].find("  paused"), std::string::npos) << stands[0];

    std::vector<std::string> seeks = LinesStarting(d.log, "Seek to ");
    // Eight seeks one at a time, then seven Page Downs, some of which may
    // arrive together and land once.
    ASSERT_GE(seeks.size(), 9u) << d.log;
    ASSERT_LE(seeks.size(), 15u) << d.log;
    // The show's own cuts, in order, from the start and again after Home.
    const char* cuts[] = {"Seek to 10.692 s: scene 1,", "Seek to 30.192 s: scene 2,", "Seek to 49.692 s: scene 3,",
                          "Seek to 0.000 s: scene 0,", "Seek to 10.692 s: scene 1,", "Seek to 30.192 s: scene 2,"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(StartsWith(seeks[i], cuts[i])) << seeks[i];
    // Past the last cut the show stands at its last moment before "finish".
    EXPECT_TRUE(StartsWith(seeks.back(), "Seek to 147.191 s: scene 7,")) << seeks.back();
    EXPECT_NE(LinesStarting(d.seen, "end ").at(0).find("vorlix  147.2 s  scene 07"), std::string::npos) << d.seen;

    // Each landing, reached after going back to the start or from later on,
    // is where a run started there stands: its scene, the sync points in
    // it and its start time.
    for (size_t i : {size_t(5), size_t(6), size_t(7), seeks.size() - 1}) {
        std::pair<std::string, std::string> seek = Landing(seeks[i]);
        SCOPED_TRACE(seeks[i]);
        // Half a millisecond on, so that the start, taken to the
        // millisecond below it, is the seek's own.
        Drive from = RunScenario("from", seek.first + "5");
        ExpectCleanRun(from);
        std::vector<std::string> starts = LinesStarting(from.log, "Start at ");
        ASSERT_EQ(starts.size(), 1u) << from.log;
        EXPECT_EQ(Landing(starts[0]), seek);
    }
}

// 70 Right and 5 Left while paused, all arriving between two frames: none
// is lost, and the show lands once, where the keys one by one take it, 25 s
// before its last moment.
TEST(Viewer, AStormOfKeysLosesNoneAndLandsOnceWhereEachKeyInTurnWould)
{
    Drive d = RunScenario("storm");
    ExpectCleanRun(d);
    std::vector<std::string> seeks = LinesStarting(d.log, "Seek to ");
    ASSERT_EQ(seeks.size(), 1u) << d.log;
    EXPECT_TRUE(StartsWith(seeks.back(), "Seek to 122.191 s: scene 6,")) << d.log;
    EXPECT_EQ(LinesStarting(d.seen, "seeks "), std::vector<std::string>{"seeks 1"}) << d.seen;
    printf("%s, %s\n", LinesStarting(d.seen, "landed ").at(0).c_str(), LinesStarting(d.seen, "seeks ").at(0).c_str());
}

// The catch-ups of about 200 keys, each replaying seconds of scene 00,
// leave nothing behind: resident memory after them, the title having shown
// the last landing, is within 20 MB of its level before.
TEST(Viewer, CatchUpsGiveTheirMemoryBack)
{
    Drive d = RunScenario("memory");
    ExpectCleanRun(d);
    std::vector<std::string> before = LinesStarting(d.seen, "before ");
    std::vector<std::string> after = LinesStarting(d.seen, "after ");
    ASSERT_EQ(before.size(), 1u) << d.seen;
    ASSERT_EQ(after.size(), 1u) << d.seen;
    long beforeKb = std::stol(before[0].substr(7));
    long afterKb = std::stol(after[0].substr(6));
    EXPECT_LE(std::labs(afterKb - beforeKb), 20L * 1024) << d.seen;
    printf("resident memory: %ld kB before, %ld kB after, %s\n", beforeKb, afterKb,
           LinesStarting(d.seen, "seeks ").at(0).c_str());
}

// Jumps between scenes keep no memory: 200 rounds of Home, Page Down,
// Page Down, Right, each key landing before the next, end within 10 MB of
// the resident memory after the first 10 (a replayed overlay that reached
// the software GL grew it by about half a megabyte a round).
TEST(Viewer, RoundsOfSceneJumpsKeepTheirMemoryLevel)
{
    Drive d = RunScenario("rounds", "200");
    ExpectCleanRun(d);
    std::vector<std::string> settled = LinesStarting(d.seen, "settled ");
    std::vector<std::string> after = LinesStarting(d.seen, "after ");
    ASSERT_EQ(settled.size(), 1u) << d.seen;
    ASSERT_EQ(after.size(), 1u) << d.seen;
    EXPECT_EQ(LinesStarting(d.seen, "rounds "), std::vector<std::string>{"rounds 200"}) << d.seen;
    long settledKb = std::stol(settled[0].substr(8));
    long afterKb = std::stol(after[0].substr(6));
    EXPECT_LE(std::labs(afterKb - settledKb), 10L * 1024) << d.seen;
    EXPECT_EQ(LinesStarting(d.log, "Seek to ").size(), 800u);
    printf("resident memory: %ld kB after 10 rounds, %ld kB after 200\n", settledKb, afterKb);
}

TEST(Viewer, WatchTakesOnlyWholeTimelinesAndGoesOnThroughBadOnes)
{
    Drive d = RunScenario("watch");
    ExpectCleanRun(d);
    std::vector<std::string> read = LinesStarting(d.log, "Timeline read again: ");
    EXPECT_EQ(read, (std::vector<std::string>{"Timeline read again: 5 sync points", "Timeline read again: 5 sync points"}))
        << d.log;
    std::vector<std::string> refused = LinesStarting(d.log, "Timeline not read again: ");
    ASSERT_EQ(refused.size(), 3u) << d.log;
    EXPECT_NE(refused[0].find("shorter than its count says"), std::string::npos) << refused[0];
    EXPECT_NE(refused[1].find("shorter than its count says"), std::string::npos) << refused[1];
    EXPECT_NE(refused[2].find("Cant find ./data/syncpoints.rys"), std::string::npos) << refused[2];
    EXPECT_EQ(LinesStarting(d.err, "vorlix: timeline not read again: ").size(), 3u) << d.err;
    // Each reload lands where the new timeline has the show.
    std::vector<std::string> seeks = LinesStarting(d.log, "Seek to ");
    ASSERT_EQ(seeks.size(), 2u) << d.log;
    for (const std::string& seek : seeks)
        EXPECT_NE(seek.find(": scene 4, 0 sync points in it, its start time 4.000 s"), std::string::npos) << seek;
    printf("reload delay: %s\n", LinesStarting(d.seen, "delay ").at(0).c_str());
}

// A timeline saved slowly, in pieces a tenth of a second apart for about two
// seconds: the viewer waits for it to stand still and takes it once, never
// half of it.
TEST(Viewer, WatchWaitsForAGrowingTimelineToStandStill)
{
    // A run in which the writer itself stood still for the viewer's quiet
    // time (a busy machine) may rightly take half a file: it is run again.
    Drive d;
    double longestGap = 0.0;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        d = RunScenario("grow");
        longestGap = LongestGap(d.seen);
        if (longestGap < kViewerQuietSeconds)
            break;
        printf("run %d: the writer stood still for %.3f s between two pieces; %s\n", attempt, longestGap,
               attempt < 3 ? "run again" : "only the end is checked");
    }
    ExpectCleanRun(d);
    EXPECT_GE(LinesStarting(d.seen, "wrote ").size(), 19u) << d.seen;
    EXPECT_EQ(d.seen.find("do not make the file"), std::string::npos) << d.seen;
    std::vector<std::string> read = LinesStarting(d.log, "Timeline read again: ");
    ASSERT_FALSE(read.empty()) << d.log;
    EXPECT_EQ(read.back(), "Timeline read again: 5 sync points") << d.log;
    if (longestGap < kViewerQuietSeconds) {
        EXPECT_EQ(read.size(), 1u) << d.log;
        EXPECT_EQ(LinesStarting(d.log, "Timeline not read again: "), std::vector<std::string>{}) << d.log;
        EXPECT_EQ(d.err.find("not read again"), std::string::npos) << d.err;
    }
}

TEST(Viewer, AMakersSavedTimelineReachesTheRunningShow)
{
    Drive d = RunScenario("maker", SourceDir() + "/tools/show.timeline");
    ExpectCleanRun(d);
    EXPECT_GE(LinesStarting(ReadText(d.dir + "/compile.txt"), "data/syncpoints.rys: compiled for").size(), 2u)
        << ReadText(d.dir + "/compile.txt");
    EXPECT_EQ(LinesStarting(d.log, "Timeline read again: ").size(), 1u) << d.log;
    printf("edit to picture: %s\n", LinesStarting(d.seen, "delay ").at(0).c_str());
}

TEST(Viewer, LoopStartsTheShowOverAtItsEnd)
{
    Drive d = RunScenario("loop");
    ExpectCleanRun(d);
    EXPECT_GE(LinesStarting(d.log, "Loop: the show starts over").size(), 2u) << d.log;
    for (const std::string& seek : LinesStarting(d.log, "Seek to "))
        EXPECT_TRUE(StartsWith(seek, "Seek to 0.000 s: scene 0, ")) << seek;
}

// A show that ends at 0 s cannot loop: it stands paused at 0, says so
// once, and the window is still heard (the title moves on, Escape ends it).
// Played from the start, and arriving through --watch, where a timeline
// that plays takes it on again.
TEST(Viewer, LoopStandsAtZeroWhenTheShowEndsBeforeItsFirstFrame)
{
    for (const char* scenario : {"loop-at-zero", "loop-watch-zero"}) {
        SCOPED_TRACE(scenario);
        Drive d = RunScenario(scenario);
        ExpectCleanRun(d);
        const std::string said = "the show ends before its first frame, so it is not looped: it stands paused at 0 s";
        EXPECT_EQ(LinesStarting(d.log, "Loop: the show ends"), std::vector<std::string>{"Loop: " + said}) << d.log;
        EXPECT_EQ(LinesStarting(d.err, "vorlix: --loop: "), std::vector<std::string>{"vorlix: --loop: " + said})
            << d.err;
        // It tried once, and did not start over again while it stood.
        EXPECT_EQ(LinesStarting(d.log, "Loop: the show starts over").size(), 1u) << d.log;
        EXPECT_EQ(LinesStarting(d.log, "Seek to 0.000 s: the show has ended before it").size(), 1u) << d.log;
    }
}

// The maker's keys in a real window: frame steps across the cut to scene 03
// change the scene in the title and the picture; a cut marked at a frame
// reached by Shift steps, put in that cut's place in the timeline the show
// watches, falls on that very frame (a frame step back is before it); the
// marks reach the standard output, the clipboard and the log alike; a file
// the show cannot read is named in the title until a good one comes; Space
// plays on from the frame stepped to.
TEST(Viewer, MakersStepToAFrameMarkItAndSeeRefusalsInTheTitle)
{
    Drive d = RunScenario("maker-keys");
    ExpectCleanRun(d);
    const char* landings[] = {"10.692 s: scene 1,", "30.192 s: scene 2,", "49.692 s: scene 3,",
                              // steps across the show's own cut, then 0.1 s on and back
                              "49.683 s: scene 2,", "49.700 s: scene 3,", "49.800 s: scene 3,", "49.700 s: scene 3,",
                              "49.600 s: scene 2,",
                              // the marked cut read in: it falls on 49.600 s, not on the 60th before
                              "49.600 s: scene 3,", "49.583 s: scene 2,", "49.600 s: scene 3,",
                              // the good file again after a refused one
                              "49.600 s: scene 3,"};
    std::vector<std::string> seeks = LinesStarting(d.log, "Seek to ");
    ASSERT_EQ(seeks.size(), sizeof landings / sizeof landings[0]) << d.log;
    for (size_t i = 0; i < seeks.size(); ++i)
        EXPECT_TRUE(StartsWith(seeks[i], std::string("Seek to ") + landings[i])) << seeks[i];

    // The 2976th 60th of a second is sample 2187360 at 44100 Hz.
    const std::vector<std::string> marks = {"2187360smp <scene  # 49.600 s", "2187360smp mark  # 49.600 s"};
    // The output's other lines are the program's own ("vorlix: the show ended ...").
    std::vector<std::string> lines;
    for (const std::string& line : Lines(ReadText(d.dir + "/out.txt")))
        if (!StartsWith(line, "vorlix: "))
            lines.push_back(line);
    EXPECT_EQ(lines, marks);
    EXPECT_EQ(LinesStarting(d.seen, "clipboard "),
              (std::vector<std::string>{"clipboard " + marks[0], "clipboard " + marks[1]}))
        << d.seen;
    EXPECT_EQ(LinesStarting(d.log, "Mark: "), (std::vector<std::string>{"Mark: " + marks[0], "Mark: " + marks[1]}))
        << d.log;

    // The picture changes with the scene across the show's cut and across
    // the marked one, and at 49.6 s from the old timeline to the new; the
    // frames on one side of a cut show one scene (its start, or 1/60 s
    // apart).
    std::map<std::string, double> distance;
    for (const std::string& line : LinesStarting(d.seen, "distance ")) {
        std::istringstream words(line.substr(9));
        std::string pair;
        double value = -1.0;
        words >> pair >> value;
        distance[pair] = value;
    }
    ASSERT_EQ(distance.size(), 5u) << d.seen;
    for (const char* across : {"old-before:old-after", "new-before:new-marked", "old-marked:new-marked"})
        EXPECT_GT(distance[across], 0.25) << across << "\n" << d.seen;
    for (const char* same : {"old-after:new-marked", "old-marked:new-before"}) {
        EXPECT_GE(distance[same], 0.0) << same << "\n" << d.seen;
        EXPECT_LT(distance[same], 0.1) << same << "\n" << d.seen;
    }

    EXPECT_NE(d.seen.find("  paused  timeline refused: Sync file syncpoints.rys is shorter than its count says\n"),
              std::string::npos)
        << d.seen;
    // Played on from 49.6 s, under the marked timeline's scene 03.
    std::vector<std::string> playing = LinesStarting(d.seen, "playing ");
    ASSERT_EQ(playing.size(), 1u) << d.seen;
    double at = std::atof(playing[0].substr(std::string("playing vorlix  ").size()).c_str());
    EXPECT_GE(at, 49.6) << playing[0];
    EXPECT_LT(at, 59.442) << playing[0];
    EXPECT_NE(playing[0].find("  scene 03  "), std::string::npos) << playing[0];
    EXPECT_EQ(playing[0].find("refused"), std::string::npos) << playing[0];
}

// The picture follows the listener: with the music heard 2 s late
// (--audio-offset 2000 on the silent output) the show's time stands at its
// start for the first 2 s of the music, then moves. Each title seen is
// within a second (the time to notice the music's start, and the title's
// rounding) of what the delayed clock allows; a clock that ignores the
// delay shows about 2 s more.
TEST(Viewer, TheShowTimeWaitsForADelayedListener)
{
    Drive d = RunScenario("offset");
    ExpectCleanRun(d);
    const double kDelay = 2.0, kNotice = 1.0;
    int titled = 0;
    for (const std::string& line : LinesStarting(d.seen, "seen ")) {
        std::istringstream words(line.substr(5));
        double since = -1.0, shown = -1.0;
        std::string name;
        if (!(words >> since >> name >> shown) || name != "vorlix")
            continue; // before the first title with a time
        ++titled;
        EXPECT_LE(shown, std::max(0.0, since - kDelay) + kNotice) << line;
    }
    EXPECT_GT(titled, 0) << d.seen;
    EXPECT_EQ(LinesStarting(d.seen, "moved vorlix  ").size(), 1u) << d.seen;
}

TEST(Viewer, WatchRefusesAFifoOrAFolderAndGoesOn)
{
    Drive d = RunScenario("watch-odd");
    ExpectCleanRun(d);
    std::vector<std::string> refused = LinesStarting(d.log, "Timeline not read again: ");
    EXPECT_EQ(refused, (std::vector<std::string>{
                           "Timeline not read again: Sync file ./data/syncpoints.rys is not a regular file; the show "
                           "goes on as it was",
                           "Timeline not read again: Sync file ./data/syncpoints.rys is a directory, not a file; the "
                           "show goes on as it was"}))
        << d.log;
    EXPECT_EQ(LinesStarting(d.err, "vorlix: timeline not read again: ").size(), 2u) << d.err;
    EXPECT_EQ(LinesStarting(d.seen, "moving ").size(), 2u) << d.seen;
}

} // namespace
