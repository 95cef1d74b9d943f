#include "assets/check3ds.h"
#include "assets/model3ds_normals.h"
#include "support/test_support.h"
#include "tools/fixture3ds.h"

#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// ---- a tiny chunk writer for hand-made files ------------------------------

void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutFloat(Bytes& b, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    Put32(b, v);
}
void PutName(Bytes& b, const char* s)
{
    b.insert(b.end(), s, s + strlen(s) + 1);
}
void Append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

Bytes Chunk(uint16_t id, const Bytes& data)
{
    Bytes b;
    Put16(b, id);
    Put32(b, uint32_t(data.size() + 6));
    Append(b, data);
    return b;
}

// Every field of the hand-made file that a case may spoil; the defaults give
// a well-formed file: one textured, smoothed quad with a material, and a
// keyframer node with position and rotation tracks.
struct FileLayout {
    uint32_t pointCount = 4;       // count written in POINT_ARRAY
    uint32_t pointsStored = 4;     // points actually present
    uint32_t texelCount = 4;
    uint32_t texelsStored = 4;
    uint32_t flagCount = 4;
    uint32_t flagsStored = 4;
    uint32_t faceCount = 2;
    uint16_t facePoint = 3;        // last point of the second face
    uint32_t groupCount = 2;
    uint32_t groupsStored = 2;
    uint16_t groupFace = 1;        // second face index of the material group
    uint32_t smoothStored = 2;     // smoothing groups present
    uint32_t keyCount = 2;         // position track
    uint16_t keyFlags = 0x0001;    // tension on the second key
    uint32_t rotKeyCount = 1;
    uint16_t nodeId = 0;
    uint16_t parentId = 0xFFFF;
    bool omitNodeHeader = false;
    bool terminateObjectName = true;
    bool terminateGroupName = true;
    uint32_t childSizeOverride = 0; // nonzero: size written for MESH_MATRIX
    int extraTopBytes = 0;          // added to the top chunk's size
    std::function<void(Bytes&, int)> extra; // unknown chunks at level n
};

