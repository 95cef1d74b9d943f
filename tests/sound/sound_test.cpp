// What a listener hears: the built program and the audio layer played
// through a private PulseAudio server (tests/support/pulse_session.sh) whose
// null sink's monitor is recorded, then compared with the music.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const int kSkipped = 77; // pulse_session.sh: no server installed

std::string Session()
{
    return "exec bash " + ShellQuote(SourceDir() + "/tests/support/pulse_session.sh") + " ";
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The number after "key" on its line of the tool's output, or -1.
double Figure(const std::string& text, const std::string& key, int index = 0)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first != key)
            continue;
        double value = -1.0;
        for (int i = 0; i <= index; ++i)
            words >> value;
        return value;
    }
    return -1.0;
}

} // namespace

// Fullscreen at 1920 x 1080 from 30 s, two CPU-bound processes beside it,
// and beside it too a peer client (pacat) playing the same music at the
// show's latency through the same server, recorded with it: the recording
// holds the music from where it started, block by block. On a busy machine
// the rig itself falters (the peer gaps too), so silent gaps of 1 ms or
// more where the music has sound fail only in a run where the peer did not
// gap, or when the show gaps more often or longer than the peer. (Where in
// the run each gapped is printed, "unmatched" counting the show's gaps
// with none of the peer's near them; a stall hits the two at random
// moments, so it is not failed on.)
TEST(Sound, LivePlayOnABusyMachineIsHeardWholeAndInOrder)
{
    const int kSeconds = 16;
    std::string dir = RunDirWithShowData("sound-busy");
    ASSERT_FALSE(dir.empty());
    std::string compare = ShellQuote(BinaryDir() + "/tests/sound/sound_compare");
    std::string seen;
    ASSERT_EQ(0, RunCommand(dir, compare + " --music data/melva.ogg 30 " + std::to_string(kSeconds + 8) + " peer.raw",
                            300.0, &seen)
                     .exitCode)
        << seen;
    ChildResult run = RunCommand(dir,
                                 "exec bash " + ShellQuote(SourceDir() + "/tests/support/pulse_session.sh") +
                                     " --beside bash " + ShellQuote(SourceDir() + "/tests/sound/drive_sound.sh") +
                                     " --peer peer.raw " + ShellQuote(DemoBinary()) + " " +
                                     std::to_string(kSeconds) + " --from 30",
                                 1500.0, &seen);
    if (run.exited && run.exitCode == kSkipped)
        GTEST_SKIP() << seen;
    ASSERT_TRUE(Has(seen, "playing")) << seen << ReadText(dir + "/demo.log");
    ASSERT_TRUE(Has(seen, "recorded")) << seen;
    EXPECT_TRUE(Has(seen, "exit 0")) << seen;
    std::string err = ReadText(dir + "/err.txt");
    EXPECT_FALSE(Has(err, "silently")) << "the server was there: " << err;
    EXPECT_TRUE(Has(ReadText(dir + "/demo.log"), "FMOD: Using pulseaudio"));

    std::string figures;
    ChildResult compared = RunCommand(dir, compare + " --beside rec.raw data/melva.ogg 30", 300.0, &figures);
    ASSERT_TRUE(compared.exited && compared.exitCode == 0) << figures;
    printf("%s%s", seen.c_str(), figures.c_str()); // for the record, pass or fail
    EXPECT_GE(Figure(figures, "show-compared"), 15.0) << figures;
    EXPECT_GE(Figure(figures, "peer-compared"), 15.0) << figures;
    const double showGaps = Figure(figures, "show-gaps"), peerGaps = Figure(figures, "peer-gaps");
    ASSERT_GE(showGaps, 0.0) << figures;
    if (showGaps > 0.0) {
        EXPECT_GT(peerGaps, 0.0) << "the show gapped in a run where the peer did not:\n" << figures;
        EXPECT_LE(showGaps, peerGaps) << "the show gapped more often than the peer:\n" << figures;
        EXPECT_LE(Figure(figures, "show-gaps", 2), Figure(figures, "peer-gaps", 2))
            << "the show's gaps last longer than the peer's together:\n" << figures;
    }
    // Float samples pass the server untouched at full volume: every block
    // of 1024 frames is within 0.001 of the music's, but where the recorder
    // lost some of the music for both.
    EXPECT_LE(Figure(figures, "show-mismatched"), Figure(figures, "peer-mismatched")) << figures;
}

// The show time a title line gives ("paused vorlix  34.1 s  scene ..."), or -1.
double TitleTime(const std::string& seen, const std::string& prefix)
{
    std::istringstream in(seen);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) {
            std::istringstream words(line.substr(prefix.size()));
            std::string name;
            double at = -1.0;
            words >> name >> at;
            return at;
        }
    return -1.0;
}

