// A split export without a scheduler, through the real program: parts
// (--part K/N) hold exactly the frames a single run draws there, joined
// (--join) they are the single run's video frame for frame with its music
// sample for sample, and a join of parts that do not belong together is
// refused with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const double kRunLimit = kStartLimitSeconds + 3 * kStepLimitSeconds;
// 160x90 BGR rows of 480 bytes: no padding.
const size_t kFrameBytes = size_t(160) * 3 * 90;
// 100 frames at 25 fps from 20 s (within scene 01): frames 500 to 599.
const char kRange[] = "--fps 25 --size 160x90 --from 20 --to 24 --crf 0";

struct Ran {
    ChildResult result;
    std::string output;
};

// The program with args; with raw named, its frames as read back go there.
Ran Vorlix(const std::string& dir, const std::string& args, const std::string& raw = "")
{
    Ran run;
    run.result = RunCommand(dir,
                            "exec env " + (raw.empty() ? "" : "VORLIX_TEST_RAW_FRAMES=" + raw + " ") +
                                ShellQuote(DemoBinary()) + " " + args + " 2>&1",
                            kRunLimit, &run.output);
    return run;
}

// A command's standard output.
std::string Capture(const std::string& dir, const std::string& command)
{
    std::string output;
    RunCommand(dir, command + " 2>/dev/null", kRunLimit, &output);
    return output;
}

// Each decoded picture's checksum, one a line, and the decoded sound's.
std::string VideoSums(const std::string& dir, const std::string& file)
{
    return Capture(dir, "ffmpeg -v error -i " + ShellQuote(file) + " -map 0:v -f framemd5 - | grep -v '^#'");
}
std::string SoundSum(const std::string& dir, const std::string& file)
{
    return Capture(dir, "ffmpeg -v error -i " + ShellQuote(file) + " -map 0:a -f s16le - | md5sum");
}

bool Exited(const Ran& run, int code)
{
    return run.result.exited && run.result.exitCode == code;
}

class Parts : public ::testing::Test {
protected:
    // The single run and its seven parts, their frames kept as read back.
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(SharedShowData().empty());
        dir = new std::string(RunDirWithShowData("parts"));
        Ran single = Vorlix(*dir, std::string("--export single.mp4 ") + kRange, "single.raw");
        ASSERT_TRUE(Exited(single, 0)) << Outcome(single.result) << single.output;
        for (int k = 1; k <= 7; ++k) {
            const std::string name = "p" + std::to_string(k);
            Ran part =
                Vorlix(*dir, "--export " + name + ".mp4 --part " + std::to_string(k) + "/7 " + kRange, name + ".raw");
            ASSERT_TRUE(Exited(part, 0)) << Outcome(part.result) << part.output;
            outputs[k] = part.output;
        }
    }
    static void TearDownTestSuite() { delete dir; }

    static std::string Path(const std::string& name) { return *dir + "/" + name; }

    static std::string* dir;
    static std::string outputs[8];
};

std::string* Parts::dir = nullptr;
std::string Parts::outputs[8];

TEST_F(Parts, SevenPartsOfAHundredFramesJoinIntoTheSingleRunFrameForFrame)
{
    ASSERT_NE(dir, nullptr);
    // Part K of 7 holds frames floor((K-1)100/7) to floor(K 100/7) - 1 of
    // the range, video only.
    const char* spans[] = {"500-513", "514-527", "528-541", "542-556", "557-570", "571-584", "585-599"};
    std::vector<unsigned char> partFrames;
    for (int k = 1; k <= 7; ++k) {
        std::vector<unsigned char> raw = ReadBytes(Path("p" + std::to_string(k) + ".raw"));
        partFrames.insert(partFrames.end(), raw.begin(), raw.end());
        SCOPED_TRACE("part " + std::to_string(k));
        EXPECT_NE(outputs[k].find(", part " + std::to_string(k) + "/7 (frames " + spans[k - 1] +
                                  " of 500-599, video only), "),
                  std::string::npos)
            << outputs[k];
        EXPECT_EQ(Capture(*dir, "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 p" +
                                    std::to_string(k) + ".mp4"),
                  "video\n");
    }

    // Their pictures, end to end, are the single run's, byte for byte.
    std::vector<unsigned char> singleFrames = ReadBytes(Path("single.raw"));
    ASSERT_EQ(singleFrames.size(), 100 * kFrameBytes);
    EXPECT_TRUE(partFrames == singleFrames);

    // Given in any order, the parts join into the single run's video.
    Ran join = Vorlix(*dir, "--join joined.mp4 p5.mp4 p1.mp4 p7.mp4 p2.mp4 p3.mp4 p6.mp4 p4.mp4");
    ASSERT_TRUE(Exited(join, 0)) << Outcome(join.result) << join.output;
    EXPECT_NE(join.output.find("joined.mp4: 100 frames, 4.000 s of show time from 20.000 s, from 7 parts\n"),
              std::string::npos)
        << join.output;
    const std::string single = VideoSums(*dir, "single.mp4");
    EXPECT_EQ(std::count(single.begin(), single.end(), '\n'), 100);
    EXPECT_EQ(VideoSums(*dir, "joined.mp4"), single) << "every frame and its time";
    const std::string sound = SoundSum(*dir, "single.mp4");
    EXPECT_NE(sound, SoundSum(*dir, "/dev/null"));
    EXPECT_EQ(SoundSum(*dir, "joined.mp4"), sound) << "the music, sample for sample";
}