Bytes Build(const FileLayout& s)
{
    auto extra = [&](Bytes& b, int level) {
        if (s.extra)
            s.extra(b, level);
    };
    Bytes points;
    Put16(points, s.pointCount);
    for (uint32_t i = 0; i < s.pointsStored; ++i) {
        PutFloat(points, float(i & 1));
        PutFloat(points, float((i >> 1) & 1));
        PutFloat(points, 0.0f);
    }
    Bytes texels;
    Put16(texels, s.texelCount);
    for (uint32_t i = 0; i < s.texelsStored * 2; ++i)
        PutFloat(texels, 0.5f);
    Bytes flags;
    Put16(flags, s.flagCount);
    for (uint32_t i = 0; i < s.flagsStored; ++i)
        Put16(flags, 0);
    Bytes faces;
    Put16(faces, s.faceCount);
    const uint16_t corners[2][3] = {{0, 1, 2}, {1, s.facePoint, 2}};
    for (uint32_t f = 0; f < 2; ++f) {
        for (int k = 0; k < 3; ++k)
            Put16(faces, corners[f][k]);
        Put16(faces, 7);
    }
    Bytes group;
    if (s.terminateGroupName)
        PutName(group, "RED");
    else
        group.insert(group.end(), {'R', 'E', 'D'});
    Put16(group, s.groupCount);
    for (uint32_t i = 0; i < s.groupsStored; ++i)
        Put16(group, i == 1 ? s.groupFace : uint16_t(i));
    Bytes smooth;
    for (uint32_t i = 0; i < s.smoothStored; ++i)
        Put32(smooth, 1);
    Append(faces, Chunk(0x4130, group));
    Append(faces, Chunk(0x4150, smooth));
    extra(faces, 4);

    Bytes matrix;
    for (int i = 0; i < 12; ++i)
        PutFloat(matrix, (i % 4 == 0) ? 1.0f : 0.0f);
    Bytes matrixChunk = Chunk(0x4160, matrix);
    if (s.childSizeOverride) {
        matrixChunk[2] = uint8_t(s.childSizeOverride);
        matrixChunk[3] = uint8_t(s.childSizeOverride >> 8);
        matrixChunk[4] = uint8_t(s.childSizeOverride >> 16);
        matrixChunk[5] = uint8_t(s.childSizeOverride >> 24);
    }
    Bytes mesh;
    Append(mesh, Chunk(0x4110, points));
    Append(mesh, Chunk(0x4140, texels));
    Append(mesh, Chunk(0x4111, flags));
    Append(mesh, Chunk(0x4120, faces));
    extra(mesh, 3);
    Append(mesh, matrixChunk);

    Bytes object;
    if (s.terminateObjectName)
        PutName(object, "QUAD");
    else
        object.insert(object.end(), {'Q', 'U', 'A', 'D'});
    Append(object, Chunk(0x4100, mesh));
    extra(object, 2);

    Bytes material;
    Append(material, Chunk(0xA000, [] { Bytes n; PutName(n, "RED"); return n; }()));
    Bytes rgb;
    rgb.insert(rgb.end(), {255, 0, 0});
    Append(material, Chunk(0xA020, Chunk(0x0011, rgb)));
    Bytes mapName;
    PutName(mapName, "RED.PNG");
    Append(material, Chunk(0xA200, Chunk(0xA300, mapName)));

    Bytes mdata;
    Bytes version;
    Put32(version, 3);
    Append(mdata, Chunk(0x3D3E, version));
    Append(mdata, Chunk(0xAFFF, material));
    Append(mdata, Chunk(0x4000, object));
    extra(mdata, 1);

    Bytes node;
    Bytes id;
    Put16(id, s.nodeId);
    Append(node, Chunk(0xB030, id));
    Bytes hdr;
    PutName(hdr, "QUAD");
    Put16(hdr, 0);
    Put16(hdr, 0);
    Put16(hdr, s.parentId);
    if (!s.omitNodeHeader)
        Append(node, Chunk(0xB010, hdr));
    Bytes pos;
    Put16(pos, 0);
    Put32(pos, 0);
    Put32(pos, 0);
    Put32(pos, s.keyCount);
    for (uint32_t k = 0; k < 2; ++k) {
        Put32(pos, k * 50);
        uint16_t f = k == 1 ? s.keyFlags : 0;
        Put16(pos, f);
        for (int bit = 0; bit < 5; ++bit)
            if (f & (1u << bit))
                PutFloat(pos, 0.25f);
        for (int j = 0; j < 3; ++j)
            PutFloat(pos, float(k));
    }
    Append(node, Chunk(0xB020, pos));
    Bytes rot;
    Put16(rot, 0);
    Put32(rot, 0);
    Put32(rot, 0);
    Put32(rot, s.rotKeyCount);
    Put32(rot, 0);
    Put16(rot, 0);
    PutFloat(rot, 0.0f);
    PutFloat(rot, 0.0f);
    PutFloat(rot, 0.0f);
    PutFloat(rot, 1.0f);
    Append(node, Chunk(0xB021, rot));
    extra(node, 5);
    Bytes kf;
    Bytes seg;
    Put32(seg, 0);
    Put32(seg, 100);
    Append(kf, Chunk(0xB008, seg));
    Append(kf, Chunk(0xB002, node));

    Bytes top;
    Bytes m3dVersion;
    Put32(m3dVersion, 3);
    Append(top, Chunk(0x0002, m3dVersion));
    Append(top, Chunk(0x3D3D, mdata));
    Append(top, Chunk(0xB000, kf));
    extra(top, 0);
    Bytes file = Chunk(0x4D4D, top);
    uint32_t size = uint32_t(int(file.size()) + s.extraTopBytes);
    file[2] = uint8_t(size);
    file[3] = uint8_t(size >> 8);
    file[4] = uint8_t(size >> 16);
    file[5] = uint8_t(size >> 24);
    return file;
}

