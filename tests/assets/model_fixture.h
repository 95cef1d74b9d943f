#pragma once

#include <lib3ds/file.h>

#include <string>
#include <vector>

// Builders for 3DS fixtures written with lib3ds's own writer, and images
// written with DevIL, so that no binary fixture is committed.

struct FixtureVec {
    float x, y, z;
};

struct FixtureRgb {
    float r, g, b;
};

// A new empty file whose keyframer segment ends at segmentTo.
Lib3dsFile* NewFixtureFile(int segmentTo = 100);

// A camera with (when withNodes) its camera and target keyframer nodes.
// Node ids must be unique within the file; the target takes nodeId + 1.
void AddFixtureCamera(Lib3dsFile* file, const char* name, FixtureVec position, FixtureVec target, float fov,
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
Lib3dsMesh* AddFixtureMesh(Lib3dsFile* file, const FixtureMesh& shape);

// An object node at rest (identity pose) for the mesh of the same name.
Lib3dsNode* AddFixtureObjectNode(Lib3dsFile* file, const char* name, int nodeId, int parentId = 65535);

// A point light, or a spot light aimed at spotTarget.
void AddFixtureLight(Lib3dsFile* file, const char* name, FixtureVec position, FixtureRgb color, bool spot = false,
                     FixtureVec spotTarget = {0, 0, 0});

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

// Whether lib3ds_mesh_calculate_normals can take the mesh: it gathers the
// normals around a point in a fixed array of 128, so no point may be shared
// by more smoothed face corners than that.
bool Lib3dsCanSmooth(const Lib3dsMesh& mesh);

// Compares our smoothed normals with lib3ds's, bit for bit; on a difference
// returns false with where it is in why.
bool NormalsMatchLib3ds(Lib3dsMesh* mesh, std::string* why);

// The usual scene: camera "Cam" at (0, -10, 0) looking at the origin with a
// 45 degree field of view, and the square "Quad" of the given material.
Lib3dsFile* FixtureScene(const char* material = "", int segmentTo = 100);

// DevIL set up as the program entry sets it up.
void InitImageLibraries();

// Writes a size x size RGB image whose first stored half of the rows is
// first and the rest second; the format follows the file extension.
bool WriteTwoToneImage(const std::string& path, int size, const unsigned char first[3],
                       const unsigned char second[3]);

// A real, decodable PNG of the given size: one bit of grey a pixel, all
// black, compressed as it is written (a 20000 x 20000 one is small).
bool WriteBlankPng(const std::string& path, unsigned width, unsigned height);

// A real CMYK JPEG (with the Adobe marker) of size x size pixels of one
// ink mix, stored inverted as the common tools store it.
bool WriteCmykJpeg(const std::string& path, int size, const unsigned char cmyk[4]);
