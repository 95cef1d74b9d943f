#include "assets/model_mesh.h"

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <algorithm>

#include "assets/model3ds_normals.h"

namespace {

bool FaceIsSound(const Lib3dsFace& face, unsigned pointCount)
{
    return face.points[0] < pointCount && face.points[1] < pointCount && face.points[2] < pointCount;
}

// A face naming a point past the point list would make the normals and the
// arrays read and write out of bounds: such faces are left out of sound,
// which then points at kept. The common case, where every face is sound,
// leaves sound as the mesh it was copied from.
void KeepSoundFaces(const Lib3dsMesh& mesh, Lib3dsMesh* sound, std::vector<Lib3dsFace>* kept)
{
    const unsigned pointCount = mesh.points;
    bool allSound = true;
    for (unsigned f = 0; f < mesh.faces && allSound; ++f)
        allSound = FaceIsSound(mesh.faceL[f], pointCount);
    if (allSound)
        return;
    for (unsigned f = 0; f < mesh.faces; ++f) {
        if (FaceIsSound(mesh.faceL[f], pointCount))
            kept->push_back(mesh.faceL[f]);
    }
    sound->faceL = kept->empty() ? nullptr : kept->data();
    sound->faces = static_cast<Lib3dsDword>(kept->size());
}

} // namespace

void BuildMeshArrays(const Lib3dsMesh& mesh, MeshArrays* arrays)
{
    Lib3dsMesh sound = mesh;
    std::vector<Lib3dsFace> soundFaces;
    KeepSoundFaces(mesh, &sound, &soundFaces);
    std::vector<Lib3dsVector> faceNormals(3 * static_cast<size_t>(sound.faces));
    CalculateSmoothedNormals(sound, faceNormals.data());

    const unsigned pointCount = mesh.points;
    const unsigned drawnFaces = sound.faces;
    const Lib3dsFace* faces = sound.faceL;
    size_t vertexCount = std::max<size_t>(3 * static_cast<size_t>(mesh.faces), pointCount);
    arrays->texcoords.assign(2 * vertexCount, 0.0f);
    arrays->positions.assign(3 * vertexCount, 0.0f);
    arrays->normals.assign(3 * vertexCount, 0.0f);
    arrays->indices.assign(3 * static_cast<size_t>(drawnFaces), 0);
    float* texcoords = arrays->texcoords.data();
    float* positions = arrays->positions.data();
    float* normals = arrays->normals.data();

    const unsigned texelCount = mesh.texelL ? mesh.texels : 0;
    for (unsigned f = 0; f < drawnFaces; ++f) {
        for (unsigned c = 0; c < 3; ++c) {
            unsigned p = faces[f].points[c];
            arrays->indices[3 * f + c] = static_cast<uint16_t>(p);
            const Lib3dsVector& n = faceNormals[3 * f + c];
            normals[3 * p] = n[0];
            normals[3 * p + 1] = n[1];
            normals[3 * p + 2] = n[2];
            if (p < texelCount) {
                texcoords[2 * p] = mesh.texelL[p][0];
                texcoords[2 * p + 1] = mesh.texelL[p][1];
            }
        }
    }
    for (unsigned p = 0; p < pointCount; ++p) {
        positions[3 * p] = mesh.pointL[p].pos[0];
        positions[3 * p + 1] = mesh.pointL[p].pos[1];
        positions[3 * p + 2] = mesh.pointL[p].pos[2];
    }
}

std::vector<Lib3dsMaterial*> MaterialChanges(const Lib3dsMesh& mesh, Lib3dsFile* file)
{
    std::vector<Lib3dsMaterial*> changes;
    for (unsigned f = 0; f < mesh.faces; ++f) {
        const Lib3dsFace& face = mesh.faceL[f];
        Lib3dsMaterial* material = face.material[0] ? lib3ds_file_material_by_name(file, face.material) : nullptr;
        if (changes.empty() || changes.back() != material)
            changes.push_back(material);
    }
    return changes;
}
