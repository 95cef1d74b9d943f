// RyModel3DS::Load and SelectCamera on fixtures written with lib3ds.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/node.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "assets/check3ds.h"
#include "assets/model3ds.h"
#include "assets/texture.h"
#include "core/log.h"
#include "model_fixture.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

const unsigned char kGrey[3] = {128, 128, 128};

class ModelLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(OpenTestContext(64, 64));
        InitImageLibraries();
    }
    void SetUp() override { remove(kLogFileName); }
};

std::string Cwd()
{
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
}

struct FatalCase {
    std::string path;
};

void LoadInChild(void* context)
{
    RyModel3DS model;
    // The failure goes to Fatal as the show's start-up hands it on.
    LoadFailure failure = model.Load(static_cast<FatalCase*>(context)->path.c_str());
    if (failure.Failed())
        Fatal(failure);
    // Reaching here means no fatal exit happened.
    WriteBytes("loaded", {1});
}

} // namespace

TEST_F(ModelLoadTest, MaterialsKeepTheirOwnSlotsAndMapsAreFoundWithoutCase)
{
    std::string dir = MakeTempDir("scene04");
    // The file stores names in capitals, the disk holds them in lower case.
    for (const char* image : {"refl.jpg", "wood.jpg", "mask.jpg", "all_d.jpg", "all_r.jpg"})
        ASSERT_TRUE(WriteTwoToneImage(dir + "/" + image, 16, kGrey, kGrey));

    // lib3ds keeps materials sorted by name: the names give the list order.
    Lib3dsFile* file = FixtureScene("A_Chrome");
    AddFixtureMaterial(file, "A_Chrome", nullptr, "REFL.JPG", nullptr);
    AddFixtureMaterial(file, "B_Wood", "WOOD.JPG", nullptr, nullptr);
    AddFixtureMaterial(file, "C_Plain", nullptr, nullptr, nullptr);
    AddFixtureMaterial(file, "D_All", "ALL_D.JPG", "ALL_R.JPG", "MASK.JPG");
    ASSERT_TRUE(SaveFixture(file, dir + "/scene_04.3ds"));

    std::string relative = "./" + dir.substr(Cwd().size() + 1) + "/scene_04.3ds";
    RyModel3DS model;
    model.Load(relative.c_str());

    ASSERT_EQ(12, model.TextureCount());
    struct Slot {
        int index;
        bool loaded, decal, blend, sphereMap;
    } slots[] = {
        {0, false, true, false, false},  // Chrome diffuse: never loaded, still marked decal
        {1, true, false, false, true},   // Chrome reflection
        {2, false, true, false, false},  // Chrome opacity: untouched
        {3, true, true, false, false},   // Wood diffuse
        {4, false, true, false, false},
        {5, false, true, false, false},
        {6, false, true, false, false},  // Plain: nothing loaded
        {7, false, true, false, false},
        {8, false, true, false, false},
        {9, true, true, false, false},   // All diffuse
        {10, true, false, false, true},  // All reflection
        {11, true, false, true, false},  // All opacity
    };
    for (const Slot& s : slots) {
        const RyDevILTexture& t = model.Texture(s.index);
        EXPECT_EQ(s.loaded, t.textureName != 0) << "slot " << s.index;
        EXPECT_EQ(s.decal, t.decal) << "slot " << s.index;
        EXPECT_EQ(s.blend, t.blend) << "slot " << s.index;
        EXPECT_EQ(s.sphereMap, t.sphereMap) << "slot " << s.index;
    }
    EXPECT_EQ(0x111u, model.MapFlags());

    // Each material holds its own index for the drawing code.
    int index = 0;
    for (Lib3dsMaterial* m = model.File()->materials; m; m = m->next, ++index)
        EXPECT_EQ(static_cast<unsigned>(index), m->user.d & 0xFFFFu) << m->name;

    // Log: the model path as given, then each map by the path actually loaded,
    // opacity before diffuse before reflection, and no error line.
    std::string log = ReadText(kLogFileName);
    std::string expected = "RyModel3DS->Load: " + relative + "\n" +
                           "RyDevILTexture: Loading->" + dir + "/refl.jpg\n" +
                           "RyDevILTexture: Loading->" + dir + "/wood.jpg\n" +
                           "RyDevILTexture: Loading->" + dir + "/mask.jpg\n" +
                           "RyDevILTexture: Loading->" + dir + "/all_d.jpg\n" +
                           "RyDevILTexture: Loading->" + dir + "/all_r.jpg\n";
    EXPECT_EQ(expected, log);
    EXPECT_STREQ("Cam", model.CameraName());
}

