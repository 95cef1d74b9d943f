#pragma once

#include <lib3ds/file.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include <string>
#include <utility>
#include <vector>

// Small builders for 3DS files written with lib3ds's own writer: the data
// tool's scenes are made with them, and so are the tests' and benchmarks'
// models, so that no binary model is committed.

struct FixtureVec {
    float x, y, z;
};

struct FixtureRgb {
    float r, g, b;
};

// Copies v into a lib3ds vector.
void SetFixtureVec(Lib3dsVector out, FixtureVec v);

// A new empty file whose keyframer segment ends at segmentTo.
Lib3dsFile* NewFixtureFile(int segmentTo = 100);

// Keys on a track at a frame; a key already at that frame is replaced.
void SetFixtureKey(Lib3dsLin3Track* track, int frame, FixtureVec value);
void SetFixtureKey(Lib3dsLin1Track* track, int frame, float value);
// Rotation keys are relative to the previous key, as the format stores them.
void SetFixtureKey(Lib3dsQuatTrack* track, int frame, FixtureVec axis, float angle);

// Inserts a keyframer node with the given id, under parentId.
void InsertFixtureNode(Lib3dsFile* file, Lib3dsNode* node, const char* name, int nodeId,
                       int parentId = LIB3DS_NO_PARENT);

// A camera with (when withNodes) its camera and target keyframer nodes,
// each keyed once at frame 0; returns the camera node (null without nodes).
// Node ids must be unique within the file; the target takes nodeId + 1.
Lib3dsNode* AddFixtureCamera(Lib3dsFile* file, const char* name, FixtureVec position, FixtureVec target, float fov,
                             bool withNodes, int nodeId);

// A material with optional maps (nullptr for none).
Lib3dsMaterial* AddFixtureMaterial(Lib3dsFile* file, const char* name, const char* diffuseMap,
                                   const char* reflectionMap, const char* opacityMap);

// A mesh from points and faces (three point numbers each) with optional
// texels and per-face material names (empty for none).
struct FixtureMesh {
    std::string name;
    std::vector<FixtureVec> points;
    std::vector<unsigned> faces;               // three point numbers per face
    std::vector<std::string> faceMaterials;    // one per face, or empty
    std::vector<std::pair<float, float>> texels;
    std::vector<unsigned> smoothing;           // one per face, or empty (all group 1)
};
// Stored with an identity matrix.
Lib3dsMesh* AddFixtureMesh(Lib3dsFile* file, const FixtureMesh& shape);

// An object node at rest (identity pose) for the mesh of the same name.
Lib3dsNode* AddFixtureObjectNode(Lib3dsFile* file, const char* name, int nodeId, int parentId = LIB3DS_NO_PARENT);

// A point light, or a spot light aimed at spotTarget.
Lib3dsLight* AddFixtureLight(Lib3dsFile* file, const char* name, FixtureVec position, FixtureRgb color,
                             bool spot = false, FixtureVec spotTarget = {0, 0, 0});

// Saves and frees the file; returns false when lib3ds could not write it.
bool SaveFixture(Lib3dsFile* file, const std::string& path);

// A square in the plane y = 0 spanning [-size, size] in x and z, as two
// faces, facing a camera on the negative y axis; texels map its corners to
// the unit square.
FixtureMesh FixtureSquare(const char* name, float size, const char* material = "");

// A fan of triangles around a centre point (point 0): a flat disc of
// radius 1 in the plane y = height facing the negative y axis, or, with the
// centre raised to y = -height, a cone whose tip points that way. All faces
// in smoothing group 1.
FixtureMesh FixtureFan(const char* name, int segments, float height = 0.0f);

// The usual scene: camera "Cam" at (0, -10, 0) looking at the origin with a
// 45 degree field of view, and the square "Quad" of the given material.
Lib3dsFile* FixtureScene(const char* material = "", int segmentTo = 100);
