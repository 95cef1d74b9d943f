/*
 * Makes a complete data set in a temporary folder and reads it back with vorbisfile, DevIL, lib3ds
 * and the project's own sync decoder. The folder is made once, before the first test, and its path
 * is shared by all of them, so a file left in it by one test is seen by the others. One test makes
 * a second set with the command-line tool and compares the two trees. The rest measure content,
 * such as loudness, brightness and animation keys, against limits instead of stored copies. For
 * the scenes, small helpers walk the key lists and the node tree and add up facts that the test
 * then judges.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <IL/il.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <vorbis/vorbisfile.h>

#include "support/test_support.h"
#include "tools/data_set.h"
#include "tools/show_plan.h"
#include "tools/sync_timeline.h"

namespace {

// Paths are relative to the data folder, and their case counts where the file system tells
// SMOKE.JPG from smoke.jpg.
const char* const kTopFiles[] = {"syncpoints.rys", "melva.ogg", "cloud.png", "reflect.jpg",
                                 "smoke2.jpg", "SMOKE.JPG", "tyxlogo.jpg"};

// For i = 3 the path ends in /scene03/scene_03.3ds. The slash stays when dir is empty, so a caller
// wanting a relative path must strip it.
std::string ScenePath(const std::string& dir, int i)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "/scene%02d/scene_%02d.3ds", i, i);
    return dir + buf;
}

// One data set for the whole binary: making it is the slow part.
class DataSet : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so the path has to be static to survive
    // from one to the next.
    static std::string dir;
    static void SetUpTestSuite()
    {
        dir = MakeTempDir("data");
        std::string error;
        if (!MakeDataSet(dir, "", &error))
            ADD_FAILURE() << error;
    }
};
std::string DataSet::dir;

// A time, a random seed or a folder name that found its way into a file would make the two sets
// differ here.
TEST_F(DataSet, IsCompleteAndTheSameOnEveryRun)
{
    std::vector<std::string> files(std::begin(kTopFiles), std::end(kTopFiles));
    for (int i = 0; i < 8; ++i)
        files.push_back(ScenePath("", i).substr(1));
    for (const std::string& f : files)
        EXPECT_TRUE(FileExists(dir + "/" + f)) << f;

    // The second set comes from the command-line tool, into a fresh folder.
    std::string other = MakeTempDir("again");
    std::string out;
    // The command runs inside the fresh folder, so "set" is a path relative to it, both here and
    // in the diff.
    ChildResult r = RunCommand(other, BinaryDir() + "/vorlix-data make set", kStartLimitSeconds, &out);
    // Stops here on failure, since comparing against a set that was not made would only hide the
    // tool's own message.
    ASSERT_EQ(0, r.exitCode) << Outcome(r) << "\n" << out;
    // diff -r exits with 0 only if both trees have the same names and the same bytes, so an extra
    // file on either side fails too. Its output says which one.
    r = RunCommand(other, "diff -r '" + dir + "' set", 60, &out);
    EXPECT_EQ(0, r.exitCode) << out;
}

// The decoder takes the music's length in frames, so the music is measured first and a count of
// zero ends the test.
TEST_F(DataSet, SyncFileFitsTheMusic)
{
    uint64_t frames = 0;
    std::string error;
    std::vector<unsigned char> bytes = ReadBytes(dir + "/syncpoints.rys");
    frames = OggFrameCount(dir + "/melva.ogg", &error);
    ASSERT_GT(frames, 0u) << error;
    std::vector<SyncPoint> points;
    // This must hold before points.back() is used, which is undefined on an empty vector.
    ASSERT_TRUE(DecodeSyncFile(bytes, "syncpoints.rys", frames, &points, &error)) << error;
    EXPECT_STREQ("finish", points.back().name);
    // The music keeps playing a little after "finish", so it surely fires.
    EXPECT_GT(frames - points.back().offset, uint64_t(kSampleRate));

    // The tool's check reads the same facts back at the music's rate.
    std::string out;
    // The times printed come from frame offsets: at 44100 Hz, 147.192 s is about frame 6491167.
    ChildResult r = RunCommand(dir, BinaryDir() + "/vorlix-data sync check syncpoints.rys melva.ogg", 60, &out);
    EXPECT_EQ(0, r.exitCode) << out;
    EXPECT_NE(std::string::npos, out.find("melva.ogg: 44100 Hz, ")) << out;
    EXPECT_NE(std::string::npos, out.find("last point \"finish\" at 147.192 s")) << out;
}

// Mean square level of a stretch of the decoded music.
double Rms(const std::vector<short>& pcm, double from, double to)
{
    // Times are in seconds and the samples interleave left and right. At 44100 Hz, 0.5 s is frame
    // 22050 and index 44100. Doubling after the cast keeps the index even, so a stretch starts on
    // a left sample.
    size_t a = static_cast<size_t>(from * kSampleRate) * 2, b = static_cast<size_t>(to * kSampleRate) * 2;
    double sum = 0;
    for (size_t i = a; i < b && i < pcm.size(); ++i)
        sum += double(pcm[i]) * pcm[i];
    // The result is the root of the mean, as a share of full scale: a steady 16384 gives 0.5.
    // Samples past the end of the music still count in the divisor, as silence. The stretch must
    // hold at least one frame, or this divides by zero.
    return std::sqrt(sum / double(b - a)) / 32768.0;
}

TEST_F(DataSet, MusicIsStereoAtTheRightRateAndBreathes)
{
    OggVorbis_File vf;
    ASSERT_EQ(0, ov_fopen((dir + "/melva.ogg").c_str(), &vf));
    vorbis_info* vi = ov_info(&vf, -1);
    EXPECT_EQ(2, vi->channels);
    EXPECT_EQ(44100, vi->rate);
    double seconds = ov_time_total(&vf, -1);
    EXPECT_GT(seconds, 140.0);
    EXPECT_LT(seconds, 165.0);
    std::vector<short> pcm;
    char buf[8192];
    int section = 0;
    long n;
    // ov_read returns bytes, hence n / 2 samples. The arguments ask for little-endian, 16-bit,
    // signed data, which the cast reads directly on a little-endian machine. Zero means the end
    // and a negative value an error; both end the loop.
    while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0) {
        const short* s = reinterpret_cast<const short*>(buf);
        pcm.insert(pcm.end(), s, s + n / 2);
    }
    // This also closes the file and frees what vi points to. The samples in pcm are a copy and
    // stay usable.
    ov_clear(&vf);

    std::vector<double> level(kSceneCount);
    // Half a second is cut from both ends, so the change between sections is not measured. The
    // table of first bars needs one entry past the last scene to give that scene its end.
    for (int s = 0; s < kSceneCount; ++s)
        level[s] = Rms(pcm, BarTime(kSceneFirstBar[s]) + 0.5, BarTime(kSceneFirstBar[s + 1]) - 0.5);
    for (int s = 0; s < kSceneCount; ++s)
        EXPECT_GT(level[s], 0.02) << "section " << s << " is nearly silent";
    // Loud and quiet passages, so the level-driven layers visibly move.
    for (int quiet : {2, 5})
        for (int loud : {1, 4, 6})
            EXPECT_LT(level[quiet], 0.6 * level[loud]) << quiet << " vs " << loud;
    // Within a loud section the level follows the beat.
    double onBeat = Rms(pcm, BarTime(40), BarTime(40) + 0.06);
    // Both windows last 60 ms; this one starts seven tenths of a beat after the bar does. With
    // 0.10 here, the beat itself must exceed 0.13.
    double offBeat = Rms(pcm, BarTime(40) + kBeatSeconds * 0.7, BarTime(40) + kBeatSeconds * 0.7 + 0.06);
    EXPECT_GT(onBeat, 1.3 * offBeat);
}

struct ImageCase {
    const char* file;
    int width, height;
};

TEST_F(DataSet, ImagesReadBackWithDevIL)
{
    ilInit();
    // The origin is applied while loading, and only with IL_ORIGIN_SET enabled, so both calls come
    // before the first image. Row 0 is then the top row, which the sky and ground check relies on.
    ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
    ilEnable(IL_ORIGIN_SET);
    const ImageCase cases[] = {{"cloud.png", 256, 256}, {"reflect.jpg", 256, 256}, {"smoke2.jpg", 256, 256},
                               {"SMOKE.JPG", 256, 256}, {"tyxlogo.jpg", 512, 256}};
    for (const ImageCase& c : cases) {
        ILuint id;
        ilGenImages(1, &id);
        ilBindImage(id);
        ASSERT_TRUE(ilLoadImage((dir + "/" + c.file).c_str())) << c.file;
        // One byte per pixel makes p[y * w + x] the right index. Conversion can replace the pixel
        // buffer, so the data pointer is fetched after it.
        ilConvertImage(IL_LUMINANCE, IL_UNSIGNED_BYTE);
        EXPECT_EQ(c.width, ilGetInteger(IL_IMAGE_WIDTH)) << c.file;
        EXPECT_EQ(c.height, ilGetInteger(IL_IMAGE_HEIGHT)) << c.file;
        const ILubyte* p = ilGetData();
        int w = ilGetInteger(IL_IMAGE_WIDTH), h = ilGetInteger(IL_IMAGE_HEIGHT);
        double mean = 0, edge = 0;
        int darkest = 255;
        for (int i = 0; i < w * h; ++i) {
            mean += p[i];
            darkest = std::min<int>(darkest, p[i]);
        }
        // The mean becomes a share of white, 1.0 for an all-white image, while darkest stays on
        // the 0 to 255 scale.
        mean /= 255.0 * w * h;
        // The first and last pixel of a row touch when the image repeats sideways. A limit of 0.05
        // allows them to differ by 12.75 grey levels on average.
        for (int y = 0; y < h; ++y)
            edge += std::abs(int(p[y * w]) - int(p[y * w + w - 1]));
        edge /= 255.0 * h;
        std::string name = c.file;
        if (name == "cloud.png" || name == "smoke2.jpg" || name == "SMOKE.JPG") {
            EXPECT_GT(mean, 0.7) << name << ": layers multiplied over white must stay light";
            EXPECT_LT(darkest, 200) << name << ": but must show some structure";
            EXPECT_LT(edge, 0.05) << name << ": must tile across its edges";
        }
        if (name == "tyxlogo.jpg") {
            EXPECT_GT(mean, 0.5) << "mostly white, so the multiply leaves the frame";
            EXPECT_LT(darkest, 40) << "with dark marks that read";
        }
        // One pixel of the middle column stands for each half: in a 256 by 256 image, row 64 for
        // the sky and row 192 for the ground.
        if (name == "reflect.jpg") {
            // Sky above, dark ground below, in the upright file.
            EXPECT_GT(p[(h / 4) * w + w / 2], 150);
            EXPECT_LT(p[(3 * h / 4) * w + w / 2], 80);
        }
        // The pointer p refers to DevIL's own memory, so the image goes only after the last look
        // at its pixels.
        ilDeleteImages(1, &id);
    }
}

// Returns the highest frame among the keys, or 0 for an empty track. keys is overwritten, but
// moves is only ever set to true, so the caller clears it first. Values are compared with the
// first key: 5, 9, 5 counts as moving.
int TrackMaxFrame3(const Lib3dsLin3Track& t, int* keys, bool* moves)
{
    int last = 0, n = 0;
    for (Lib3dsLin3Key* k = t.keyL; k; k = k->next, ++n) {
        last = std::max(last, k->tcb.frame);
        if (k != t.keyL && std::memcmp(k->value, t.keyL->value, sizeof k->value) != 0)
            *moves = true;
    }
    *keys = n;
    return last;
}

// The same contract as TrackMaxFrame3, for tracks of a single number such as roll and field of
// view.
int TrackMaxFrame1(const Lib3dsLin1Track& t, int* keys, bool* moves)
{
    int last = 0, n = 0;
    for (Lib3dsLin1Key* k = t.keyL; k; k = k->next, ++n) {
        last = std::max(last, k->tcb.frame);
        if (k->value != t.keyL->value)
            *moves = true;
    }
    *keys = n;
    return last;
}

// Totals over one scene's object nodes. They start at zero and Walk adds to them, so each scene
// needs a fresh one. lastKey is a maximum, not a sum.
struct SceneFacts {
    int objects = 0, withChildren = 0, dummiesWithChildren = 0, pivots = 0;
    int posMoving = 0, rotKeys = 0, sclMoving = 0, lastKey = 0;
    std::set<std::string> objectNames;
};

// Goes along the siblings in a loop and down to the children by recursion; a null node ends either
// one.
void Walk(Lib3dsFile* f, Lib3dsNode* n, SceneFacts* s)
{
    for (; n; n = n->next) {
        // The node's data is a union, so its object part may be read only after this check.
        if (n->type == LIB3DS_OBJECT_NODE) {
            ++s->objects;
            Lib3dsObjectData& o = n->data.object;
            bool dummy = std::strcmp(n->name, "$$$DUMMY") == 0;
            if (n->childs) {
                ++s->withChildren;
                if (dummy)
                    ++s->dummiesWithChildren;
            }
            // A dummy groups other nodes and has no mesh of its own, so the mesh lookup and the
            // list of names leave it out.
            if (!dummy) {
                s->objectNames.insert(n->name);
                EXPECT_NE(nullptr, lib3ds_file_mesh_by_name(f, n->name)) << "node without mesh: " << n->name;
            }
            if (o.pivot[0] != 0 || o.pivot[1] != 0 || o.pivot[2] != 0)
                ++s->pivots;
            int keys;
            bool moves = false;
            s->lastKey = std::max(s->lastKey, TrackMaxFrame3(o.pos_track, &keys, &moves));
            s->posMoving += moves;
            moves = false;
            s->lastKey = std::max(s->lastKey, TrackMaxFrame3(o.scl_track, &keys, &moves));
            s->sclMoving += moves;
            // Rotation keys are counted, not compared: two or more make the track count, whatever
            // their values.
            int rk = 0;
            for (Lib3dsQuatKey* k = o.rot_track.keyL; k; k = k->next, ++rk)
                s->lastKey = std::max(s->lastKey, k->tcb.frame);
            if (rk >= 2)
                ++s->rotKeys;
        }
        // This stands outside the type check, so objects below a node of another type are found as
        // well.
        Walk(f, n->childs, s);
    }
}

// Accepts one to eight characters, a dot and one to three more, with no lower-case letter.
// SMOKE.JPG passes; tyxlogo.jpg fails on its case and a nine-character stem on its length.
bool Is83Capitals(const char* name)
{
    const char* dot = std::strchr(name, '.');
    if (!dot || dot == name || dot - name > 8 || std::strlen(dot + 1) < 1 || std::strlen(dot + 1) > 3)
        return false;
    // islower is undefined for negative values, which a plain char can hold, hence the cast.
    for (const char* c = name; *c; ++c)
        if (std::islower(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

TEST_F(DataSet, ScenesReadBackWithEverythingTheRendererUses)
{
    // Each scene adds its set of object names. Two scenes with the same names would collapse into
    // one entry and leave fewer than eight.
    std::set<std::set<std::string>> compositions;
    int opacity = 0, diffuse = 0, reflection = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("scene " + std::to_string(i));
        std::string path = ScenePath(dir, i);
        std::string folder = path.substr(0, path.rfind('/'));
        Lib3dsFile* f = lib3ds_file_load(path.c_str());
        ASSERT_NE(nullptr, f);

        // Camera with moving keyframer camera and target nodes.
        ASSERT_NE(nullptr, f->cameras);
        const char* cam = f->cameras->name;
        // A camera's two nodes share its name, so the node type tells the eye from the target.
        Lib3dsNode* cn = lib3ds_file_node_by_name(f, cam, LIB3DS_CAMERA_NODE);
        Lib3dsNode* tn = lib3ds_file_node_by_name(f, cam, LIB3DS_TARGET_NODE);
        ASSERT_NE(nullptr, cn);
        ASSERT_NE(nullptr, tn);
        int keys;
        bool moves = false;
        // From here on, last gathers the highest key frame of every track examined, and moves is
        // cleared before each new track.
        int last = TrackMaxFrame3(cn->data.camera.pos_track, &keys, &moves);
        EXPECT_TRUE(moves && keys >= 2) << "camera position";
        moves = false;
        last = std::max(last, TrackMaxFrame1(cn->data.camera.roll_track, &keys, &moves));
        EXPECT_TRUE(moves && keys >= 2) << "camera roll";
        moves = false;
        last = std::max(last, TrackMaxFrame1(cn->data.camera.fov_track, &keys, &moves));
        EXPECT_TRUE(moves && keys >= 2) << "camera field of view";
        moves = false;
        last = std::max(last, TrackMaxFrame3(tn->data.target.pos_track, &keys, &moves));
        EXPECT_TRUE(moves && keys >= 2) << "target position";

        // Lights, one a spot.
        int lights = 0, spots = 0;
        for (Lib3dsLight* l = f->lights; l; l = l->next, ++lights)
            spots += l->spot_light ? 1 : 0;
        EXPECT_GE(lights, 2);
        EXPECT_GE(spots, 1);

        SceneFacts s;
        Walk(f, f->nodes, &s);
        EXPECT_GE(s.objects, 4);
        EXPECT_GE(s.withChildren, 2);
        EXPECT_GE(s.dummiesWithChildren, 1);
        EXPECT_GE(s.pivots, 1);
        EXPECT_GE(s.rotKeys, 1);
        EXPECT_GE(s.posMoving + s.sclMoving, 1);
        EXPECT_GE(s.sclMoving, 1);
        last = std::max(last, s.lastKey);
        EXPECT_EQ(last, f->segment_to) << "segment_to is the animation's last frame";
        EXPECT_GT(f->segment_to, 0);
        EXPECT_LE(f->segment_to, 32767);
        compositions.insert(s.objectNames);

        // Smoothing groups on the faces.
        bool smooth = false;
        for (Lib3dsMesh* m = f->meshes; m; m = m->next)
            for (Lib3dsDword k = 0; k < m->faces; ++k)
                smooth = smooth || m->faceL[k].smoothing != 0;
        EXPECT_TRUE(smooth);

        // Materials and their maps, stored beside the scene under the exact name.
        for (Lib3dsMaterial* m = f->materials; m; m = m->next) {
            EXPECT_GT(m->shininess, 0.0f) << m->name;
            EXPECT_GT(m->specular[0] + m->diffuse[0] + m->ambient[0], 0.0f) << m->name;
            const Lib3dsTextureMap* maps[3] = {&m->texture1_map, &m->reflection_map, &m->opacity_map};
            // The two arrays run in step, so a map type added to one needs its counter at the same
            // place in the other. The counters cover all eight scenes, as a single scene may lack
            // a kind of map.
            int* counts[3] = {&diffuse, &reflection, &opacity};
            for (int k = 0; k < 3; ++k) {
                // An empty name means the material has no map of this kind.
                if (!maps[k]->name[0])
                    continue;
                ++*counts[k];
                EXPECT_TRUE(Is83Capitals(maps[k]->name)) << maps[k]->name;
                EXPECT_TRUE(FileExists(folder + "/" + maps[k]->name)) << maps[k]->name;
            }
        }
        // Every face names a material of the file.
        for (Lib3dsMesh* m = f->meshes; m; m = m->next)
            for (Lib3dsDword k = 0; k < m->faces; ++k)
                ASSERT_NE(nullptr, lib3ds_file_material_by_name(f, m->faceL[k].material)) << m->name;

        // The animation evaluates across its whole segment, and the camera moves.
        lib3ds_file_eval(f, 0);
        // Evaluation writes the position into the node itself, so the first one is copied out
        // before the second call replaces it.
        float p0[3] = {cn->data.camera.pos[0], cn->data.camera.pos[1], cn->data.camera.pos[2]};
        lib3ds_file_eval(f, f->segment_to * 0.37f);
        EXPECT_TRUE(p0[0] != cn->data.camera.pos[0] || p0[1] != cn->data.camera.pos[1] ||
                    p0[2] != cn->data.camera.pos[2]);
        // Frees the nodes as well, so cn, tn and cam are invalid from here. The names kept in
        // compositions are copies.
        lib3ds_file_free(f);
    }
    EXPECT_GT(diffuse, 0);
    EXPECT_GT(reflection, 0);
    EXPECT_GT(opacity, 0);
    EXPECT_EQ(8u, compositions.size()) << "each scene is its own composition";
}

} // namespace
