// Truncated and byte-damaged copies of a valid 3DS file: each, in its own
// process, ends with the fatal message or loads and draws; none crashes or
// hangs, and every one that loads gets lib3ds's own normals. Meant to be run
// in the sanitizer build as well.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <lib3ds/mesh.h>

#include "assets/model3ds.h"
#include "model_fixture.h"
#include "support/test_support.h"

namespace {

// Runs in the child: opens its own GL context (the parent has none), loads
// and draws twice, then leaves a mark. Every mesh that lib3ds's own normal
// code can take must get the same normals from ours; a difference is left
// in a file of its own.
void LoadAndDraw(void*)
{
    if (!OpenTestContext(32, 32))
        _exit(3);
    InitImageLibraries();
    RyModel3DS model;
    // A file the loader refuses ends the child as it ends the show.
    LoadFailure failure = model.Load("copy.3ds");
    if (failure.Failed())
        Fatal(failure);
    for (Lib3dsMesh* mesh = model.File()->meshes; mesh; mesh = mesh->next) {
        std::string why;
        if (Lib3dsCanSmooth(*mesh) && !NormalsMatchLib3ds(mesh, &why))
            WriteBytes("normals-differ", std::vector<unsigned char>(why.begin(), why.end()));
    }
    model.Render(0.0f);
    model.Render(1.0f);
    WriteBytes("drawn", {1});
}

std::vector<unsigned char> ValidFile(const std::string& dir)
{
    Lib3dsFile* file = FixtureScene("Mat", 60);
    AddFixtureMaterial(file, "Mat", "MAP.JPG", "REFL.JPG", nullptr);
    AddFixtureCamera(file, "Other", {3, -8, 1}, {0, 0, 0}, 50.0f, true, 20);
    AddFixtureLight(file, "Lamp", {2, -3, 4}, {1, 1, 1}, true, {0, 0, 0});
    FixtureMesh child = FixtureSquare("Child", 0.5f, "Mat");
    child.smoothing = {1, 2};
    AddFixtureMesh(file, child);
    AddFixtureObjectNode(file, "Child", 2, 1);
    std::string path = dir + "/valid.3ds";
    if (!SaveFixture(file, path))
        return {};
    return ReadBytes(path);
}

} // namespace

TEST(DamagedModel, EveryCopyEndsInTheFatalMessageOrLoadsAndDraws)
{
    std::string dir = MakeTempDir("damaged");
    std::vector<unsigned char> valid = ValidFile(dir);
    ASSERT_GT(valid.size(), 200u);

    std::mt19937 random(20261205u);
    std::vector<std::pair<std::string, std::vector<unsigned char>>> copies;
    copies.push_back({"undamaged", valid});
    const int kTruncated = 30;
    const int kDamaged = 50;
    for (int i = 0; i < kTruncated; ++i) {
        size_t length = std::uniform_int_distribution<size_t>(0, valid.size() - 1)(random);
        copies.push_back({"truncated to " + std::to_string(length),
                          std::vector<unsigned char>(valid.begin(), valid.begin() + long(length))});
    }
    for (int i = 0; i < kDamaged; ++i) {
        std::vector<unsigned char> bytes = valid;
        std::string name = "damaged at";
        for (int n = 0; n < 4; ++n) {
            size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random);
            bytes[at] = static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(random));
            name += " " + std::to_string(at);
        }
        copies.push_back({name, bytes});
    }

    int fatal = 0, drawn = 0;
    for (const auto& copy : copies) {
        std::string childDir = MakeTempDir("copy");
        WriteBytes(childDir + "/copy.3ds", copy.second);
        ChildResult result = RunInChild(childDir, LoadAndDraw, nullptr, 5.0);
        if (result.timedOut && !FileExists(childDir + "/demo.log")) {
            // Stuck before the model was touched (opening the X display or
            // the GL context), which says nothing about the copy: once more.
            result = RunInChild(childDir, LoadAndDraw, nullptr, 5.0);
        }
        std::string log = ReadText(childDir + "/demo.log");
        bool refused = log.find("RyModel3DS: Error loading copy.3ds\n") != std::string::npos ||
                       log.find("RyModel3DS: No Camera found.\n") != std::string::npos;
        bool finished = FileExists(childDir + "/drawn");
        EXPECT_FALSE(result.timedOut) << copy.first << ": hung";
        EXPECT_EQ(0, result.signal) << copy.first << ": crashed";
        // A refused copy ends through the fatal error, which exits with 1.
        const int expectedCode = refused ? 1 : 0;
        EXPECT_TRUE(result.exited && result.exitCode == expectedCode)
            << copy.first << ": exit code " << result.exitCode;
        EXPECT_TRUE(refused != finished) << copy.first << ": neither refused nor drawn";
        EXPECT_FALSE(FileExists(childDir + "/normals-differ"))
            << copy.first << ": " << ReadText(childDir + "/normals-differ");
        if (copy.first == "undamaged") {
            EXPECT_TRUE(finished) << "the valid file itself must load and draw";
        }
        fatal += refused;
        drawn += finished;
        if (result.exited && result.exitCode == expectedCode && !result.timedOut) {
            EXPECT_EQ(0, system(("rm -rf '" + childDir + "'").c_str()));
        }
    }
    printf("%zu copies: %d refused, %d loaded and drawn\n", copies.size(), fatal, drawn);
}