TEST_F(ModelLoadTest, NoMaterialsMakesNoTexturesAndSegmentEndIsTheEndFrame)
{
    std::string dir = MakeTempDir("bare");
    ASSERT_TRUE(SaveFixture(FixtureScene("", 100), dir + "/bare.3ds"));
    RyModel3DS model;
    EXPECT_EQ(0, model.EndFrame());
    model.Load((dir + "/bare.3ds").c_str());
    EXPECT_EQ(0, model.TextureCount());
    EXPECT_EQ(0u, model.MapFlags());
    EXPECT_EQ(100, model.EndFrame());
    EXPECT_EQ(0.0f, model.Frame());
}

TEST_F(ModelLoadTest, SelectCameraStepsThroughTheListAndReEvaluates)
{
    std::string dir = MakeTempDir("cams");
    Lib3dsFile* file = FixtureScene();
    AddFixtureCamera(file, "Second", {5, -10, 0}, {0, 0, 0}, 60.0f, true, 20);
    ASSERT_TRUE(SaveFixture(file, dir + "/cams.3ds"));

    RyModel3DS model;
    model.Load((dir + "/cams.3ds").c_str());
    // lib3ds keeps its camera list sorted by name; the test follows the list.
    const char* first = model.File()->cameras->name;
    const char* second = model.File()->cameras->next->name;
    EXPECT_STREQ(first, model.CameraName());

    Lib3dsNode* node = lib3ds_file_node_by_name(model.File(), "Second", LIB3DS_CAMERA_NODE);
    ASSERT_NE(nullptr, node);
    struct Step {
        int index;
        const char* expected;
    } steps[] = {{1, second}, {5, second}, {2, second}, {0, first}, {1, second}, {-3, first}};
    for (const Step& s : steps) {
        node->data.camera.fov = -1.0f; // evaluation puts the keyed value back
        model.SelectCamera(s.index);
        EXPECT_STREQ(s.expected, model.CameraName()) << "index " << s.index;
        EXPECT_FLOAT_EQ(60.0f, node->data.camera.fov) << "index " << s.index;
    }
}

TEST_F(ModelLoadTest, MissingMapLogsTheErrorAndLoadingGoesOn)
{
    std::string dir = MakeTempDir("nomap");
    Lib3dsFile* file = FixtureScene("Gone");
    AddFixtureMaterial(file, "Gone", "SUB\\GONE.JPG", nullptr, nullptr);
    ASSERT_TRUE(SaveFixture(file, dir + "/m.3ds"));
    RyModel3DS model;
    model.Load((dir + "/m.3ds").c_str());
    std::string log = ReadText(kLogFileName);
    std::string path = dir + "/SUB/GONE.JPG";
    EXPECT_NE(std::string::npos, log.find("RyDevILTexture: Loading->" + path + "\nERROR: ")) << log;
    EXPECT_NE(std::string::npos, log.find(" " + path + "\r\n")) << log;
    EXPECT_EQ(0x010u, model.MapFlags());
}

