// Which --export targets are refused before anything is opened: names that
// are not regular files, names inside the show's data folder, the run's own
// log and names inside the capture folder, however they are spelled. No GL.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shell/options.h"
#include "support/test_support.h"

namespace {

class ExportTarget : public ::testing::Test {
protected:
    // root/run: the working directory, with data/ (melva.ogg, sub/), a FIFO,
    // links and a folder, its log and a capture; root/elsewhere: a second run whose data is a link
    // to the first one's.
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
        root = MakeTempDir("target");
        run = root + "/run";
        ASSERT_EQ(system(("cd '" + root + "' && mkdir -p run/data/sub run/folder elsewhere && "
                          "cd run && echo music > data/melva.ogg && echo old > old.mp4 && mkfifo fifo && "
                          "echo log > demo.log && mkdir capture && echo bmp > capture/a00000000.bmp && "
                          "ln -s data/melva.ogg music-link && ln -s no/such/file dangling && "
                          "ln -s data data-link && ln -s \"$PWD/data\" ../elsewhere/data")
                             .c_str()),
                  0);
        ASSERT_EQ(chdir(run.c_str()), 0);
    }

    void TearDown() override { ASSERT_EQ(chdir(home.c_str()), 0); }

    std::string home, root, run;
};

TEST_F(ExportTarget, RefusesWhatTheRenameWouldWronglyReplace)
{
    struct Case {
        std::string path;
        const char* refusal; // part of the message; nullptr when accepted
    } cases[] = {
        {"out.mp4", nullptr},
        {"old.mp4", nullptr}, // a regular file of the user's is replaced on success
        {"folder/out.mp4", nullptr},
        {"data-notes.mp4", nullptr}, // starts like the folder, is not in it
        {"no/such/folder/out.mp4", nullptr}, // the writer says why it fails
        {"/dev/null", "is a character device"},
        {"fifo", "is a FIFO"},
        {"music-link", "is a symbolic link"},
        {"dangling", "is a symbolic link"},
        {"folder", "is a directory"},
        {"data/melva.ogg", "is inside the show's data folder"},
        {"data/new.mp4", "is inside the show's data folder"},
        {"data/sub/new.mp4", "is inside the show's data folder"},
        {"data/nothing/yet/new.mp4", "is inside the show's data folder"},
        {"./data/../data/melva.ogg", "is inside the show's data folder"},
        {"folder/../data/melva.ogg", "is inside the show's data folder"},
        {"../run/data/melva.ogg", "is inside the show's data folder"},
        {run + "/data/melva.ogg", "is inside the show's data folder"},
        {"data-link/melva.ogg", "is inside the show's data folder"},
        {"../elsewhere/data/melva.ogg", "is inside the show's data folder"},
        // The export logs as it goes: the log it would replace is its own.
        {"demo.log", "is the run's own log (demo.log)"},
        {"./demo.log", "is the run's own log"},
        {"folder/../demo.log", "is the run's own log"},
        {run + "/demo.log", "is the run's own log"},
        {"demo.log.mp4", nullptr},
        {"folder/demo.log", nullptr}, // another folder's log is not this run's
        {"capture/a00000000.bmp", "is inside the capture folder (./capture)"},
        {"capture/show.mp4", "is inside the capture folder"},
        {"./capture/../capture/show.mp4", "is inside the capture folder"},
        {"capture-notes.mp4", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        bool accepted = CheckExportTarget(c.path, "./data", "demo.log", "./capture", &error);
        if (!c.refusal) {
            EXPECT_TRUE(accepted) << error;
            continue;
        }
        ASSERT_FALSE(accepted);
        EXPECT_NE(error.find("'" + c.path + "' " + c.refusal), std::string::npos) << error;
    }
    EXPECT_EQ(ReadText("data/melva.ogg"), "music\n");
    EXPECT_EQ(ReadText("demo.log"), "log\n");
    EXPECT_EQ(ReadText("capture/a00000000.bmp"), "bmp\n");
}

TEST_F(ExportTarget, LogAndCapturesThatDoNotExistYetAreRefusedToo)
{
    // A run whose log and capture folder are not there yet: the export
    // makes the log, and a capture folder made later must not hold a video.
    ASSERT_EQ(chdir((root + "/elsewhere").c_str()), 0);
    for (const char* path : {"demo.log", "capture/show.mp4", "capture"}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(CheckExportTarget(path, "./data", "demo.log", "./capture", &error));
        EXPECT_NE(error.find("the export does not write there"), std::string::npos) << error;
    }
}

TEST_F(ExportTarget, DataFolderReachedThroughALink)
{
    // The run whose data is a link: its own spelling and the link's target
    // are both the data folder.
    ASSERT_EQ(chdir((root + "/elsewhere").c_str()), 0);
    for (const std::string& path :
         std::vector<std::string>{"data/melva.ogg", "data/new.mp4", run + "/data/new.mp4", "../run/data-link/x.mp4"}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(CheckExportTarget(path, "./data", "demo.log", "./capture", &error));
        EXPECT_NE(error.find("inside the show's data folder"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_TRUE(CheckExportTarget("../run/old.mp4", "./data", "demo.log", "./capture", &error)) << error;
}

} // namespace
