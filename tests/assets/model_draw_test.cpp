// RyModel3DS drawing, camera, lights and clock on Mesa. The GL calls that
// show how often state is set are counted by wrappers around the real ones.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <dlfcn.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/model3ds.h"
#include "assets/model_draw_path.h"
#include "assets/texture.h"
#include "core/gl_check.h"
#include "model_fixture.h"
#include "support/gl_error_lines.h"
#include "support/test_support.h"

namespace {

struct CallLog {
    std::vector<std::vector<float>> diffuse;  // glMaterialfv(GL_DIFFUSE) colours in call order
    std::vector<int> drawCounts;               // glDrawElements counts in call order
    void Clear()
    {
        diffuse.clear();
        drawCounts.clear();
    }
};
CallLog calls;

} // namespace

extern "C" {

void GLAPIENTRY glMaterialfv(GLenum face, GLenum pname, const GLfloat* params)
{
    using Real = void(GLAPIENTRY*)(GLenum, GLenum, const GLfloat*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glMaterialfv"));
    if (pname == GL_DIFFUSE)
        calls.diffuse.push_back({params[0], params[1], params[2], params[3]});
    real(face, pname, params);
}

void GLAPIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    using Real = void(GLAPIENTRY*)(GLenum, GLsizei, GLenum, const void*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glDrawElements"));
    calls.drawCounts.push_back(count);
    real(mode, count, type, indices);
}

} // extern "C"

namespace {

const int kSize = 96;
const unsigned char kGrey[3] = {128, 128, 128};

class ModelDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(OpenTestContext(kSize, kSize));
        InitImageLibraries();
    }

    void SetUp() override
    {
        dir = MakeTempDir("draw");
        // The state a scene leaves before drawing its model.
        glViewport(0, 0, kSize, kSize);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTextureARB(GL_TEXTURE0 + unit);
            glDisable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTextureARB(GL_TEXTURE0);
        glColor3f(0, 0, 0);
        calls.Clear();
    }

    // Saves the file and loads it into model.
    void LoadFixture(Lib3dsFile* file, RyModel3DS& model)
    {
        std::string path = dir + "/m.3ds";
        ASSERT_TRUE(SaveFixture(file, path));
        model.Load(path.c_str());
        calls.Clear();
    }

    std::string dir;
};

struct FeedbackVertex {
    float x, y, s, t;
};

// Renders in feedback mode and returns each polygon's vertices with their
// unit-0 texture coordinates.
std::vector<std::vector<FeedbackVertex>> RenderFeedback(RyModel3DS& model, float time)
{
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    model.Render(time);
    GLint used = glRenderMode(GL_RENDER);
    std::vector<std::vector<FeedbackVertex>> polygons;
    const int stride = 3 + 4 + 4;
    for (GLint i = 0; i < used;) {
        GLint token = static_cast<GLint>(buffer[i++]);
        if (token != GL_POLYGON_TOKEN)
            break;
        int count = static_cast<int>(buffer[i++]);
        std::vector<FeedbackVertex> polygon;
        for (int v = 0; v < count; ++v, i += stride)
            polygon.push_back({buffer[i], buffer[i + 1], buffer[i + 7], buffer[i + 8]});
        polygons.push_back(polygon);
    }
    return polygons;
}

bool PixelIsDark(int x, int y)
{
    unsigned char rgb[3] = {0, 0, 0};
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return rgb[0] < 64 && rgb[1] < 64 && rgb[2] < 64;
}

} // namespace