// "segment K START END MISMATCHED GAPS LARGEST" of sound_compare
// --segments, or nothing.
std::vector<double> Segment(const std::string& figures, int k)
{
    std::istringstream in(figures);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        int index = 0;
        double start, end, mismatched, gaps, largest;
        if (words >> key >> index >> start >> end >> mismatched >> gaps >> largest && key == "segment" &&
            index == k)
            return {start, end, mismatched, gaps, largest};
    }
    return {};
}

// The time of the last "Seek to T s" line of a log, or -1.
double LastSeek(const std::string& log)
{
    double at = -1.0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 8, "Seek to ") == 0)
            at = atof(line.c_str() + 8);
    return at;
}

// A seek while paused in the viewer is heard where it landed: after the
// pause the sound stops, and on resume it comes back at the time the seek
// landed on (demo.log's "Seek to", which the title shows rounded to 0.1 s)
// within one frame at 60 frames a second, each stretch the music's block
// for block. Underruns of a busy machine add silence inside a stretch (and
// the server may drop a little of the music there); they are counted, not
// failed (the busy test weighs them against a peer).
TEST(Sound, PauseAndSeekInTheViewerAreHeardWhereTheTitleSays)
{
    std::string dir = RunDirWithShowData("sound-viewer");
    ASSERT_FALSE(dir.empty());
    std::string seen;
    ChildResult run = RunCommand(dir,
                                 Session() + "bash " + ShellQuote(SourceDir() + "/tests/sound/drive_viewer_sound.sh") +
                                     " " + ShellQuote(DemoBinary()),
                                 1500.0, &seen);
    if (run.exited && run.exitCode == kSkipped)
        GTEST_SKIP() << seen;
    const double paused = TitleTime(seen, "paused "), moved = TitleTime(seen, "moved ");
    const double landed = LastSeek(ReadText(dir + "/demo.log"));
    ASSERT_GT(paused, 30.0) << seen;
    ASSERT_GT(moved, paused) << seen;
    EXPECT_NEAR(moved, landed, 0.051) << "the title shows where the seek landed";
    EXPECT_TRUE(Has(seen, "exit 0")) << seen;

    std::string figures;
    ChildResult compare = RunCommand(dir,
                                     ShellQuote(BinaryDir() + "/tests/sound/sound_compare") +
                                         " --segments rec.raw data/melva.ogg 30 " + std::to_string(landed),
                                     300.0, &figures);
    ASSERT_TRUE(compare.exited && compare.exitCode == 0) << figures;
    printf("%s%s", seen.c_str(), figures.c_str());
    std::vector<double> before = Segment(figures, 1), after = Segment(figures, 2);
    ASSERT_EQ(before.size(), 5u) << figures;
    ASSERT_EQ(after.size(), 5u) << "no sound after the resume: " << figures;
    EXPECT_NEAR(before[0], 30.0, 0.005) << figures;
    EXPECT_LT(before[1], landed) << figures;
    EXPECT_NEAR(after[0], landed, 1.0 / 60.0) << figures;
    EXPECT_EQ(before[2], 0.0) << "blocks differing from the music: " << figures;
    EXPECT_EQ(after[2], 0.0) << "blocks differing from the music: " << figures;
}

// Sync points report when their clicks are heard, not when they are mixed
// 80 ms ahead: the median within 10 ms and the largest within 25 ms.
TEST(Sound, SyncPointsReportWhenTheirClicksAreHeard)
{
    std::string dir = MakeTempDir("sound-clicks");
    std::string seen;
    ChildResult run =
        RunCommand(dir, Session() + ShellQuote(BinaryDir() + "/tests/sound/heard_sync_probe") + " pulse --check",
                   300.0, &seen);
    if (run.exited && run.exitCode == kSkipped)
        GTEST_SKIP() << seen;
    EXPECT_TRUE(run.exited && run.exitCode == 0) << seen;
    EXPECT_TRUE(Has(seen, "output: pulseaudio")) << seen;
    printf("%s", seen.substr(0, seen.find("  click")).c_str());
}