bool Check(const Bytes& b, std::string* why = nullptr)
{
    char reason[256];
    bool ok = Check3dsBytes(b.data(), b.size(), reason, sizeof reason);
    if (why)
        *why = reason;
    return ok;
}

// Loads a file with lib3ds the way the model does and touches everything
// that crashed on damaged files: the loader, the normals, the evaluation.
void LoadWithLib3ds(void* context)
{
    const char* path = static_cast<const char*>(context);
    Lib3dsFile* file = lib3ds_file_load(path);
    if (!file)
        return;
    // The engine's own normals: lib3ds's cannot take every file it reads.
    for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
        std::vector<Lib3dsVector> normals(size_t(mesh->faces) * 3 + 1);
        CalculateSmoothedNormals(*mesh, normals.data());
    }
    lib3ds_file_eval(file, 0.0f);
    lib3ds_file_eval(file, 37.5f);
    lib3ds_file_free(file);
}

// ---- a richer file written by lib3ds itself --------------------------------

// A fan around a centre point, every face sharing point 0: a cone whose tip
// stands height off the disc (flat at 0); odd faces of the material, even
// ones of none.
FixtureMesh FanShape(const char* name, const char* material, int segments, float height = 1.0f)
{
    FixtureMesh mesh = FixtureFan(name, segments, height);
    for (const FixtureVec& p : mesh.points)
        mesh.texels.push_back({p.x, p.z});
    for (int i = 0; i < segments; ++i)
        mesh.faceMaterials.push_back((i & 1) ? material : "");
    return mesh;
}

void AddPosKeys(Lib3dsLin3Track* track, int count)
{
    for (int k = 0; k < count; ++k) {
        Lib3dsLin3Key* key = lib3ds_lin3_key_new();
        key->tcb.frame = k * 25;
        key->tcb.flags = Lib3dsWord(k % 32); // every mix of optional tcb floats
        key->tcb.tens = 0.1f;
        key->tcb.ease_from = 0.2f;
        key->value[0] = float(k);
        lib3ds_lin3_track_insert(track, key);
    }
}

void AddLin1Keys(Lib3dsLin1Track* track, int count, float base)
{
    for (int k = 0; k < count; ++k) {
        Lib3dsLin1Key* key = lib3ds_lin1_key_new();
        key->tcb.frame = k * 40;
        key->tcb.flags = Lib3dsWord((k * 7) % 32);
        key->value = base + float(k);
        lib3ds_lin1_track_insert(track, key);
    }
}