TEST_F(ModelDrawTest, CameraShowsTheSceneUprightThroughItsOwnProjection)
{
    // A square at the origin and a small one above it (the file's Z is up).
    Lib3dsFile* file = FixtureScene();
    FixtureMesh top = FixtureSquare("Top", 0.3f);
    for (FixtureVec& p : top.points)
        p.z += 3.0f;
    AddFixtureMesh(file, top);
    AddFixtureObjectNode(file, "Top", 2);
    RyModel3DS model;
    LoadFixture(file, model);

    model.Render(0.0f);
    int centre = kSize / 2;
    EXPECT_TRUE(PixelIsDark(centre, centre)) << "the square in front of the camera";
    EXPECT_FALSE(PixelIsDark(2, 2)) << "background in the corner";
    // 45 degree vertical view at distance 10: z = 3 lands at 3 / 4.14 of the
    // half height above the centre; GL rows count upward.
    int above = centre + static_cast<int>(std::lround(3.0 / (10.0 * std::tan(22.5 * M_PI / 180.0)) * centre));
    EXPECT_TRUE(PixelIsDark(centre, above));
    EXPECT_FALSE(PixelIsDark(centre, kSize - 1 - (above - centre)));

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(GL_MODELVIEW, mode);
    GLint client = 0;
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
    EXPECT_EQ(GL_TEXTURE0, client);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST_F(ModelDrawTest, OneMaterialIsSetOnceAndTheMeshDrawsOnce)
{
    Lib3dsFile* file = FixtureScene("Red");
    Lib3dsMaterial* red = AddFixtureMaterial(file, "Red", nullptr, nullptr, nullptr);
    red->diffuse[0] = 0.9f;
    red->diffuse[1] = 0.1f;
    RyModel3DS model;
    LoadFixture(file, model);

    model.Render(0.0f);
    ASSERT_EQ(1u, calls.diffuse.size());
    EXPECT_NEAR(0.9f, calls.diffuse[0][0], 1.0f / 255); // 3DS keeps 8-bit colours
    ASSERT_EQ(1u, calls.drawCounts.size());
    EXPECT_EQ(6, calls.drawCounts[0]);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    GLfloat shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(32.0f, shininess) << "2 to the power 10 x 0.5";
}

TEST_F(ModelDrawTest, AlternatingMaterialsLeaveTheLastColoursAndEveryUnit)
{
    ASSERT_TRUE(WriteTwoToneImage(dir + "/a.jpg", 16, kGrey, kGrey));
    ASSERT_TRUE(WriteTwoToneImage(dir + "/b.jpg", 16, kGrey, kGrey));
    Lib3dsFile* file = FixtureScene();
    Lib3dsMaterial* a = AddFixtureMaterial(file, "A", "A.JPG", nullptr, nullptr);
    Lib3dsMaterial* b = AddFixtureMaterial(file, "B", nullptr, "B.JPG", nullptr);
    a->specular[0] = 0.25f;
    a->diffuse[0] = 0.11f;
    b->specular[0] = 0.75f;
    b->diffuse[0] = 0.22f;
    b->shininess = 1.0f; // 2^10 is capped at 128
    FixtureMesh strip = FixtureSquare("Strip", 1.0f);
    strip.faces = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
    strip.faceMaterials = {"A", "B", "A", "B"};
    AddFixtureMesh(file, strip);
    AddFixtureObjectNode(file, "Strip", 3);
    RyModel3DS model;
    LoadFixture(file, model);
    ASSERT_EQ(0x110u, model.MapFlags());

    model.Render(0.0f);
    // Quad (no material) is drawn with its own scan; the strip sets A, B, A, B.
    std::vector<float> order;
    for (const std::vector<float>& d : calls.diffuse)
        order.push_back(d[0]);
    std::vector<float> expected = {0.8f, 0.11f, 0.22f, 0.11f, 0.22f};
    ASSERT_EQ(expected.size(), order.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], order[i], 1.0f / 255) << i;

    GLfloat specular[4] = {0, 0, 0, 0};
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    EXPECT_NEAR(0.75f, specular[0], 1.0f / 255) << "the last face's material";
    GLfloat shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(128.0f, shininess);

    // A's diffuse map on unit 0, B's reflection on unit 1, both left enabled.
    GLint bound = 0;
    glActiveTextureARB(GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(0, bound) << "B's unloaded diffuse slot still binds texture 0 on unit 0";
    glActiveTextureARB(GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLint>(model.Texture(4).textureName), bound);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    glActiveTextureARB(GL_TEXTURE2);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "no opacity map";
    glActiveTextureARB(GL_TEXTURE0);
    EXPECT_NE(0u, model.Texture(0).textureName);
}

TEST_F(ModelDrawTest, ACheckedBuildPassesTheReflectionsRejectedUnitAndNoOtherError)
{
    if (!kGlStepsChecked)
        GTEST_SKIP() << "this build does not check the GL steps (configure with -DVORLIX_GL_CHECKS=ON)";
    ASSERT_TRUE(WriteTwoToneImage(dir + "/b.jpg", 16, kGrey, kGrey));
    Lib3dsFile* file = FixtureScene();
    AddFixtureMaterial(file, "B", nullptr, "B.JPG", nullptr);
    AddFixtureMesh(file, FixtureSquare("Shiny", 1.0f, "B"));
    AddFixtureObjectNode(file, "Shiny", 3);
    RyModel3DS model;
    LoadFixture(file, model);
    ASSERT_EQ(0x100u, model.MapFlags());

    struct Case {
        bool planted; // an unknown capability enabled just before the draw
        const char* lines;
    } cases[] = {
        {false, ""},
        // Of the same kind as the rejection, yet not taken for it.
        {true, "GL error in model drawing, before a reflection map: GL_INVALID_ENUM\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        while (glGetError() != GL_NO_ERROR) {
        }
        GlErrorLines lines;
        lines.Mark();
        testing::internal::CaptureStderr();
        if (c.planted)
            glEnable(GLenum(0x7FFF));
        model.Render(0.0f);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.lines, lines.Since()) << "planted " << c.planted;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << "the rejection was read where it was made";
        GLint bound = 0;
        glActiveTextureARB(GL_TEXTURE1);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLint>(model.Texture(1).textureName), bound) << "the reflection still lands on unit 1";
        glActiveTextureARB(GL_TEXTURE0);
    }
}

