// The whole show as a user plays it: the built binary in its own working
// directory with data made by our tool, played from the first frame to
// "finish" with no key to end it, F1 held for a moment in every scene (by
// scripts/capture-show.sh), then its log and captures read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/test_support.h"

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

struct SceneWindow {
    double from = 0, to = 0;         // seconds since the music started
    double down = -1, up = -1;       // when F1 was held in it
};

struct Capture {
    std::string name;
    double at = 0;                   // file time, seconds since the music started
};

// One run of the show, shared by every check below.
class FullShow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new std::string(RunDirWithShowData("show"));
        ASSERT_FALSE(dir->empty());

        output = new std::string;
        result = new ChildResult(RunCommand(*dir, "exec bash " + ShellQuote(SourceDir() + "/scripts/capture-show.sh") + " .",
                                            kStartLimitSeconds + 2 * kStepLimitSeconds + 150.0, output));
        log = new std::string(ReadText(*dir + "/demo.log"));

        double start = 0;
        for (const std::string& line : Lines(*output)) {
            std::istringstream in(line);
            std::string word;
            in >> word;
            if (word == "start") {
                in >> start;
            } else if (word == "scene" || word == "hold") {
                size_t n = 0;
                double a = 0, b = 0;
                in >> n >> a >> b;
                if (n >= scenes.size())
                    scenes.resize(n + 1);
                if (word == "scene") {
                    scenes[n].from = a;
                    scenes[n].to = b;
                } else {
                    scenes[n].down = a;
                    scenes[n].up = b;
                }
            }
        }

        std::string folder = *dir + "/capture";
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name == "." || name == "..")
                    continue;
                struct stat st;
                if (stat((folder + "/" + name).c_str(), &st) != 0)
                    continue;
                double at = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9 - start;
                captures.push_back({name, at});
            }
            closedir(d);
        }
        std::sort(captures.begin(), captures.end(),
                  [](const Capture& a, const Capture& b) { return a.name < b.name; });
    }

    static void TearDownTestSuite()
    {
        // A passing run leaves nothing behind (its captures are ~100 MB);
        // a failing one is kept to be looked at.
        if (dir && !::testing::UnitTest::GetInstance()->Failed())
            if (system(("rm -rf " + ShellQuote(*dir)).c_str()) != 0)
                fprintf(stderr, "could not remove %s\n", dir->c_str());
    }

    static std::string Context() { return *output + "\n--- demo.log ---\n" + *log; }

    static std::string* dir;
    static std::string* output;
    static std::string* log;
    static ChildResult* result;
    static std::vector<SceneWindow> scenes;
    static std::vector<Capture> captures;
};
std::string* FullShow::dir = nullptr;
std::string* FullShow::output = nullptr;
std::string* FullShow::log = nullptr;
ChildResult* FullShow::result = nullptr;
std::vector<SceneWindow> FullShow::scenes;
std::vector<Capture> FullShow::captures;

TEST_F(FullShow, PlaysToFinishAndExitsZeroByItself)
{
    ASSERT_TRUE(result->exited) << Outcome(*result) << "\n" << Context();
    EXPECT_EQ(result->exitCode, 0) << Context();
    EXPECT_NE(output->find("\nexit 0\n"), std::string::npos) << Context();
    EXPECT_EQ(output->find("still running"), std::string::npos) << Context();
    // Eight scenes, cut by the data's sync points; the last ends at "finish".
    ASSERT_EQ(scenes.size(), 8u) << Context();
    EXPECT_NEAR(scenes.back().to, 147.192, 0.01) << Context();
}

