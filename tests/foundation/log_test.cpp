// The log file and the fatal path.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// Runs in a child whose working directory is a fresh folder.
void TwoRuns(void*)
{
    PlatformDeleteFile("demo.log");
    Log("first run %d\n", 1);
    PlatformDeleteFile("demo.log"); // what the next start does
    Log("second run\n");
    Log("second %s\n", "again");
}

void PercentAndLength(void*)
{
    Log("value: %s\n", "100% sure %d %s");
    std::string big(2000, 'x');
    Log("%s", big.c_str());
}

void FatalWithPlaceholder(void*)
{
    Log("before\n");
    errno = ENOENT;
    Fatal("Cant find %s!", "./data/melva.ogg");
}

void FatalWithoutArgument(void*)
{
    errno = EACCES;
    Fatal("FMOD: Init Error!", nullptr);
}

// What the failing call recorded wins over whatever errno is by then.
void FatalWithRecordedWords(void*)
{
    PlatformRecordFailure("not an Ogg Vorbis stream");
    errno = EAGAIN;
    Fatal("Cant find %s!", "./data/melva.ogg");
}

// Recorded on another thread (the music opens on one of its own), from the
// failing call's own error; the main thread's errno is unrelated.
void FatalWithErrorFromAnotherThread(void*)
{
    std::thread opener([]() {
        if (!fopen("no-such-file.3ds", "rb"))
            PlatformRecordError(PlatformLastError());
        errno = 0;
    });
    opener.join();
    errno = 0;
    Fatal("RyModel3DS: Error loading %s\n", "./data/scene00/scene_00.3ds");
}

// The latest record counts, and it stays on its one line.
void FatalWithLatestRecordOnOneLine(void*)
{
    PlatformRecordFailure("an earlier failure");
    PlatformRecordFailure("at byte 9: two\nlines\r\n");
    Fatal("RyModel3DS: No Camera found.\n", nullptr);
}

// Each writes a message of 2,000 characters (and a line end) through one
// way of logging, the standard error stream going to err.txt.
const std::string kLongMessage = std::string(1000, 'p') + std::string(1000, 'q');

void RedirectStderr()
{
    if (!freopen("err.txt", "w", stderr))
        _exit(3);
}

void LongThroughLog(void*)
{
    RedirectStderr();
    Log("%s\n", kLongMessage.c_str());
    fflush(stderr); // the child ends with _exit
}

void LongThroughLogProblem(void*)
{
    RedirectStderr();
    SetProblemEcho();
    LogProblem("%s\n", kLongMessage.c_str());
    fflush(stderr); // the child ends with _exit
}

void LongThroughLogAndSay(void*)
{
    RedirectStderr();
    LogAndSay("%s\n", kLongMessage.c_str());
    fflush(stderr); // the child ends with _exit
}

struct DestructorProbe {
    ~DestructorProbe() { Log("destructor ran\n"); }
};

void FatalSkipsDestructors(void*)
{
    static DestructorProbe probe;
    (void)probe;
    errno = 0;
    Fatal("stop\n", nullptr);
}

// Each way of writing to the log, each write without a line end of its
// own, then a line that must start on a line of its own.
void WritesWithoutLineEnds(void*)
{
    std::string why;
    Log("logged");
    LogProblem("a problem");
    LogAndSay("said");
    LogChecked("checked", &why);
    Log("%s\n", std::string(2000, 'y').c_str()); // its line end cut off
    Log("logged\r\n");
    Log("next\n");
}

void LogIntoDirectory(void*)
{
    mkdir("demo.log", 0755); // the log cannot be opened as a file
    Log("dropped\n");
    Log("dropped too\n");
    rmdir("demo.log");
    Log("kept\n");
}

TEST(Log, TwoRunsKeepOnlyTheSecond)
{
    std::string dir = MakeTempDir("log");
    ChildResult r = RunInChild(dir, TwoRuns, nullptr);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(ReadText(dir + "/demo.log"), "second run\nsecond again\n");
}