TEST_F(ModelDrawTest, MissingAndShortTexelListsGiveZeroCoordinates)
{
    struct Case {
        const char* name;
        int texels;  // texels the file holds for the four points
        std::vector<std::vector<std::pair<float, float>>> expected;
    } cases[] = {
        {"no texels", 0, {{{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}}}},
        // Points 0 and 1 keep their texels (1, 1); points 2 and 3 get (0, 0).
        {"short texel list", 2, {{{1, 1}, {1, 1}, {0, 0}}, {{1, 1}, {0, 0}, {0, 0}}}},
    };
    for (ModelPath path : {ModelPath::Auto, ModelPath::Reference})
    for (const Case& c : cases) {
        SCOPED_TRACE(ModelPathName(path));
        SetUp();
        Lib3dsFile* file = NewFixtureFile();
        AddFixtureCamera(file, "Cam", {0, -10, 0}, {0, 0, 0}, 45.0f, true, 10);
        FixtureMesh square = FixtureSquare("Quad", 1.0f);
        square.texels.assign(size_t(c.texels), {1.0f, 1.0f});
        AddFixtureMesh(file, square);
        AddFixtureObjectNode(file, "Quad", 1);
        RyModel3DS model;
        model.SetPath(path);
        LoadFixture(file, model);

        glTexCoord2f(0.7f, 0.7f); // must not leak into the drawing
        std::vector<std::vector<FeedbackVertex>> polygons = RenderFeedback(model, 0.0f);
        ASSERT_EQ(c.expected.size(), polygons.size()) << c.name;
        for (size_t p = 0; p < polygons.size(); ++p) {
            ASSERT_EQ(c.expected[p].size(), polygons[p].size()) << c.name;
            for (size_t v = 0; v < polygons[p].size(); ++v) {
                EXPECT_FLOAT_EQ(c.expected[p][v].first, polygons[p][v].s) << c.name << " " << p << "/" << v;
                EXPECT_FLOAT_EQ(c.expected[p][v].second, polygons[p][v].t) << c.name << " " << p << "/" << v;
            }
        }
    }
}

TEST_F(ModelDrawTest, FacesWithPointsOutsideTheMeshAreSkipped)
{
    Lib3dsFile* file = NewFixtureFile();
    AddFixtureCamera(file, "Cam", {0, -10, 0}, {0, 0, 0}, 45.0f, true, 10);
    FixtureMesh square = FixtureSquare("Quad", 1.0f);
    square.faces = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    AddFixtureMesh(file, square);
    AddFixtureObjectNode(file, "Quad", 1);
    RyModel3DS model;
    LoadFixture(file, model);
    // Damaged after loading, so that no file check stands in the way; only
    // the reference path reads the mesh again (the fast one's arrays come
    // from the same builder at load, tested without GL).
    model.SetPath(ModelPath::Reference);
    Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(model.File(), "Quad");
    ASSERT_NE(nullptr, mesh);
    mesh->faceL[1].points[2] = 60000;
    mesh->faceL[2].points[0] = 4;

    std::vector<std::vector<FeedbackVertex>> polygons = RenderFeedback(model, 0.0f);
    EXPECT_EQ(1u, polygons.size());
    ASSERT_EQ(1u, calls.drawCounts.size());
    EXPECT_EQ(3, calls.drawCounts[0]);
}

