// The program as installed: `cmake --install` into a prefix of its own and
// the Debian package unpacked, each run from folders that have nothing to do
// with the build, as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../export/media_probe.h"
#include "support/test_support.h"

namespace {

// Every file an install holds, relative to its prefix; the show's data is
// checked against a fresh data set as well.
const std::set<std::string> kInstalledFiles = {
    "bin/vorlix",
    "bin/vorlix-data",
    "share/applications/vorlix.desktop",
    "share/icons/hicolor/256x256/apps/vorlix.png",
    "share/man/man6/vorlix.6",
    "share/man/man1/vorlix-data.1",
    "share/doc/vorlix/README.md",
    "share/doc/vorlix/LICENSE",
    "share/doc/vorlix/copyright",
};
const char kDataUnderPrefix[] = "share/vorlix/data";

// RunCommand keeps the command's output in a file of the folder it runs
// in; these runs stand in folders that must hold only what the program
// writes (or that take no file at all), so the output goes elsewhere.
ChildResult RunAt(const std::string& dir, const std::string& command, double limitSeconds,
                  std::string* output = nullptr)
{
    return RunCommand(MakeTempDir("output"), "cd " + ShellQuote(dir) + " && " + command, limitSeconds, output);
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// The text's lines that are not empty, as a set.
std::set<std::string> LineSet(const std::string& text)
{
    std::set<std::string> lines;
    for (const std::string& line : Lines(text))
        if (!line.empty())
            lines.insert(line);
    return lines;
}

// Files (not folders) under root, relative to it.
std::set<std::string> FilesUnder(const std::string& root)
{
    std::string out;
    RunAt(root, "find . -type f -o -type l | sed 's|^\\./||'", 60, &out);
    return LineSet(out);
}

// What an install or an unpacked package must hold: the files above and
// the whole data set, nothing else.
void ExpectTheInstallLayout(const std::string& prefix)
{
    std::set<std::string> rest;
    for (const std::string& f : FilesUnder(prefix))
        if (f.compare(0, sizeof kDataUnderPrefix, std::string(kDataUnderPrefix) + "/") != 0)
            rest.insert(f);
    EXPECT_EQ(kInstalledFiles, rest);
    std::string out;
    ChildResult r = RunAt(prefix, "diff -r " + ShellQuote(SharedShowData() + "/data") + " " + kDataUnderPrefix, 60,
                          &out);
    EXPECT_EQ(0, r.exitCode) << "the installed data differs from a fresh data set:\n" << out;
}

// A run of an installed program: its exit, what it printed on each stream,
// and the log it left.
struct ProgramRun {
    ChildResult result;
    std::string out, err, log;
};

ProgramRun RunIn(const std::string& dir, const std::string& command)
{
    ProgramRun run;
    std::string streams = MakeTempDir("streams");
    run.result = RunAt(dir, command + " > " + ShellQuote(streams + "/out.txt") + " 2> " + ShellQuote(streams + "/err.txt"),
                       kStartLimitSeconds + 3 * kStepLimitSeconds);
    run.out = ReadText(streams + "/out.txt");
    run.err = ReadText(streams + "/err.txt");
    run.log = ReadText(dir + "/demo.log");
    return run;
}

std::string Describe(const ProgramRun& run)
{
    return Outcome(run.result) + "\nstdout:\n" + run.out + "\nstderr:\n" + run.err + "\ndemo.log:\n" + run.log;
}

// Two seconds of the show exported from an empty folder with the
// program at bin: the data beside it is found, and the log and the video
// land in the folder it was started in.
void ExpectTwoSecondsExported(const std::string& prefix)
{
    std::string here = MakeTempDir("empty");
    ProgramRun run = RunIn(here, ShellQuote(prefix + "/bin/vorlix") + " --export x.mp4 --to 2");
    ASSERT_EQ(0, run.result.exitCode) << Describe(run);
    EXPECT_EQ("Data folder: " + prefix + "/" + kDataUnderPrefix, FirstLine(run.log));
    EXPECT_EQ((std::set<std::string>{"demo.log", "x.mp4"}), FilesUnder(here));
    std::vector<std::map<std::string, std::string>> streams = Probe(here + "/x.mp4");
    ASSERT_EQ(2u, streams.size());
    EXPECT_EQ("video", streams[0]["codec_type"]);
    EXPECT_EQ("120", streams[0]["nb_read_frames"]) << "two seconds at 60 frames a second";
}

// The README installs from a tree built with the tests off: its default
// target must make the show's data and the icon the install takes. (In a
// tree with the tests the install test's own dependency makes them anyway.)
// Read from the default target's rules in the generated makefiles, without
// building the tree.
TEST(PlainBuild, DefaultTargetMakesWhatTheInstallTakes)
{
    std::string tree = MakeTempDir("plain-build");
    std::string out;
    ChildResult r = RunAt(tree,
                          ShellQuote(VORLIX_CMAKE) + " -G 'Unix Makefiles' -S " + ShellQuote(SourceDir()) +
                              " -B . -DVORLIX_TESTS=OFF -DVORLIX_BENCHMARKS=OFF",
                          kStepLimitSeconds, &out);
    ASSERT_EQ(0, r.exitCode) << Outcome(r) << "\n" << out;
    std::set<std::string> all;
    for (const std::string& line : Lines(ReadText(tree + "/CMakeFiles/Makefile2")))
        if (line.compare(0, 5, "all: ") == 0)
            all.insert(line.substr(5));
    EXPECT_EQ(1u, all.count("CMakeFiles/vorlix_install_made.dir/all")) << "the default target makes no data to install";
    const std::string rules = ReadText(tree + "/CMakeFiles/vorlix_install_made.dir/build.make");
    for (const char* made : {"install-made/data.stamp", "install-made/icon/vorlix.png"})
        EXPECT_NE(std::string::npos, rules.find("CMakeFiles/vorlix_install_made: " + std::string(made))) << made;
}

class Installed : public ::testing::Test {
protected:
    static std::string prefix;
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(SharedShowData().empty());
        prefix = MakeTempDir("prefix");
        std::string out;
        ChildResult r = RunAt(prefix,
                              ShellQuote(VORLIX_CMAKE) + " --install " + ShellQuote(BinaryDir()) + " --prefix " +
                                  ShellQuote(prefix),
                              kStepLimitSeconds, &out);
        ASSERT_EQ(0, r.exitCode) << Outcome(r) << "\n" << out;
    }
    std::string Vorlix() const { return ShellQuote(prefix + "/bin/vorlix"); }
};
std::string Installed::prefix;

TEST_F(Installed, HoldsTheProgramsDataManualsDesktopEntryAndLicencesOnly)
{
    ExpectTheInstallLayout(prefix);
    std::string out;
    ChildResult r = RunAt(prefix, "desktop-file-validate share/applications/vorlix.desktop", 60, &out);
    EXPECT_EQ(0, r.exitCode) << out;
    // The entry's icon is the one installed for it.
    EXPECT_NE(std::string::npos, ReadText(prefix + "/share/applications/vorlix.desktop").find("\nIcon=vorlix\n"));
    for (const char* page : {"share/man/man6/vorlix.6", "share/man/man1/vorlix-data.1"}) {
        r = RunAt(prefix, std::string("groff -man -ww -z ") + page + " 2>&1", 60, &out);
        EXPECT_TRUE(r.exitCode == 0 && out.empty()) << page << ":\n" << out;
    }
}

// The tool carries the show's timeline: with no source tree in reach it
// makes the same data as the build's own.
TEST_F(Installed, DataToolMakesTheShowsDataFromAnyFolder)
{
    std::string here = MakeTempDir("tool");
    std::string out;
    ChildResult r = RunCommand(here, ShellQuote(prefix + "/bin/vorlix-data") + " make made", kStartLimitSeconds, &out);
    ASSERT_EQ(0, r.exitCode) << Outcome(r) << "\n" << out;
    r = RunCommand(here, "diff -r " + ShellQuote(SharedShowData() + "/data") + " made", 60, &out);
    EXPECT_EQ(0, r.exitCode) << out;
}

TEST_F(Installed, ExportsFromAnUnrelatedEmptyFolder)
{
    ExpectTwoSecondsExported(prefix);
}

// Which data folder a run takes, by its log's first line. Each run is a
// short export, which loads the whole show as a live run does.
TEST_F(Installed, TakesDotDataFirstThenTheInstalledDataAndDataOverBoth)
{
    const std::string installed = prefix + "/" + kDataUnderPrefix;
    const std::string other = SharedShowData() + "/data";
    const struct {
        const char* what;
        const char* setUp; // shell commands in the run's folder; $OTHER is a data folder
        std::string options;
        std::string used;
    } cases[] = {
        {"./data present wins", "ln -s \"$OTHER\" data", "", "./data"},
        // This ./data has no music: taken, it would fail the run.
        {"--data wins over ./data and the installed data", "mkdir data && cp \"$OTHER/syncpoints.rys\" data/",
         "--data " + ShellQuote(other), other},
        {"--data as typed, less its trailing slashes", "true", "--data " + ShellQuote(other + "//"), other},
        {"a ./data without the sync file is passed over", "mkdir data && touch data/melva.ogg", "", installed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string here = MakeTempDir("choose");
        ASSERT_EQ(0, RunAt(here, "OTHER=" + ShellQuote(other) + "; " + c.setUp, 60).exitCode);
        ProgramRun run = RunIn(here, Vorlix() + " " + c.options + " --export x.mp4 --to 0.1");
        ASSERT_EQ(0, run.result.exitCode) << Describe(run);
        EXPECT_EQ("Data folder: " + c.used, FirstLine(run.log));
    }
}

TEST_F(Installed, DataThatIsNoFolderIsRefusedBeforeAnythingOpens)
{
    std::string here = MakeTempDir("nofolder");
    WriteBytes(here + "/file", {'x'});
    for (const char* given : {"missing", "file"}) {
        SCOPED_TRACE(given);
        ProgramRun run = RunIn(here, Vorlix() + " --data " + given + " --export x.mp4 --to 0.1");
        EXPECT_EQ(2, run.result.exitCode) << Describe(run);
        EXPECT_EQ(std::string("vorlix: --data: '") + given + "' is not a folder\n", run.err);
        EXPECT_FALSE(FileExists(here + "/demo.log"));
    }
}

// /proc takes no new file, not even from root (the tests' user): the log
// cannot be written there. The show says so once and runs all the same; the
// video goes to a folder that can be written.
TEST_F(Installed, AFolderThatCannotBeWrittenGivesAMessageAndTheShowRuns)
{
    std::string out = MakeTempDir("video");
    ProgramRun run = RunIn("/proc", Vorlix() + " --export " + ShellQuote(out + "/x.mp4") + " --to 0.5");
    ASSERT_EQ(0, run.result.exitCode) << Describe(run);
    EXPECT_NE(std::string::npos, run.err.find("vorlix: demo.log cannot be written here (")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("); the show goes on without a log\n")) << run.err;
    EXPECT_TRUE(FileExists(out + "/x.mp4"));
}

// The desktop entry, started as a desktop starts it (GIO's launcher, which
// reads the entry's Exec by the desktop entry rules): the show plays in the
// user's state folder, made for it, and keeps its log there. Where that
// folder cannot be made, the entry once started nothing and said nothing:
// the show starts all the same, in a fresh temporary folder, else in the
// home folder, and plays without a log where it cannot write one. /proc
// takes no new folder or file, not even from root (the tests' user).
TEST_F(Installed, DesktopEntryStartsTheShowWhereverItsStateFolderCannotBeMade)
{
    struct Case {
        const char* what;
        const char* setUp;    // shell commands run first, in the test's home
        const char* settings; // the environment the desktop starts the entry in
        const char* where;    // a pattern of the folder the show stands in
        bool logged;
    } cases[] = {
        {"the state folder, made for it", "", "", "$HOME/.local/state/vorlix", true},
        {"a file where the state folder goes", "mkdir -p .local/state && touch .local/state/vorlix", "",
         "$TMPDIR/vorlix.*", true},
        {"no state or temporary folder can be made", "", "XDG_STATE_HOME=/proc/vorlix-state TMPDIR=/proc/vorlix-tmp",
         "$HOME", true},
        {"no folder that can be written", "", "HOME=/proc TMPDIR=/proc/vorlix-tmp", "/proc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string home = MakeTempDir("home");
        std::string tmp = MakeTempDir("tmp");
        // The show's process, found by the folder it stands in.
        std::string script =
            std::string(c.setUp) + "\n"
            "export HOME=" + ShellQuote(home) + " TMPDIR=" + ShellQuote(tmp) + " PATH=" + ShellQuote(prefix + "/bin") +
            ":$PATH\n"
            "unset XDG_STATE_HOME\n"
            "export SDL_AUDIODRIVER=dummy " + c.settings + "\n"
            "where=\"" + c.where + "\"\n"
            "gio launch " + ShellQuote(prefix + "/share/applications/vorlix.desktop") + " || exit 10\n"
            "show() { for p in /proc/[0-9]*; do [ \"$(cat $p/comm 2>/dev/null)\" = vorlix ] || continue; "
            "case \"$(readlink $p/cwd)\" in $where) pid=${p#/proc/}; cwd=$(readlink $p/cwd); return 0;; esac; done; "
            "return 1; }\n"
            "wait_until $start_limit 'the show running in '\"$where\" show || exit 11\n"
            "echo \"stands in $cwd\"\n" +
            (c.logged ? "wait_until $start_limit 'the music starting' log_has 'FMOD: Unpausing' 1 \"$cwd/demo.log\" "
                        "|| { kill $pid; exit 12; }\n"
                      : "") +
            "wait_until $start_limit 'the keyboard focus on the window' focused '^vorlix' || { kill $pid; exit 13; }\n"
            "escape_until_ended $pid || { kill $pid; exit 14; }\n"
            "echo ended\n";
        std::string output;
        ChildResult r = RunWaitingScript(home, script, kStartLimitSeconds * 3 + 2 * kStepLimitSeconds, &output);
        EXPECT_EQ(0, r.exitCode) << Outcome(r) << "\n" << output;
        std::string cwd;
        for (const std::string& line : Lines(output))
            if (line.compare(0, 10, "stands in ") == 0)
                cwd = line.substr(10);
        if (c.logged) {
            EXPECT_EQ("Data folder: " + prefix + "/" + kDataUnderPrefix, FirstLine(ReadText(cwd + "/demo.log")));
        }
        if (cwd != home) {
            EXPECT_FALSE(FileExists(home + "/demo.log"));
        }
    }
}

// The Debian package, made by CPack from this build.
class DebianPackage : public ::testing::Test {
protected:
    static std::string deb;
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(SharedShowData().empty());
        std::string dir = MakeTempDir("package");
        std::string out;
        ChildResult r = RunCommand(dir, "exec " + ShellQuote(VORLIX_CPACK) + " --config " +
                                            ShellQuote(BinaryDir() + "/CPackConfig.cmake") + " -B " + ShellQuote(dir),
                                   kStartLimitSeconds, &out);
        ASSERT_EQ(0, r.exitCode) << Outcome(r) << "\n" << out;
        deb = dir + "/vorlix_" VORLIX_VERSION "_amd64.deb";
        ASSERT_TRUE(FileExists(deb)) << out;
    }
};
std::string DebianPackage::deb;

TEST_F(DebianPackage, SaysWhatItIsAndDependsOnTheLibrariesLinked)
{
    std::string info;
    ASSERT_EQ(0, RunCommand(".", "dpkg-deb --info " + ShellQuote(deb), 60, &info).exitCode) << info;
    for (const char* field : {" Package: vorlix\n", " Version: " VORLIX_VERSION "\n", " Architecture: amd64\n",
                              " Section: games\n"})
        EXPECT_NE(std::string::npos, info.find(field)) << field << "\n" << info;
    // dpkg-shlibdeps names the library packages themselves.
    size_t at = info.find(" Depends: ");
    ASSERT_NE(std::string::npos, at) << info;
    std::string depends = FirstLine(info.substr(at + 10));
    // The package names, without versions and alternatives.
    std::set<std::string> names;
    std::istringstream words(depends);
    std::string word;
    bool name = true;
    while (words >> word) {
        if (name)
            names.insert(word.substr(0, word.find(',')));
        name = word.back() == ',' || word == "|";
    }
    for (const char* package : {"libglfw3", "libglew2.2", "libsdl2-2.0-0", "libdevil1c2", "lib3ds-1-3",
                                "libvorbisfile3", "libavcodec59", "libavformat59", "libc6"})
        EXPECT_EQ(1u, names.count(package)) << package << "\n" << depends;
}

TEST_F(DebianPackage, HoldsTheInstallLayoutUnderUsrAndRunsUnpacked)
{
    // Every entry lies under ./usr/, and what dpkg-deb lists is what it
    // unpacks: the files of an install.
    std::string contents;
    ASSERT_EQ(0, RunCommand(".", "dpkg-deb --contents " + ShellQuote(deb) + " | awk '{ print $6 }' | sed 's|/$||'",
                            60, &contents)
                     .exitCode);
    std::set<std::string> listed = LineSet(contents);
    listed.erase(".");
    for (const std::string& path : listed)
        EXPECT_TRUE(path == "./usr" || path.compare(0, 6, "./usr/") == 0) << path;
    std::string root = MakeTempDir("unpacked");
    std::string out;
    ASSERT_EQ(0, RunAt(root, "dpkg-deb -x " + ShellQuote(deb) + " .", 120, &out).exitCode) << out;
    ASSERT_EQ(0, RunAt(root, "find . -mindepth 1", 60, &out).exitCode);
    EXPECT_EQ(listed, LineSet(out));
    ExpectTheInstallLayout(root + "/usr");
    ExpectTwoSecondsExported(root + "/usr");
}

} // namespace