// Two meshes, two materials with maps, two cameras, an omni and a spot
// light, and nodes for all of them with tracks of several keys.
std::string WriteScene(const std::string& dir, const char* stem)
{
    Lib3dsFile* file = NewFixtureFile(100);
    AddFixtureMaterial(file, "CHROME", nullptr, "REFL.JPG", nullptr);
    AddFixtureMaterial(file, "WOOD", "WOOD.PNG", nullptr, nullptr);
    AddFixtureMesh(file, FanShape("FAN", "CHROME", 40));
    AddFixtureMesh(file, FanShape("RING", "WOOD", 12));
    AddFixtureCamera(file, "CAM1", {0, 0, 10}, {0, 0, 0}, 45.0f, false, 0);
    AddFixtureCamera(file, "CAM2", {0, 0, 11}, {0, 0, 0}, 45.0f, false, 0);
    AddFixtureLight(file, "OMNI", {0, 5, 0}, {1, 1, 1});
    Lib3dsLight* spot = AddFixtureLight(file, "SPOT", {0, 0, 0}, {1, 0, 0}, true, {0, 0, -1});
    spot->hot_spot = 20.0f;
    spot->fall_off = 30.0f;

    // Keys of every mix of the optional tcb values, on every kind of node.
    Lib3dsNode* fan = lib3ds_node_new_object();
    InsertFixtureNode(file, fan, "FAN", 0);
    AddPosKeys(&fan->data.object.pos_track, 5);
    for (int k = 0; k < 3; ++k) {
        Lib3dsQuatKey* key = lib3ds_quat_key_new();
        key->tcb.frame = k * 30;
        key->tcb.flags = Lib3dsWord(k == 1 ? 0x1F : 0);
        key->axis[2] = 1.0f;
        key->angle = 0.5f * float(k);
        lib3ds_quat_track_insert(&fan->data.object.rot_track, key);
    }
    AddPosKeys(&fan->data.object.scl_track, 2);
    Lib3dsNode* ring = lib3ds_node_new_object();
    InsertFixtureNode(file, ring, "RING", 1, 0); // child of FAN
    AddPosKeys(&ring->data.object.pos_track, 3);
    Lib3dsNode* cam = lib3ds_node_new_camera();
    InsertFixtureNode(file, cam, "CAM1", 2);
    AddPosKeys(&cam->data.camera.pos_track, 4);
    AddLin1Keys(&cam->data.camera.fov_track, 3, 45.0f);
    AddLin1Keys(&cam->data.camera.roll_track, 2, 0.0f);
    Lib3dsNode* target = lib3ds_node_new_target();
    InsertFixtureNode(file, target, "CAM1", 3);
    AddPosKeys(&target->data.target.pos_track, 2);
    Lib3dsNode* light = lib3ds_node_new_light();
    InsertFixtureNode(file, light, "SPOT", 4);
    AddPosKeys(&light->data.light.pos_track, 2);
    AddPosKeys(&light->data.light.col_track, 2);
    AddLin1Keys(&light->data.light.hotspot_track, 2, 20.0f);
    AddLin1Keys(&light->data.light.falloff_track, 2, 30.0f);
    AddLin1Keys(&light->data.light.roll_track, 2, 0.0f);
    Lib3dsNode* spotTarget = lib3ds_node_new_spot();
    InsertFixtureNode(file, spotTarget, "SPOT", 5);
    AddPosKeys(&spotTarget->data.spot.pos_track, 2);

    std::string path = dir + "/" + stem + ".3ds";
    EXPECT_TRUE(SaveFixture(file, path));
    return path;
}

// ---- well-formed files -----------------------------------------------------

TEST(Check3ds, HandMadeFileIsAcceptedAndLoadsWithLib3ds)
{
    std::string why;
    Bytes file = Build(FileLayout());
    EXPECT_TRUE(Check(file, &why)) << why;
    EXPECT_EQ(why, "");

    std::string dir = MakeTempDir("handmade");
    std::string path = dir + "/quad.3ds";
    WriteBytes(path, file);
    Lib3dsFile* loaded = lib3ds_file_load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->meshes, nullptr);
    EXPECT_EQ(loaded->meshes->points, 4u);
    EXPECT_EQ(loaded->meshes->faces, 2u);
    EXPECT_STREQ(loaded->meshes->faceL[1].material, "RED");
    lib3ds_file_free(loaded);
}

TEST(Check3ds, SceneWrittenByLib3dsIsAccepted)
{
    std::string dir = MakeTempDir("scene");
    std::string path = WriteScene(dir, "scene");
    char reason[256];
    EXPECT_TRUE(Check3dsFile(path.c_str(), reason, sizeof reason)) << reason;

    // the scene really holds what the checker walked past
    Lib3dsFile* file = lib3ds_file_load(path.c_str());
    ASSERT_NE(file, nullptr);
    int cameras = 0, lights = 0, materials = 0, meshes = 0;
    for (Lib3dsCamera* c = file->cameras; c; c = c->next) ++cameras;
    for (Lib3dsLight* l = file->lights; l; l = l->next) ++lights;
    for (Lib3dsMaterial* m = file->materials; m; m = m->next) ++materials;
    for (Lib3dsMesh* m = file->meshes; m; m = m->next) ++meshes;
    EXPECT_EQ(cameras, 2);
    EXPECT_EQ(lights, 2);
    EXPECT_EQ(materials, 2);
    EXPECT_EQ(meshes, 2);
    Lib3dsNode* fan = lib3ds_file_node_by_name(file, "FAN", LIB3DS_OBJECT_NODE);
    ASSERT_NE(fan, nullptr);
    ASSERT_NE(fan->childs, nullptr); // RING was linked under FAN
    EXPECT_STREQ(fan->childs->name, "RING");
    lib3ds_file_free(file);
}