TEST_F(ModelLoadTest, UnreadableAndCameraLessFilesEndTheProgram)
{
    std::string dir = MakeTempDir("fatal");
    ASSERT_TRUE(SaveFixture(NewFixtureFile(), dir + "/nocam.3ds"));
    WriteBytes(dir + "/junk.3ds", {'n', 'o', 't', ' ', 'a', ' ', '3', 'd', 's'});
    // The second line says why: the checker's own words, or the open's error.
    char junkReason[256], absent[256];
    Check3dsFile((dir + "/junk.3ds").c_str(), junkReason, sizeof junkReason);
    PlatformErrorText(ENOENT, absent, sizeof absent);
    struct Case {
        const char* name;
        std::string fatalText;
        std::string reason;
    } cases[] = {
        {"nocam.3ds", "RyModel3DS: No Camera found.\n", "the file holds no camera"},
        {"junk.3ds", "RyModel3DS: Error loading junk.3ds\n", junkReason},
        {"absent.3ds", "RyModel3DS: Error loading absent.3ds\n", absent},
    };
    for (const Case& c : cases) {
        std::string childDir = MakeTempDir("child");
        WriteBytes(childDir + "/" + c.name, ReadBytes(dir + "/" + c.name));
        if (std::string(c.name) == "absent.3ds")
            remove((childDir + "/" + c.name).c_str());
        FatalCase context{c.name};
        ChildResult result = RunInChild(childDir, LoadInChild, &context, 30.0);
        EXPECT_TRUE(result.exited) << c.name;
        EXPECT_EQ(1, result.exitCode) << c.name;
        EXPECT_FALSE(FileExists(childDir + "/loaded")) << c.name << " did not end the program";
        std::string log = ReadText(childDir + "/demo.log");
        std::string expected = std::string("RyModel3DS->Load: ") + c.name + "\n" + c.fatalText;
        EXPECT_EQ(expected + "GetLastError: " + c.reason + "\n", log);
    }
}

namespace {

void LoadTwiceInChild(void*)
{
    RyModel3DS model;
    if (model.Load("good.3ds").Failed())
        return;
    WriteBytes("first", {1});
    // A second file that cannot be read must not pass for the first one.
    LoadFailure failure = model.Load("junk.3ds");
    if (failure.Failed())
        Fatal(failure);
    WriteBytes("loaded", {1});
}

} // namespace

TEST_F(ModelLoadTest, LoadingAgainStartsFromNothing)
{
    std::string dir = MakeTempDir("twice");
    ASSERT_TRUE(SaveFixture(FixtureScene(), dir + "/good.3ds"));
    WriteBytes(dir + "/junk.3ds", {'n', 'o', 't', ' ', 'a', ' ', '3', 'd', 's'});
    ChildResult result = RunInChild(dir, LoadTwiceInChild, nullptr, 30.0);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(1, result.exitCode) << "the second file ends the program through the fatal error";
    EXPECT_TRUE(FileExists(dir + "/first"));
    EXPECT_FALSE(FileExists(dir + "/loaded")) << "the unreadable second file was taken for the first";
    EXPECT_NE(std::string::npos, ReadText(dir + "/demo.log").find("RyModel3DS: Error loading junk.3ds\n"));
}

// A seek starts the show over: the model's clock must stand where loading
// and the first render at time 0 left it, so that replaying the same frames
// gives the same poses.
TEST_F(ModelLoadTest, RewindPutsTheClockWhereLoadingLeftIt)
{
    std::string dir = MakeTempDir("rewind");
    ASSERT_TRUE(SaveFixture(FixtureScene("Plain"), dir + "/m.3ds"));
    RyModel3DS fresh, rewound;
    ASSERT_FALSE(fresh.Load((dir + "/m.3ds").c_str()).Failed());
    ASSERT_FALSE(rewound.Load((dir + "/m.3ds").c_str()).Failed());
    fresh.AdvanceClock(0.0f);
    rewound.AdvanceClock(0.0f);
    for (float t : {0.4f, 1.7f, 2.9f})
        rewound.AdvanceClock(t);
    ASSERT_NE(rewound.Frame(), fresh.Frame()) << "the clock moved";
    rewound.RewindClock();
    EXPECT_EQ(rewound.Frame(), fresh.Frame());
    EXPECT_EQ(rewound.LastTime(), fresh.LastTime());
    for (float t : {0.5f, 1.25f, 2.0f}) {
        fresh.AdvanceClock(t);
        rewound.AdvanceClock(t);
        EXPECT_EQ(rewound.Frame(), fresh.Frame()) << "at " << t;
    }
}
