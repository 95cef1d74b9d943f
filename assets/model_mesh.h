#pragma once

#include <lib3ds/types.h>

#include <cstdint>
#include <vector>

// What one mesh of a model is drawn from, worked out from its lib3ds data
// without GL: the model builds it every frame on the reference path and once
// at load on the fast one, so both draw from the very same numbers.

// One shared vertex per point, indexed by point number, and the triangle
// list of the sound faces.
struct MeshArrays {
    std::vector<float> texcoords;   // 2 per vertex
    std::vector<float> positions;   // 3 per vertex
    std::vector<float> normals;     // 3 per vertex
    std::vector<uint16_t> indices;  // 3 per sound face, in face order
};

// Faces naming a point past the point list are left out. A point's normal
// (smoothed within its groups) and texel are those of the last sound face
// corner naming it; points past a short or missing texel list get (0, 0),
// points named by no face a zero normal. The vertex arrays hold
// max(3 x faces, points) entries, the ones past the points all zero.
void BuildMeshArrays(const Lib3dsMesh& mesh, MeshArrays* arrays);

// The materials the face scan changes to, in face order, every face counted
// (the unsound ones too): a face of the same material as the one before
// adds nothing. nullptr stands for a face without a material or naming one
// the file lacks.
std::vector<Lib3dsMaterial*> MaterialChanges(const Lib3dsMesh& mesh, Lib3dsFile* file);
