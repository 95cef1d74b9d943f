// The fast model path (arrays built once at load) against the reference path
// (arrays rebuilt from the 3DS data every frame) on real GL: the same model
// and camera at several frames must give the same pixels.
//
// Tolerance: none. Both paths make the same GL calls in the same order with
// the same numbers (the arrays come from one builder, only when differs), so
// on one renderer the pictures are equal to the bit; any difference is a
// fault of the fast path, not rounding.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "assets/model3ds.h"
#include "assets/model_draw_path.h"
#include "model_fixture.h"
#include "support/test_support.h"

namespace {

const int kSize = 128;

// A cone of per-face materials and smoothing groups, with texels, drawn
// beside a plain square without texels whose faces name no material, one
// the file lacks, and one without maps; a third mesh has fewer texels than
// points. A light beside the camera shows the normals; the camera slides
// over the segment so every frame looks another way.
Lib3dsFile* MixedScene()
{
    Lib3dsFile* file = NewFixtureFile(100);
    AddFixtureCamera(file, "Cam", {0, -10, 0}, {0, 0, 0}, 45.0f, true, 10);
    Lib3dsNode* camera = lib3ds_file_node_by_name(file, "Cam", LIB3DS_CAMERA_NODE);
    Lib3dsLin3Key* key = lib3ds_lin3_key_new();
    key->tcb.frame = 100;
    key->value[0] = 4.0f;
    key->value[1] = -8.0f;
    key->value[2] = 2.0f;
    lib3ds_lin3_track_insert(&camera->data.camera.pos_track, key);
    AddFixtureLight(file, "Lamp", {2, -8, 3}, {1, 0.9f, 0.8f});

    AddFixtureMaterial(file, "Diffuse", "A.JPG", nullptr, nullptr);
    AddFixtureMaterial(file, "Chrome", nullptr, "B.JPG", nullptr);
    AddFixtureMaterial(file, "Mask", nullptr, nullptr, "C.JPG");
    Lib3dsMaterial* shiny = AddFixtureMaterial(file, "Shiny", nullptr, nullptr, nullptr);
    shiny->specular[1] = 0.3f;
    shiny->shininess = 0.4f;

    FixtureMesh cone = FixtureFan("Cone", 24, 1.2f);
    const char* coneMaterials[] = {"Diffuse", "Diffuse", "Chrome", "Shiny", "Mask", "Diffuse"};
    for (size_t i = 0; i < cone.points.size(); ++i) {
        const FixtureVec& p = cone.points[i];
        cone.texels.push_back({0.5f + 0.5f * p.x, 0.5f + 0.5f * p.z});
    }
    for (int f = 0; f < 24; ++f) {
        cone.faceMaterials.push_back(coneMaterials[f % 6]);
        cone.smoothing.push_back(f % 5 == 4 ? 0u : 1u << (f / 8));
    }
    AddFixtureMesh(file, cone);
    AddFixtureObjectNode(file, "Cone", 1);

    FixtureMesh bare = FixtureSquare("Bare", 0.8f);
    for (FixtureVec& p : bare.points)
        p.x += 2.2f;
    bare.texels.clear();
    bare.faceMaterials = {"", "Nowhere"};
    AddFixtureMesh(file, bare);
    AddFixtureObjectNode(file, "Bare", 2, 1); // a child of the cone's node

    FixtureMesh shortList = FixtureSquare("Short", 0.7f, "Diffuse");
    for (FixtureVec& p : shortList.points)
        p.x -= 2.2f;
    shortList.texels.resize(2);
    shortList.faceMaterials = {"Shiny", "Diffuse"};
    AddFixtureMesh(file, shortList);
    AddFixtureObjectNode(file, "Short", 3);
    return file;
}

class ModelPathsEqual : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(OpenTestContext(kSize, kSize));
        InitImageLibraries();
    }
};

// One frame of model through path, with the state saved around it as the
// scenes do, read back as RGBA.
std::vector<unsigned char> Picture(RyModel3DS& model, ModelPath path, float time)
{
    model.SetPath(path);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    glColor3f(0.7f, 0.6f, 0.5f);
    model.Render(time);
    glPopClientAttrib();
    glPopAttrib();
    std::vector<unsigned char> pixels(4 * kSize * kSize);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

size_t DistinctColours(const std::vector<unsigned char>& pixels)
{
    std::set<unsigned> colours;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
    return colours.size();
}

size_t DifferingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    size_t count = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return count;
}

} // namespace