TEST_F(ModelDrawTest, DummyNodesAreSkippedButTheirChildrenDrawn)
{
    Lib3dsFile* file = NewFixtureFile();
    AddFixtureCamera(file, "Cam", {0, -10, 0}, {0, 0, 0}, 45.0f, true, 10);
    AddFixtureMesh(file, FixtureSquare("$$$DUMMY", 2.0f)); // drawn only if the name test fails
    AddFixtureMesh(file, FixtureSquare("Quad", 1.0f));
    AddFixtureObjectNode(file, "$$$DUMMY", 1);
    AddFixtureObjectNode(file, "Quad", 2, 1);
    RyModel3DS model;
    LoadFixture(file, model);
    ASSERT_NE(nullptr, model.File()->nodes);
    ASSERT_NE(nullptr, model.File()->nodes->childs) << "the fixture keeps its hierarchy";

    std::vector<std::vector<FeedbackVertex>> polygons = RenderFeedback(model, 0.0f);
    ASSERT_EQ(1u, calls.drawCounts.size());
    EXPECT_EQ(6, calls.drawCounts[0]);
    EXPECT_EQ(2u, polygons.size());
}

TEST_F(ModelDrawTest, MeshWithoutFacesDrawsNothingButSetsThePointers)
{
    Lib3dsFile* file = NewFixtureFile();
    AddFixtureCamera(file, "Cam", {0, -10, 0}, {0, 0, 0}, 45.0f, true, 10);
    FixtureMesh cloud = FixtureSquare("Quad", 1.0f);
    cloud.faces.clear();
    AddFixtureMesh(file, cloud);
    AddFixtureObjectNode(file, "Quad", 1);
    RyModel3DS model;
    LoadFixture(file, model);

    static GLfloat sentinel[3] = {0, 0, 0};
    glVertexPointer(3, GL_FLOAT, 0, sentinel);
    glNormalPointer(GL_FLOAT, 0, sentinel);
    std::vector<std::vector<FeedbackVertex>> polygons = RenderFeedback(model, 0.0f);
    EXPECT_TRUE(polygons.empty());
    ASSERT_EQ(1u, calls.drawCounts.size());
    EXPECT_EQ(0, calls.drawCounts[0]);
    void* pointer = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    EXPECT_NE(static_cast<void*>(sentinel), pointer);
    glGetPointerv(GL_NORMAL_ARRAY_POINTER, &pointer);
    EXPECT_NE(static_cast<void*>(sentinel), pointer);
}

// 200 smoothed faces round one point, more than lib3ds's own normal code
// can gather: a flat disc and a cone, each facing the camera, with a light
// beside the camera. Both load and draw every face, and lit the right way:
// the middle, whose normal looks straight at the light, shows the full
// highlight (a missing or reversed normal leaves it black).
TEST_F(ModelDrawTest, DiscAndConeOfTwoHundredFacesLoadAndDrawLit)
{
    for (float height : {0.0f, 1.5f}) {
        SCOPED_TRACE(height == 0.0f ? "disc" : "cone");
        SetUp();
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Lib3dsFile* file = NewFixtureFile();
        AddFixtureCamera(file, "Cam", {0, -10, 0}, {0, 0, 0}, 45.0f, true, 10);
        AddFixtureLight(file, "Lamp", {0, -10, 0}, {1, 1, 1});
        AddFixtureMesh(file, FixtureFan("Fan", 200, height));
        AddFixtureObjectNode(file, "Fan", 1);
        RyModel3DS model;
        LoadFixture(file, model);
        glMaterialf(GL_FRONT, GL_SHININESS, 8.0f);

        model.Render(0.0f);
        ASSERT_EQ(1u, calls.drawCounts.size());
        EXPECT_EQ(600, calls.drawCounts[0]);
        unsigned char rgb[3] = {0, 0, 0};
        glReadBuffer(GL_BACK);
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        EXPECT_GT(rgb[0], 200) << "lit: " << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]);
        EXPECT_GT(rgb[2], 200);
    }
}