TEST(Check3ds, UnknownChunksAreSkippedAtEveryLevel)
{
    // nested unknown chunks, an empty one and one whose id lib3ds knows from
    // another context, at the top, in the editor data, in an object, in a
    // mesh, in a face list and in a keyframer node
    FileLayout layout;
    layout.extra = [](Bytes& b, int level) {
        Bytes inner;
        Put32(inner, 0xDEADBEEF);
        Bytes outer = Chunk(0x1234, inner);
        Append(outer, Chunk(0x7777, {}));
        Append(b, Chunk(uint16_t(0x5A00 + level), outer));
        Append(b, Chunk(0xEEEE, {}));
        Append(b, Chunk(0x0100, {1, 2, 3, 4})); // master scale, out of place
    };
    Bytes file = Build(layout);
    std::string why;
    EXPECT_TRUE(Check(file, &why)) << why;

    std::string dir = MakeTempDir("unknown");
    std::string path = dir + "/unknown.3ds";
    WriteBytes(path, file);
    Lib3dsFile* loaded = lib3ds_file_load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->meshes, nullptr);
    EXPECT_EQ(loaded->meshes->faces, 2u);
    lib3ds_file_free(loaded);
}

TEST(Check3ds, TrailingBytesAfterTheTopChunkAreAccepted)
{
    Bytes file = Build(FileLayout());
    file.insert(file.end(), 17, 0xAB);
    EXPECT_TRUE(Check(file));
}

// However many smoothed faces share a point, the file is sound: the 200 of
// a fan (a cone, as FanShape builds it, and the same flattened to a disc)
// are accepted and load; cut short anywhere, the same files are refused.
TEST(Check3ds, ManySmoothedFacesAroundOnePointAreAcceptedAndCutCopiesRefused)
{
    std::string dir = MakeTempDir("fan");
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "disc" : "cone");
        Lib3dsFile* file = lib3ds_file_new();
        AddFixtureMesh(file, FanShape("FAN", "X", 200, flat ? 0.0f : 1.0f));
        std::string path = dir + "/fan.3ds";
        ASSERT_TRUE(SaveFixture(file, path));
        char reason[256];
        EXPECT_TRUE(Check3dsFile(path.c_str(), reason, sizeof reason)) << reason;
        ChildResult r = RunInChild(dir, LoadWithLib3ds, const_cast<char*>(path.c_str()), 10.0);
        EXPECT_TRUE(r.exited && r.exitCode == 0) << "signal " << r.signal;

        Bytes whole = ReadBytes(path);
        for (size_t length = 0; length < whole.size(); ++length)
            ASSERT_FALSE(Check(Bytes(whole.begin(), whole.begin() + long(length)))) << "cut at " << length;
    }
}

// ---- one fault per file ----------------------------------------------------

struct FaultCase {
    const char* name;
    std::function<void(FileLayout&)> spoil;
    const char* reasonPart;
};

