/*
 * Builds a small working copy of the show's data on disk and drives the scenes over it with a
 * clock and a music level that tests set by hand. SetUpSceneTests must come first, since it opens
 * the GL context, starts DevIL and writes the data that TestShow::Load then reads. After that
 * FrameAt draws single frames, and a test checks them either as feedback primitives, turned back
 * into eye space by ToEye, or as pixels through PixelGrey.
 */
#include "scene_fixture.h"

#include <gtest/gtest.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <IL/ilut.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "scenes/scene_common.h"
#include "support/test_support.h"
#include "timeline/sync_file.h"
#include "tools/fixture3ds.h"

// Both values are global and keep what the last test set, so a test that depends on one must set
// it first.
double fakeNow = 0.0;
float fakeLevel = 0.0f;

namespace {

double FakeTime()
{
    return fakeNow;
}

void FakeTerminate() {}

// The controller's host: the fake time, an end told to no one.
class FakeHost : public RyDemoHost {
public:
    double Now() override { return FakeTime(); }
    void EndShow() override { FakeTerminate(); }
};
FakeHost fakeHost;

float FakeLevel()
{
    return fakeLevel;
}

// With cameraNodes the camera has keyframer nodes, so the model's clock
// runs: the camera slides along x over the 100 frames of the segment.
void WriteModel(const std::string& path, bool cameraNodes)
{
    Lib3dsFile* file = NewFixtureFile(100);
    Lib3dsNode* camera = AddFixtureCamera(file, "Camera01", {0, -10, 0}, {0, 0, 0}, 45.0f, cameraNodes, 1);
    if (camera)
        SetFixtureKey(&camera->data.camera.pos_track, 100, {5, -10, 0});
    SaveFixture(file, path);
}

void WriteImage(const std::string& path, unsigned char grey)
{
    std::vector<unsigned char> pixels(16 * 16 * 3, grey);
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    ilTexImage(16, 16, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data());
    // DevIL refuses to save over an existing file unless this is enabled, and the data may be
    // written again in the same directory.
    ilEnable(IL_FILE_OVERWRITE);
    ilSaveImage(path.c_str());
    ilDeleteImages(1, &image);
}

} // namespace

void WriteShowData(const FixtureImages& images, bool cameraNodes)
{
    mkdir("data", 0755);
    char name[64];
    for (int k = 0; k < kSceneCount; ++k) {
        snprintf(name, sizeof name, "data/scene%02d", k);
        mkdir(name, 0755);
        // For k = 3 this gives data/scene03/scene_03.3ds, so the folder has to be made first.
        snprintf(name, sizeof name, "data/scene%02d/scene_%02d.3ds", k, k);
        WriteModel(name, cameraNodes);
    }
    WriteImage("data/cloud.png", images.cloud);
    WriteImage("data/tyxlogo.jpg", images.logo);
    WriteImage("data/smoke2.jpg", images.smoke);
    // On a case-sensitive file system this is a separate file from smoke2.jpg's neighbours, with
    // the same grey.
    WriteImage("data/SMOKE.JPG", images.smoke);
    WriteImage("data/reflect.jpg", images.reflect);
    WriteSyncFile({});
}

void WriteSyncFile(const std::vector<std::string>& names)
{
    std::vector<SyncPoint> points(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        snprintf(points[i].name, sizeof points[i].name, "%s", names[i].c_str());
        // Offsets rise with the position in the list: 44100 for the first name, 88200 for the
        // second.
        points[i].offset = uint32_t(44100 * (i + 1));
    }
    WriteBytes("data/syncpoints.rys", EncodeSyncFile(points));
}

std::vector<GLfloat>& FeedbackBuffer()
{
    // One buffer of 1048576 floats serves every capture, so each capture overwrites the last;
    // ParseFeedback copies the vertices out.
    static std::vector<GLfloat> buffer(1 << 20);
    return buffer;
}