// With the server's sink suspended (pactl suspend-sink, as pasuspender
// does) the output never asks for sound: no sync point fired, and the show
// ran on past its "finish" until Escape. The audio layer keeps time on a
// steady clock once the output has not asked for longer than its buffer,
// says so once in the log, and the show ends at its "finish".
TEST(Sound, ASuspendedSinkStillEndsTheShowAtItsFinish)
{
    std::string dir = RunDirWithShowData("sound-suspended");
    ASSERT_FALSE(dir.empty());
    std::string script =
        ". " + ShellQuote(SourceDir() + "/tests/support/waits.sh") + "\n"
        "export SDL_AUDIODRIVER=pulseaudio\n"
        "pactl suspend-sink out 1 || exit 3\n" +
        ShellQuote(DemoBinary()) + " --window 640x360 --from 143 > out.txt 2> err.txt & show=$!\n"
        "wait_until $start_limit 'the music starting' eval 'log_has \"FMOD: Unpausing\" || ended $show' || "
        "{ kill $show; exit 4; }\n"
        "wait_until $step_limit 'the show ending by itself' ended $show || { kill $show; wait $show; exit 5; }\n"
        "wait $show; echo \"exit $?\"\n"
        "pactl list short sinks\n";
    WriteBytes(dir + "/drive.sh", std::vector<unsigned char>(script.begin(), script.end()));
    std::string seen;
    ChildResult run = RunCommand(dir, Session() + "bash drive.sh", 1500.0, &seen);
    if (run.exited && run.exitCode == kSkipped)
        GTEST_SKIP() << seen;
    std::string log = ReadText(dir + "/demo.log");
    ASSERT_TRUE(run.exited && run.exitCode == 0) << Outcome(run) << "\n" << seen << "\n" << log;
    EXPECT_TRUE(Has(seen, "exit 0")) << seen;
    EXPECT_TRUE(Has(ReadText(dir + "/out.txt"), "the sync point \"finish\"")) << ReadText(dir + "/out.txt");
    EXPECT_TRUE(Has(log, "FMOD: Using pulseaudio\n")) << log;
    const std::string notice = "FMOD: the output has not asked for sound for longer than its ";
    size_t at = log.find(notice);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(notice, at + 1), std::string::npos) << "said once\n" << log;
    // The sink stood suspended all along.
    bool suspended = false;
    for (const std::string& line : Lines(seen))
        if (line.find("\tout\t") != std::string::npos)
            suspended = line.find("SUSPENDED") != std::string::npos;
    EXPECT_TRUE(suspended) << seen;
}

// Without any sound server or card the show plays silently: ALSA says
// nothing on the terminal, a run with options says once why there is no
// sound, and a plain run says nothing at all.
TEST(Sound, WithoutAnyOutputTheTerminalHearsOneLineOrNothing)
{
    std::string dir = RunDirWithShowData("sound-none");
    ASSERT_FALSE(dir.empty());
    struct Case {
        const char* what;
        const char* options;
        bool saysSilent;
        const char* title; // part of the window's title, when looked at
    } cases[] = {
        {"plain run", "", false, nullptr},
        {"with options", "--from 140", true, nullptr},
        // The viewer's title shows an audio offset while it is not 0.
        {"with an audio offset", "--window 960x540 --from 100 --audio-offset 120", true, "  audio offset +120 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunCommand(dir, "rm -f demo.log", 10.0, nullptr);
        // No server to reach: a runtime folder of its own, nothing named,
        // and none started on demand.
        std::string script =
            "export XDG_RUNTIME_DIR=$(mktemp -d); unset SDL_AUDIODRIVER PULSE_SERVER; "
            "echo 'autospawn = no' > client.conf; export PULSE_CLIENTCONFIG=$PWD/client.conf; " +
            ShellQuote(DemoBinary()) + " " + c.options +
            " > out.txt 2> err.txt & p=$!; "
            "for i in $(seq 1 3000); do grep -q 'FMOD: Unpausing' demo.log 2>/dev/null && break; "
            "kill -0 $p 2>/dev/null || break; sleep 0.2; done; "
            "grep -q 'FMOD: Unpausing' demo.log || echo 'timeout 600s waiting for FMOD: Unpausing'; " +
            std::string(c.title ? "for i in $(seq 1 600); do t=$(xdotool search --name '^vorlix' getwindowname 2>/dev/null | "
                                  "head -1); case \"$t\" in *'audio offset'*) break;; esac; sleep 0.2; done; "
                                  "echo \"title $t\"; "
                                  // No window manager gives a window focus: a click does.
                                  "w=$(xdotool search --name '^vorlix' | head -1); "
                                  "xdotool mousemove --window \"$w\" 20 20 click 1; "
                                : "") +
            "xdotool key Escape; for i in $(seq 1 300); do kill -0 $p 2>/dev/null || break; sleep 0.2; done; "
            "if kill -0 $p 2>/dev/null; then echo 'timeout 60s waiting for the show to end after Escape'; kill $p; fi; "
            "wait $p; echo exit $?";
        std::string seen;
        RunCommand(dir, script, 900.0, &seen);
        EXPECT_TRUE(Has(seen, "exit 0")) << seen;
        if (c.title) {
            EXPECT_TRUE(Has(seen, c.title)) << seen;
        }
        EXPECT_TRUE(Has(ReadText(dir + "/demo.log"), "FMOD: Using dummy"));
        std::string err = ReadText(dir + "/err.txt");
        EXPECT_FALSE(Has(err, "ALSA")) << err;
        const char* wanted = c.saysSilent ? "vorlix: no sound output found; the music plays silently in real time\n" : "";
        EXPECT_EQ(err, wanted);
    }
}