TEST(Check3ds, EachFaultIsRefusedWithItsReason)
{
    const FaultCase cases[] = {
        {"points past chunk", [](FileLayout& s) { s.pointCount = 5; }, "entries do not fit"},
        {"point count huge", [](FileLayout& s) { s.pointCount = 0xFFFF; }, "entries do not fit"},
        {"texels past chunk", [](FileLayout& s) { s.texelCount = 9; }, "entries do not fit"},
        {"flags past chunk", [](FileLayout& s) { s.flagCount = 300; }, "entries do not fit"},
        {"faces past chunk", [](FileLayout& s) { s.faceCount = 0xFFFF; }, "faces do not fit"},
        {"faces overrun into sub-chunks", [](FileLayout& s) { s.faceCount = 3; }, "shorter than its header"},
        {"face point out of range", [](FileLayout& s) { s.facePoint = 4; }, "uses point 4 of 4"},
        {"face point far out", [](FileLayout& s) { s.facePoint = 0xFFFF; }, "uses point"},
        {"faces on fewer points", [](FileLayout& s) { s.pointCount = s.pointsStored = 3; }, "uses point 3 of 3"},
        {"group face out of range", [](FileLayout& s) { s.groupFace = 2; }, "names face 2 of 2"},
        {"group count past chunk", [](FileLayout& s) { s.groupCount = 40; }, "does not fit"},
        {"group name unterminated", [](FileLayout& s) { s.terminateGroupName = false; s.groupsStored = 0; s.groupCount = 0; }, "material group"},
        {"smoothing groups short", [](FileLayout& s) { s.smoothStored = 1; }, "smoothing groups"},
        {"object name unterminated", [](FileLayout& s) { s.terminateObjectName = false; }, ""},
        {"track key count huge", [](FileLayout& s) { s.keyCount = 0x7FFFFFFF; }, "keys do not fit"},
        {"track key count negative", [](FileLayout& s) { s.keyCount = 0xFFFFFFF0u; }, "keys do not fit"},
        {"track one key too many", [](FileLayout& s) { s.keyCount = 3; }, "runs past"},
        {"tcb flags add floats past chunk", [](FileLayout& s) { s.keyFlags = 0x1F; s.keyCount = 2; }, ""},
        {"rotation keys past chunk", [](FileLayout& s) { s.rotKeyCount = 2; }, ""},
        {"node is its own parent", [](FileLayout& s) { s.nodeId = 7; s.parentId = 7; }, "loops"},
        {"node without header is its own parent", [](FileLayout& s) { s.nodeId = 0; s.omitNodeHeader = true; }, "loops"},
        {"child shorter than header", [](FileLayout& s) { s.childSizeOverride = 3; }, "shorter than its header"},
        {"child size huge", [](FileLayout& s) { s.childSizeOverride = 0x80000000u; }, "runs past"},
        {"child past parent", [](FileLayout& s) { s.childSizeOverride = 60; }, "runs past"},
        {"top chunk past file", [](FileLayout& s) { s.extraTopBytes = 1; }, "past the end of the file"},
        {"top chunk too short", [](FileLayout& s) { s.extraTopBytes = -1000000; }, ""},
    };
    for (const FaultCase& c : cases) {
        FileLayout layout;
        c.spoil(layout);
        Bytes file = Build(layout);
        if (std::string(c.name) == "tcb flags add floats past chunk") {
            // the flags were written with their floats; claim more flags than
            // the key carries by setting the bits on the first key too
            FileLayout plain;
            Bytes good = Build(plain);
            // find the position track and set all tcb bits of the first key
            for (size_t i = 0; i + 6 < good.size(); ++i) {
                if (good[i] == 0x20 && good[i + 1] == 0xB0) {
                    size_t key = i + 6 + 14;
                    good[key + 4] = 0x1F;
                    break;
                }
            }
            file = good;
        }
        if (std::string(c.name) == "rotation keys past chunk") {
            FileLayout plain;
            plain.rotKeyCount = 2;
            file = Build(plain);
        }
        std::string why;
        EXPECT_FALSE(Check(file, &why)) << c.name;
        EXPECT_NE(why.find(c.reasonPart), std::string::npos) << c.name << ": " << why;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

TEST(Check3ds, TinyAndForeignInputsAreRefused)
{
    const Bytes cases[] = {
        {},
        {0x4D, 0x4D, 6, 0, 0},
        {0x12, 0x34, 6, 0, 0, 0},               // not a 3DS top chunk
        {0x4D, 0x4D, 5, 0, 0, 0},               // size below the header
        {0x4D, 0x4D, 8, 0, 0, 0, 0x02, 0x00},   // child header cut off
    };
    for (const Bytes& b : cases) {
        std::string why;
        EXPECT_FALSE(Check(b, &why));
        EXPECT_FALSE(why.empty());
    }
    // an empty but complete file is harmless
    EXPECT_TRUE(Check(Bytes{0x4D, 0x4D, 6, 0, 0, 0}));
}

TEST(Check3ds, MissingFileAndTinyReasonBuffer)
{
    char reason[64];
    EXPECT_FALSE(Check3dsFile("no-such-file.3ds", reason, sizeof reason));
    EXPECT_STRNE(reason, "");

    FileLayout layout;
    layout.facePoint = 9;
    Bytes file = Build(layout);
    char small[8];
    memset(small, 'x', sizeof small);
    EXPECT_FALSE(Check3dsBytes(file.data(), file.size(), small, sizeof small));
    EXPECT_EQ(small[7], '\0');
    EXPECT_FALSE(Check3dsBytes(file.data(), file.size(), nullptr, 0));
}

// ---- damaged copies --------------------------------------------------------

TEST(Check3ds, DamagedCopiesAreRefusedOrLoadWithoutCrashing)
{
    std::string dir = MakeTempDir("damaged");
    std::vector<Bytes> originals;
    originals.push_back(ReadBytes(WriteScene(dir, "scene")));
    originals.push_back(Build(FileLayout()));
    {
        Lib3dsFile* file = lib3ds_file_new();
        AddFixtureMesh(file, FanShape("FAN", "X", 60));
        AddFixtureCamera(file, "CAM", {0, 0, 0}, {0, 0, 0}, 45.0f, false, 0);
        Lib3dsNode* node = lib3ds_node_new_object();
        InsertFixtureNode(file, node, "FAN", 0);
        AddPosKeys(&node->data.object.pos_track, 8);
        std::string path = dir + "/fan.3ds";
        ASSERT_TRUE(SaveFixture(file, path));
        originals.push_back(ReadBytes(path));
    }
    for (const Bytes& b : originals) {
        std::string why;
        ASSERT_TRUE(Check(b, &why)) << why;
    }

    std::mt19937 random(20261207u);
    int refused = 0, accepted = 0, failures = 0;
    auto tryCopy = [&](const Bytes& copy, const std::string& label) {
        if (!Check(copy)) {
            ++refused;
            return;
        }
        ++accepted;
        std::string path = dir + "/copy.3ds";
        WriteBytes(path, copy);
        ChildResult r = RunInChild(dir, LoadWithLib3ds, const_cast<char*>(path.c_str()), 10.0);
        if (!r.exited || r.exitCode != 0) {
            ++failures;
            std::string kept = dir + "/failed-" + std::to_string(failures) + ".3ds";
            WriteBytes(kept, copy);
            ADD_FAILURE() << label << " was accepted but lib3ds "
                          << (r.timedOut ? "hung" : "crashed") << " (signal " << r.signal
                          << ", exit " << r.exitCode << "); kept as " << kept;
        }
    };
    // VORLIX_DAMAGED_COPIES asks for a longer run by hand
    const char* more = getenv("VORLIX_DAMAGED_COPIES");
    const int kCopiesPerFile = more ? atoi(more) : 150;
    for (size_t o = 0; o < originals.size(); ++o) {
        const Bytes& original = originals[o];
        for (int c = 0; c < kCopiesPerFile; ++c) {
            Bytes copy = original;
            int changes = 1 + int(random() % 4);
            for (int k = 0; k < changes; ++k)
                copy[random() % copy.size()] = uint8_t(random());
            tryCopy(copy, "file " + std::to_string(o) + " copy " + std::to_string(c));
        }
        // truncations at spread lengths
        for (int t = 0; t < 40; ++t) {
            size_t length = size_t(random() % original.size());
            tryCopy(Bytes(original.begin(), original.begin() + long(length)),
                    "file " + std::to_string(o) + " cut at " + std::to_string(length));
        }
    }
    printf("damaged copies: %d refused, %d accepted, %d accepted but crashed or hung\n", refused,
           accepted, failures);
    EXPECT_EQ(failures, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0);
}

} // namespace