// Walks the float stream token by token. A negative count, which glRenderMode returns when the
// buffer overflowed, gives an empty list.
std::vector<FbPrimitive> ParseFeedback(const std::vector<GLfloat>& buffer, GLint used)
{
    std::vector<FbPrimitive> out;
    GLint i = 0;
    auto vertex = [&]() {
        FbVertex v;
        // FbVertex must stay 11 packed floats (3 position, 4 colour, 4 texture) to match
        // GL_3D_COLOR_TEXTURE.
        memcpy(&v, &buffer[i], sizeof v);
        i += GLint(sizeof v / sizeof(GLfloat));
        return v;
    };
    while (i < used) {
        GLenum token = GLenum(buffer[i++]);
        FbPrimitive p{token, {}};
        int count = 0;
        switch (token) {
        case GL_POLYGON_TOKEN:
            // Only polygons store their vertex count: a triangle takes 1 + 1 + 3 * 11 = 35 floats.
            count = int(buffer[i++]);
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            count = 2;
            break;
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            count = 1;
            break;
        case GL_PASS_THROUGH_TOKEN:
            i += 1;
            break;
        default:
            // The length of an unknown token is unknown too, so parsing stops and keeps what it
            // has.
            return out;
        }
        for (int k = 0; k < count; ++k)
            p.vertices.push_back(vertex());
        out.push_back(p);
    }
    return out;
}

std::vector<FbPrimitive> Polygons(const std::vector<FbPrimitive>& all)
{
    std::vector<FbPrimitive> out;
    for (const FbPrimitive& p : all)
        if (p.token == GL_POLYGON_TOKEN)
            out.push_back(p);
    return out;
}

// Undoes the viewport and the perspective projection. Depth 0 gives zEye = -n and depth 1 gives
// -f; x = 1920 gives xNdc = 1, hence -zEye * tan(35 degrees).
EyePoint ToEye(const FbVertex& v, double farPlane)
{
    const double n = double(0.01f);
    const double f = farPlane;
    const double halfTan = std::tan(35.0 * M_PI / 180.0);
    double zNdc = 2.0 * double(v.z) - 1.0;
    double zEye = (-2.0 * f * n / (f - n)) / ((f + n) / (f - n) - zNdc);
    double xNdc = double(v.x) / 960.0 - 1.0;
    double yNdc = double(v.y) / 540.0 - 1.0;
    return EyePoint{xNdc * -zEye * halfTan, yNdc * -zEye * halfTan, zEye};
}

// Members are built in header order, so the model, texture and layers exist before the scenes that
// take their addresses, and demo, declared last, is destroyed first.
TestShow::TestShow()
    : s00(&layers), s01(&s01Model, &s01Texture), s02(&layers), s03(&layers), s05(&layers), list{&s00, &s01, &s02, &s03, &s04, &s05, &s06, &s07},
      demo(new RyDemo(nullptr, nullptr, list, &fakeHost))
{
    layers.SetPath(LayerPath::Reference);
}

void TestShow::Load()
{
    // The unit the show's start-up leaves active, which the textures record
    // as they load. A show played before in this context leaves unit 31
    // active (a scene's start disables every unit, outside any attribute
    // push), and textures recorded there would bind where no texture
    // coordinates reach.
    glActiveTextureARB(GL_TEXTURE0);
    LoadFailure failure = demo->Load("./data/syncpoints.rys");
    if (failure.Failed())
        ADD_FAILURE() << "the show's data did not load: " << failure.format << " " << failure.argument;
}

void TestShow::FrameAt(double time)
{
    fakeNow = time;
    demo->Frame();
}

bool SetUpSceneTests()
{
    if (!OpenTestContext(1920, 1080))
        return false;
    // DevIL and the data files are set up once per process, while the GL state below is set again
    // on each call.
    static bool once = false;
    if (!once) {
        once = true;
        ilInit();
        iluInit();
        ilutRenderer(ILUT_OPENGL);
        SetSceneLevelSource(FakeLevel);
        WriteShowData();
    }
    glViewport(0, 0, 1920, 1080);
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_BACK);
    // The unit the show's start-up leaves active, which the textures loaded
    // next record; a test before may have left another.
    glActiveTextureARB(GL_TEXTURE0);
    return true;
}

// y counts up from the bottom of the window, and the average rounds down.
int PixelGrey(int x, int y)
{
    unsigned char rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return (int(rgb[0]) + int(rgb[1]) + int(rgb[2])) / 3;
}