TEST_F(ModelPathsEqual, FastPathDrawsTheReferencePictureFrameByFrame)
{
    std::string dir = MakeTempDir("mixed");
    const unsigned char red[3] = {220, 30, 30}, blue[3] = {30, 30, 220};
    const unsigned char green[3] = {40, 200, 60}, white[3] = {250, 250, 250};
    const unsigned char dark[3] = {20, 20, 20}, light[3] = {200, 200, 200};
    ASSERT_TRUE(WriteTwoToneImage(dir + "/a.jpg", 16, red, blue));
    ASSERT_TRUE(WriteTwoToneImage(dir + "/b.jpg", 16, green, white));
    ASSERT_TRUE(WriteTwoToneImage(dir + "/c.jpg", 16, dark, light));
    ASSERT_TRUE(SaveFixture(MixedScene(), dir + "/mixed.3ds"));

    // Two models of one file, so that each path's clock moves as in a show.
    RyModel3DS reference, fast;
    reference.Load((dir + "/mixed.3ds").c_str());
    fast.Load((dir + "/mixed.3ds").c_str());

    // Each picture shows the pose the call before evaluated, so the first
    // two are alike; the camera has moved by the last.
    std::vector<unsigned char> first, last;
    for (float time : {0.0f, 0.6f, 1.7f, 3.1f}) {
        SCOPED_TRACE("time " + std::to_string(time));
        std::vector<unsigned char> expected = Picture(reference, ModelPath::Reference, time);
        std::vector<unsigned char> actual = Picture(fast, ModelPath::Auto, time);
        // The picture is worth comparing: meshes, maps and shading on it.
        EXPECT_GT(DistinctColours(expected), 40u);
        EXPECT_EQ(0u, DifferingPixels(expected, actual)) << "pixels that differ from the reference";
        (first.empty() ? first : last) = expected;
    }
    EXPECT_GT(DifferingPixels(first, last), 300u) << "the camera moved";
}

// A mesh's data changed after loading shows which path draws: the fast one
// keeps what it built at load, the reference reads the file every frame.
TEST_F(ModelPathsEqual, TheOptionChoosesThePathFromTheNextFrame)
{
    std::string dir = MakeTempDir("switch");
    ASSERT_TRUE(SaveFixture(FixtureScene(), dir + "/m.3ds"));
    RyModel3DS model;
    model.Load((dir + "/m.3ds").c_str());
    std::vector<unsigned char> before = Picture(model, ModelPath::Auto, 0.0f);
    Lib3dsMesh* quad = lib3ds_file_mesh_by_name(model.File(), "Quad");
    ASSERT_NE(nullptr, quad);
    for (Lib3dsDword p = 0; p < quad->points; ++p)
        quad->pointL[p].pos[0] *= 0.25f;

    EXPECT_EQ(0u, DifferingPixels(before, Picture(model, ModelPath::Auto, 0.0f)));
    EXPECT_GT(DifferingPixels(before, Picture(model, ModelPath::Reference, 0.0f)), 200u);
    EXPECT_EQ(0u, DifferingPixels(before, Picture(model, ModelPath::Auto, 0.0f)));
}

TEST(ModelPathNames, ParseTheNamesTheUsageGives)
{
    struct Case {
        const char* text;
        bool ok;
        ModelPath path;
    } cases[] = {
        {"auto", true, ModelPath::Auto},
        {"reference", true, ModelPath::Reference},
        {"Reference", false, ModelPath::Auto},
        {"", false, ModelPath::Auto},
        {nullptr, false, ModelPath::Auto},
    };
    for (const Case& c : cases) {
        ModelPath path = ModelPath::Auto;
        EXPECT_EQ(c.ok, ParseModelPath(c.text, &path)) << (c.text ? c.text : "null");
        EXPECT_EQ(c.path, path) << (c.text ? c.text : "null");
        if (c.ok) {
            EXPECT_STREQ(c.text, ModelPathName(path));
        }
    }
}