TEST(Log, PercentSignsInArgumentsAndTheLengthLimit)
{
    std::string dir = MakeTempDir("log");
    ASSERT_TRUE(RunInChild(dir, PercentAndLength, nullptr).exited);
    std::string text = ReadText(dir + "/demo.log");
    std::string first = "value: 100% sure %d %s\n";
    ASSERT_EQ(text.substr(0, first.size()), first);
    EXPECT_EQ(text.substr(first.size()), std::string(1023, 'x') + "\n")
        << "a 2000-character message keeps 1023, and its line end";
}

TEST(Log, EveryWriteEndsItsLine)
{
    std::string dir = MakeTempDir("log");
    ASSERT_TRUE(RunInChild(dir, WritesWithoutLineEnds, nullptr).exited);
    EXPECT_EQ(ReadText(dir + "/demo.log"),
              "logged\na problem\nsaid\nchecked\n" + std::string(1023, 'y') + "\nlogged\r\nnext\n");
}

// A line is cut at 1023 characters; a problem (a shader's compile log, the
// data folders tried) is kept whole, in demo.log and on the terminal.
TEST(Log, ProblemsAreKeptWholeWhereLinesAreCut)
{
    const struct {
        const char* what;
        void (*body)(void*);
        std::string logged, said;
    } cases[] = {
        {"Log", LongThroughLog, kLongMessage.substr(0, 1023) + "\n", ""},
        {"LogProblem with its echo", LongThroughLogProblem, kLongMessage + "\n", "vorlix: " + kLongMessage + "\n"},
        {"LogAndSay", LongThroughLogAndSay, kLongMessage + "\n", "vorlix: " + kLongMessage + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = MakeTempDir("log");
        ChildResult r = RunInChild(dir, c.body, nullptr);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << Outcome(r);
        EXPECT_EQ(c.logged, ReadText(dir + "/demo.log"));
        EXPECT_EQ(c.said, ReadText(dir + "/err.txt"));
    }
}

TEST(Log, MissingLogFileDropsTheMessageAndGoesOn)
{
    std::string dir = MakeTempDir("log");
    ChildResult r = RunInChild(dir, LogIntoDirectory, nullptr);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadText(dir + "/demo.log"), "kept\n");
}

struct FatalCase {
    const char* what;
    void (*body)(void*);
    std::string expected;
};

TEST(Fatal, LogsTheMessageAndTheRecordedReasonThenExitsWithOne)
{
    char enoent[256], eacces[256], success[256];
    PlatformErrorText(ENOENT, enoent, sizeof enoent);
    PlatformErrorText(EACCES, eacces, sizeof eacces);
    PlatformErrorText(0, success, sizeof success);
    const FatalCase cases[] = {
        {"placeholder without line end runs into the error line", FatalWithPlaceholder,
         std::string("before\nCant find ./data/melva.ogg!GetLastError: ") + enoent + "\n"},
        {"no placeholder and a null argument", FatalWithoutArgument,
         std::string("FMOD: Init Error!GetLastError: ") + eacces + "\n"},
        {"static destructors do not run", FatalSkipsDestructors,
         std::string("stop\nGetLastError: ") + success + "\n"},
        {"recorded words", FatalWithRecordedWords,
         "Cant find ./data/melva.ogg!GetLastError: not an Ogg Vorbis stream\n"},
        {"recorded error of a call on another thread", FatalWithErrorFromAnotherThread,
         std::string("RyModel3DS: Error loading ./data/scene00/scene_00.3ds\nGetLastError: ") + enoent + "\n"},
        {"latest record, on one line", FatalWithLatestRecordOnOneLine,
         "RyModel3DS: No Camera found.\nGetLastError: at byte 9: two lines  \n"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = MakeTempDir("fatal");
        ChildResult r = RunInChild(dir, c.body, nullptr);
        ASSERT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(ReadText(dir + "/demo.log"), c.expected);
    }
}

} // namespace