// Edges of --part: a part of one frame, more parts than frames, a part
// outside 1..N, and --part without --export; a refusal writes nothing.
TEST_F(Parts, PartEdges)
{
    ASSERT_NE(dir, nullptr);
    // Three frames, 500 to 502: part 2 of 3 is frame 501 alone, and it is
    // the single run's frame 501 byte for byte.
    const std::string three = "--fps 25 --size 160x90 --from 20 --to 20.12";
    Ran all = Vorlix(*dir, "--export three.mp4 " + three, "three.raw");
    ASSERT_TRUE(Exited(all, 0)) << all.output;
    std::vector<unsigned char> threeFrames = ReadBytes(Path("three.raw"));
    ASSERT_EQ(threeFrames.size(), 3 * kFrameBytes);
    Ran one = Vorlix(*dir, "--export one.mp4 --part 2/3 " + three, "one.raw");
    ASSERT_TRUE(Exited(one, 0)) << Outcome(one.result) << one.output;
    EXPECT_NE(one.output.find(", 1 frame, "), std::string::npos) << one.output;
    EXPECT_NE(one.output.find("part 2/3 (frames 501 of 500-502, video only)"), std::string::npos) << one.output;
    std::vector<unsigned char> oneFrame = ReadBytes(Path("one.raw"));
    EXPECT_TRUE(oneFrame == std::vector<unsigned char>(threeFrames.begin() + kFrameBytes,
                                                       threeFrames.begin() + 2 * kFrameBytes));

    struct Case {
        std::string args;
        int exitCode;
        const char* message;
    } refused[] = {
        {"--export e.mp4 --part 1/4 " + three, 2, "vorlix: --part 1/4: the range holds 3 frames, fewer than 4 parts\n"},
        {"--export e.mp4 --part 5/4 " + three, 2,
         "vorlix: --part: '5/4' is not K/N, part K of N with K from 1 to N (such as 3/8)\n"},
        {"--export e.mp4 --part 0/4 " + three, 2,
         "vorlix: --part: '0/4' is not K/N, part K of N with K from 1 to N (such as 3/8)\n"},
        {"--part 1/4", 2, "vorlix: --part only applies with --export\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args);
        Ran r = Vorlix(*dir, c.args);
        EXPECT_TRUE(Exited(r, c.exitCode)) << Outcome(r.result) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(FileExists(Path("e.mp4")));
    }
}

// Joins of parts that do not make one video: each refused with exit code 1
// and its reason, nothing written, a video already at the name kept.
TEST_F(Parts, JoinsThatDoNotFitAreRefused)
{
    ASSERT_NE(dir, nullptr);
    // Parts that belong elsewhere: another size, another frame rate, another
    // range, and other data (one more sync point, after the show's end).
    ASSERT_TRUE(Exited(Vorlix(*dir, "--export big.mp4 --part 2/7 --fps 25 --size 320x180 --from 20 --to 24 --crf 0"),
                       0));
    ASSERT_TRUE(
        Exited(Vorlix(*dir, "--export fifty.mp4 --part 2/7 --fps 50 --size 160x90 --from 20 --to 24 --crf 0"), 0));
    ASSERT_TRUE(
        Exited(Vorlix(*dir, "--export short.mp4 --part 7/7 --fps 25 --size 160x90 --from 20 --to 23.96 --crf 0"), 0));
    const std::string tool = ShellQuote(BinaryDir() + "/vorlix-data");
    std::string made;
    ChildResult other = RunCommand(*dir,
                                   "mkdir other && for f in data/*; do ln -s \"$PWD/$f\" other/; done && rm "
                                   "other/syncpoints.rys && " +
                                       tool + " sync dump data/syncpoints.rys data/melva.ogg > other.timeline && "
                                              "echo '150s extra' >> other.timeline && " +
                                       tool + " sync compile other.timeline other/syncpoints.rys data/melva.ogg",
                                   kRunLimit, &made);
    ASSERT_TRUE(other.exited && other.exitCode == 0) << made;
    ASSERT_TRUE(Exited(Vorlix(*dir, "--export otherdata.mp4 --part 2/7 --data other " + std::string(kRange)), 0));
    Capture(*dir, "head -c $(( $(stat -c %s p4.mp4) / 2 )) p4.mp4 > cut.mp4; echo 'not a video' > text.mp4");

    const std::string rest = " p3.mp4 p4.mp4 p5.mp4 p6.mp4 p7.mp4";
    struct Case {
        const char* what;
        std::string parts;
        std::string message;
    } cases[] = {
        {"a part missing", "p1.mp4 p2.mp4 p4.mp4 p5.mp4 p6.mp4 p7.mp4", "frames 528-541 are missing"},
        {"the last part missing", "p1.mp4 p2.mp4 p3.mp4 p4.mp4 p5.mp4 p6.mp4", "frames 585-599 are missing"},
        {"a part twice", "p1.mp4 p2.mp4 p2.mp4" + rest,
         "frames 514-527 are there twice: in part 2/7 (p2.mp4) and part 2/7 (p2.mp4)"},
        {"another size", "p1.mp4 big.mp4" + rest, "part 2/7 (big.mp4) has another size (320x180, not 160x90)"},
        {"another frame rate", "p1.mp4 fifty.mp4" + rest,
         "part 2/7 (fifty.mp4) has another frame rate (50 fps, not 25)"},
        {"another range", "p1.mp4 p2.mp4 p3.mp4 p4.mp4 p5.mp4 p6.mp4 short.mp4",
         "part 7/7 (short.mp4) belongs to another range (frames 500-598, not 500-599)"},
        {"other data", "p1.mp4 otherdata.mp4" + rest,
         "part 2/7 (otherdata.mp4) was made from other data than part 1/7 (p1.mp4)"},
        {"the join's own data differs", "p1.mp4 p2.mp4" + rest + " --data other",
         "the parts were made from other data than other holds (its timeline or music differ)"},
        {"a part cut short", "p1.mp4 p2.mp4 p3.mp4 cut.mp4 p5.mp4 p6.mp4 p7.mp4", "cut.mp4 cannot be read as a video: "},
        {"a video that is no part", "p1.mp4 p2.mp4" + rest + " single.mp4",
         "single.mp4 is not a part of a split export (it holds no part record)"},
        {"a file that is no video", "text.mp4 p1.mp4 p2.mp4" + rest, "text.mp4 cannot be read as a video: "},
    };
    WriteBytes(Path("out.mp4"), {'o', 'l', 'd'});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ran r = Vorlix(*dir, "--join out.mp4 " + c.parts);
        EXPECT_TRUE(Exited(r, 1)) << Outcome(r.result) << r.output;
        EXPECT_EQ(r.output.substr(0, 8 + c.message.size()), "vorlix: " + c.message) << r.output;
        EXPECT_EQ(ReadText(Path("out.mp4")), "old");
        EXPECT_EQ(Capture(*dir, "ls -A | grep -c partial"), "0\n") << "no file begun";
    }
    // The video to write is one of the parts: refused, the part kept.
    const std::string p1 = ReadText(Path("p1.mp4"));
    Ran self = Vorlix(*dir, "--join p1.mp4 p1.mp4 p2.mp4" + rest);
    EXPECT_TRUE(Exited(self, 1)) << self.output;
    EXPECT_NE(self.output.find("vorlix: --join: p1.mp4 is one of the parts: it will not be written over"),
              std::string::npos)
        << self.output;
    EXPECT_EQ(ReadText(Path("p1.mp4")), p1);
}

} // namespace