// Two faces in one smoothing group folded into a valley that opens towards
// the camera, lit from above it along the lower face's normal. Smoothed, the
// shading runs from the upper face's far corner (its own normal, at right
// angles to the light: ambient only) through the fold (the two normals'
// mean) to the lower face's far corner (full light). Gouraud shading blends
// the corners' colours, so each sample is the blend of the corners' lighting
// at its place along the centre line.
TEST_F(ModelDrawTest, SmoothedFoldShadesThroughTheMeanNormalAtItsEdge)
{
    Lib3dsFile* file = NewFixtureFile();
    AddFixtureCamera(file, "Cam", {0, -10, 0}, {0, 0, 0}, 45.0f, true, 10);
    // Lights sit in the viewer's frame: this one far above and behind it.
    const float light = 0.3f;
    AddFixtureLight(file, "Lamp", {0, -1000, 1000}, {light, light, light});
    Lib3dsMaterial* matte = AddFixtureMaterial(file, "Matte", nullptr, nullptr, nullptr);
    matte->specular[0] = matte->specular[1] = matte->specular[2] = 0.0f;
    FixtureMesh fold;
    fold.name = "Fold";
    fold.points = {{-4, 0, 0}, {4, 0, 0}, {0, -2, 2}, {0, -2, -2}};
    fold.faces = {0, 1, 2, 3, 1, 0};
    fold.faceMaterials = {"Matte", "Matte"};
    fold.smoothing = {1, 1};
    AddFixtureMesh(file, fold);
    AddFixtureObjectNode(file, "Fold", 1);
    RyModel3DS model;
    LoadFixture(file, model);
    glColor3f(1, 1, 1); // what colour material takes for ambient and diffuse

    model.Render(0.0f);
    // Light model ambient 0.2 and the light's ambient, plus its diffuse
    // times the cosine: 0 at the upper corner, 1/sqrt(2) at the fold, 1 at
    // the lower corner.
    auto lit = [&](double cosine) { return 255.0 * (0.2 + light + light * cosine); };
    const double fold45 = lit(M_SQRT1_2);
    // A point t of the way from the fold to a far corner (0, -2t, +-2t) lies
    // 2t / (10 - 2t) / tan(22.5 degrees) of the half height off the centre.
    auto row = [](double t, int side) {
        return int(std::lround(kSize / 2 + side * 2 * t / (10 - 2 * t) / std::tan(M_PI / 8) * kSize / 2));
    };
    struct Sample {
        const char* where;
        double t;
        int side;
        double expected;
    } samples[] = {
        {"near the upper corner", 0.8, 1, 0.2 * fold45 + 0.8 * lit(0.0)},
        {"at the fold", 0.0, 1, fold45},
        {"near the lower corner", 0.8, -1, 0.2 * fold45 + 0.8 * lit(1.0)},
    };
    for (const Sample& s : samples) {
        unsigned char rgb[3] = {0, 0, 0};
        glReadBuffer(GL_BACK);
        glReadPixels(kSize / 2, row(s.t, s.side), 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        EXPECT_NEAR(rgb[1], s.expected, 6.0) << s.where << ", row " << row(s.t, s.side);
    }
}

TEST_F(ModelDrawTest, ClockAdvancesAfterDrawingAndWrapsPastTheEndFrame)
{
    RyModel3DS model;
    LoadFixture(FixtureScene("", 100), model);
    struct Step {
        float time, frame;
    } steps[] = {{0.0f, 0.0f}, {1.0f, 30.0f}, {2.0f, 60.0f}, {3.0f, 90.0f}, {3.4f, 0.0f}, {3.0f, -12.0f}};
    for (const Step& s : steps) {
        calls.Clear();
        model.Render(s.time);
        EXPECT_EQ(1u, calls.drawCounts.size()) << s.time;
        EXPECT_NEAR(s.frame, model.Frame(), 1e-3f) << "time " << s.time;
        EXPECT_FLOAT_EQ(s.time, model.LastTime());
    }
}

TEST_F(ModelDrawTest, AdvanceClockStepsAsRenderDoesWithoutDrawing)
{
    // The camera slides along x over the segment, so the pose shows the clock.
    auto animated = [] {
        Lib3dsFile* file = FixtureScene("", 100);
        Lib3dsNode* camera = lib3ds_file_node_by_name(file, "Cam", LIB3DS_CAMERA_NODE);
        Lib3dsLin3Key* key = lib3ds_lin3_key_new();
        key->tcb.frame = 100;
        key->value[0] = 30.0f;
        key->value[1] = -10.0f;
        lib3ds_lin3_track_insert(&camera->data.camera.pos_track, key);
        return file;
    };
    RyModel3DS drawn, stepped, still;
    LoadFixture(animated(), drawn);
    LoadFixture(animated(), stepped);
    LoadFixture(animated(), still);

    // Fractional steps, a wrap past the end frame and a step backwards.
    for (float time : {0.0f, 0.35f, 1.1f, 2.05f, 3.4f, 3.9f, 3.5f}) {
        drawn.Render(time);
        calls.Clear();
        stepped.AdvanceClock(time);
        EXPECT_TRUE(calls.drawCounts.empty()) << "nothing is drawn";
        EXPECT_EQ(drawn.Frame(), stepped.Frame()) << "time " << time;
        EXPECT_EQ(drawn.LastTime(), stepped.LastTime()) << "time " << time;
    }
    // Both now draw the pose of the same frame; a model whose clock stood
    // still draws another.
    auto picture = [](RyModel3DS& model) {
        std::vector<float> xs;
        for (const auto& polygon : RenderFeedback(model, 4.0f))
            for (const FeedbackVertex& v : polygon)
                xs.push_back(v.x);
        return xs;
    };
    std::vector<float> fromDrawn = picture(drawn);
    ASSERT_FALSE(fromDrawn.empty());
    EXPECT_EQ(fromDrawn, picture(stepped));
    EXPECT_NE(fromDrawn, picture(still));
}

TEST_F(ModelDrawTest, CameraWithoutKeyframerNodesDrawsNothingAndKeepsTheClock)
{
    Lib3dsFile* file = NewFixtureFile();
    AddFixtureCamera(file, "Cam", {0, -10, 0}, {0, 0, 0}, 45.0f, false, 10);
    AddFixtureMesh(file, FixtureSquare("Quad", 1.0f));
    AddFixtureObjectNode(file, "Quad", 1);
    RyModel3DS model;
    LoadFixture(file, model);

    model.Render(2.0f);
    EXPECT_TRUE(calls.drawCounts.empty());
    EXPECT_EQ(0.0f, model.Frame());
    EXPECT_EQ(0.0f, model.LastTime());
    EXPECT_FALSE(PixelIsDark(kSize / 2, kSize / 2));
    model.AdvanceClock(2.0f);
    EXPECT_EQ(0.0f, model.Frame()) << "stepping without drawing keeps the clock too";
    EXPECT_EQ(0.0f, model.LastTime());

    RyModel3DS unloaded;
    unloaded.Render(1.0f);
    EXPECT_EQ(0.0f, unloaded.LastTime());
    unloaded.AdvanceClock(1.0f);
    EXPECT_EQ(0.0f, unloaded.LastTime());
}

TEST_F(ModelDrawTest, LightsArePositionalFixedToTheViewerAndSpotsAimed)
{
    Lib3dsFile* file = FixtureScene();
    AddFixtureCamera(file, "Turned", {10, 0, 0}, {0, 0, 0}, 45.0f, true, 20);
    AddFixtureLight(file, "L1point", {1, 2, 3}, {0.5f, 0.25f, 1.0f});
    AddFixtureLight(file, "L2spot", {4, 5, 6}, {1, 1, 1}, true, {4, 5, 0});
    RyModel3DS model;
    LoadFixture(file, model);

    // Eye-space values GL stores: the -90 degree turn maps (x, y, z) to (x, z, -y).
    for (int camera = 0; camera < 2; ++camera) {
        SetUp();
        model.SelectCamera(camera);
        model.Render(0.0f);
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
        EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT2));

        GLfloat v[4];
        glGetLightfv(GL_LIGHT0, GL_POSITION, v);
        EXPECT_NEAR(1.0f, v[0], 1e-4f);
        EXPECT_NEAR(3.0f, v[1], 1e-4f);
        EXPECT_NEAR(-2.0f, v[2], 1e-4f);
        EXPECT_FLOAT_EQ(1.0f, v[3]) << "positional";
        glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v);
        EXPECT_FLOAT_EQ(0.25f, v[1]);
        glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
        EXPECT_FLOAT_EQ(0.5f, v[0]);
        glGetLightfv(GL_LIGHT0, GL_SPECULAR, v);
        EXPECT_FLOAT_EQ(1.0f, v[2]);
        glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, v);
        EXPECT_FLOAT_EQ(-1.0f, v[2]) << "a point light keeps GL's default direction";
        EXPECT_FLOAT_EQ(0.0f, v[1]);

        glGetLightfv(GL_LIGHT1, GL_POSITION, v);
        EXPECT_NEAR(4.0f, v[0], 1e-4f);
        EXPECT_NEAR(6.0f, v[1], 1e-4f);
        EXPECT_NEAR(-5.0f, v[2], 1e-4f);
        // Target minus position is (0, 0, -6), turned to (0, -6, 0).
        glGetLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, v);
        EXPECT_NEAR(0.0f, v[0], 1e-4f);
        EXPECT_NEAR(-6.0f, v[1], 1e-4f);
        EXPECT_NEAR(0.0f, v[2], 1e-4f);
    }
}