TEST_F(FullShow, LogHoldsTheLoadLinesInOrderAndNoErrors)
{
    // What each scene loads, in order; "maps" stands for the model's material
    // maps, at least one, each a file in the scene's own folder.
    const char* model = "RyModel3DS->Load: ./data/scene%02d/scene_%02d.3ds";
    const char* image = "RyDevILTexture: Loading->./data/";
    struct Step {
        int scene;
        const char* what; // "model", "maps" or an image under ./data/
    };
    const Step steps[] = {
        {0, "model"}, {0, "maps"}, {0, "tyxlogo.jpg"}, {0, "cloud.png"},
        {1, "reflect.jpg"}, {1, "model"}, {1, "maps"},
        {2, "smoke2.jpg"}, {2, "model"}, {2, "maps"},
        {3, "model"}, {3, "maps"}, {3, "tyxlogo.jpg"}, {3, "SMOKE.JPG"},
        {4, "reflect.jpg"}, {4, "model"}, {4, "maps"},
        {5, "reflect.jpg"}, {5, "cloud.png"}, {5, "model"}, {5, "maps"},
        {6, "reflect.jpg"}, {6, "model"}, {6, "maps"},
        {7, "reflect.jpg"}, {7, "model"}, {7, "maps"},
    };

    std::vector<std::string> lines = Lines(*log);
    size_t i = 0;
    ASSERT_GE(lines.size(), 2u) << Context();
    EXPECT_EQ(lines[i++], "Data folder: ./data") << Context();
    EXPECT_TRUE(StartsWith(lines[i++], "FMOD: Using ")) << Context();
    // The stream may take a moment to open before anything else loads.
    while (i < lines.size() && StartsWith(lines[i], "FMOD: Stream is openning"))
        ++i;
    for (const Step& step : steps) {
        char expected[256];
        if (std::string(step.what) == "model") {
            snprintf(expected, sizeof expected, model, step.scene, step.scene);
        } else if (std::string(step.what) == "maps") {
            char folder[64];
            snprintf(folder, sizeof folder, "/data/scene%02d/", step.scene);
            std::string prefix = "RyDevILTexture: Loading->" + *dir + folder;
            size_t first = i;
            for (; i < lines.size() && StartsWith(lines[i], prefix); ++i)
                EXPECT_TRUE(FileExists(lines[i].substr(std::string("RyDevILTexture: Loading->").size())))
                    << lines[i];
            EXPECT_GT(i, first) << "no material maps for scene " << step.scene << " before line " << i + 1 << "\n"
                                << Context();
            continue;
        } else {
            snprintf(expected, sizeof expected, "%s%s", image, step.what);
        }
        ASSERT_LT(i, lines.size()) << "log ends before: " << expected << "\n" << Context();
        EXPECT_EQ(lines[i], expected) << "line " << i + 1 << "\n" << Context();
        ++i;
    }
    // Once loaded, the run names the drawing paths it chose, then plays.
    ASSERT_LT(i, lines.size()) << Context();
    EXPECT_TRUE(StartsWith(lines[i], "Drawing paths: glow ")) << "line " << i + 1 << "\n" << Context();
    ++i;
    ASSERT_LT(i, lines.size()) << Context();
    EXPECT_EQ(lines[i], "FMOD: Unpausing...") << "line " << i + 1 << "\n" << Context();

    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
        EXPECT_EQ(line.find("GetLastError"), std::string::npos) << line;
        EXPECT_EQ(line.find("GL error in "), std::string::npos) << line;
    }
}

TEST_F(FullShow, CapturesAreFullSizeBmpsWithAPicture)
{
    ASSERT_FALSE(captures.empty()) << Context();
    std::string names;
    for (const Capture& c : captures)
        names += " capture/" + c.name;
    for (const Capture& c : captures) {
        struct stat st;
        ASSERT_EQ(stat((*dir + "/capture/" + c.name).c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_size, 6220854) << c.name;
    }
    // One line per file: format, size, and the spread of its pixel values
    // (0 for a single flat colour such as an unread or all-white frame).
    std::string report;
    ChildResult r = RunCommand(*dir,
                               "identify -format '%f %m %w %h %[fx:standard_deviation]\\n'" + names, 600.0, &report);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << report;
    std::vector<std::string> rows = Lines(report);
    ASSERT_EQ(rows.size(), captures.size()) << report;
    for (const std::string& row : rows) {
        std::istringstream in(row);
        std::string name, format;
        int width = 0, height = 0;
        double spread = -1;
        in >> name >> format >> width >> height >> spread;
        EXPECT_TRUE(StartsWith(format, "BMP")) << row;
        EXPECT_EQ(width, 1920) << row;
        EXPECT_EQ(height, 1080) << row;
        EXPECT_GT(spread, 0.02) << "blank frame: " << row;
    }
}

TEST_F(FullShow, EverySceneWasCapturedWhileF1WasHeldInIt)
{
    ASSERT_EQ(scenes.size(), 8u) << Context();
    std::vector<int> perScene(scenes.size(), 0);
    for (const Capture& c : captures) {
        // The frame being drawn when F1 comes up is still written, and file
        // times are coarse: allow a little either side of the hold.
        int owner = -1;
        for (size_t s = 0; s < scenes.size(); ++s)
            if (c.at >= scenes[s].down - 0.5 && c.at <= scenes[s].up + 1.5)
                owner = int(s);
        ASSERT_GE(owner, 0) << c.name << " written at " << c.at << " s, outside every hold\n" << Context();
        EXPECT_GE(c.at, scenes[owner].from) << c.name << "\n" << Context();
        EXPECT_LE(c.at, scenes[owner].to) << c.name << "\n" << Context();
        perScene[owner] += 1;
    }
    for (size_t s = 0; s < scenes.size(); ++s) {
        EXPECT_GE(scenes[s].down, scenes[s].from) << "scene " << s << "\n" << Context();
        EXPECT_LE(scenes[s].up, scenes[s].to) << "scene " << s << "\n" << Context();
        EXPECT_GT(perScene[s], 0) << "no capture in scene " << s << "\n" << Context();
    }
}

} // namespace
