// The arrays and material changes a mesh is drawn from, worked out without
// GL: the fast path builds them once at load, so what lib3ds data can hold
// (faces past the point list, short texel lists, unknown material names)
// must come out right here.
#include <gtest/gtest.h>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/model_mesh.h"

namespace {

// A unit square of four points in the plane z = 0 as faces of the given
// corners, each in no smoothing group with the face normal +z that lib3ds
// would have worked out as it loaded; texels (u = point number, v = 1) for
// the first texelCount points.
Lib3dsMesh* Square(const std::vector<std::vector<unsigned>>& faces, unsigned texelCount)
{
    Lib3dsMesh* mesh = lib3ds_mesh_new("Square");
    lib3ds_mesh_new_point_list(mesh, 4);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int p = 0; p < 4; ++p) {
        mesh->pointL[p].pos[0] = corners[p][0];
        mesh->pointL[p].pos[1] = corners[p][1];
        mesh->pointL[p].pos[2] = 0.0f;
    }
    if (texelCount) {
        lib3ds_mesh_new_texel_list(mesh, texelCount);
        for (unsigned p = 0; p < texelCount; ++p) {
            mesh->texelL[p][0] = float(p);
            mesh->texelL[p][1] = 1.0f;
        }
    }
    lib3ds_mesh_new_face_list(mesh, Lib3dsDword(faces.size()));
    for (size_t f = 0; f < faces.size(); ++f) {
        for (int c = 0; c < 3; ++c)
            mesh->faceL[f].points[c] = Lib3dsWord(faces[f][c]);
        mesh->faceL[f].smoothing = 0;
        mesh->faceL[f].normal[2] = 1.0f;
    }
    return mesh;
}

} // namespace

TEST(MeshArrays, SoundFacesPointsNormalsAndTexels)
{
    // Face 1 names point 7 of four: left out. Point 3 has no texel.
    Lib3dsMesh* mesh = Square({{0, 1, 2}, {0, 2, 7}, {2, 3, 0}}, 3);
    MeshArrays arrays;
    BuildMeshArrays(*mesh, &arrays);

    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0}), arrays.indices);
    // Three faces' corners outnumber the four points.
    ASSERT_EQ(9u * 3, arrays.positions.size());
    ASSERT_EQ(9u * 3, arrays.normals.size());
    ASSERT_EQ(9u * 2, arrays.texcoords.size());
    for (int p = 0; p < 4; ++p) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh->pointL[p].pos[k], arrays.positions[3 * p + k]) << p;
        // Counter-clockwise in the z = 0 plane: every used point faces +z.
        EXPECT_FLOAT_EQ(1.0f, arrays.normals[3 * p + 2]) << p;
    }
    EXPECT_EQ((std::vector<float>{0, 1, 1, 1, 2, 1, 0, 0}),
              std::vector<float>(arrays.texcoords.begin(), arrays.texcoords.begin() + 8));
    for (size_t i = 12; i < arrays.positions.size(); ++i)
        EXPECT_EQ(0.0f, arrays.positions[i] + arrays.normals[i]) << "past the points: " << i;
    lib3ds_mesh_free(mesh);
}

TEST(MeshArrays, APointTakesTheNormalOfTheLastCornerNamingIt)
{
    // Two faces of no smoothing group sharing points 0 and 2, the second
    // turned over: the shared points get the second face's normal (-z).
    Lib3dsMesh* mesh = Square({{0, 1, 2}, {0, 3, 2}}, 0);
    mesh->faceL[1].normal[2] = -1.0f;
    MeshArrays arrays;
    BuildMeshArrays(*mesh, &arrays);
    const float expectedZ[4] = {-1, 1, -1, -1};
    for (int p = 0; p < 4; ++p)
        EXPECT_FLOAT_EQ(expectedZ[p], arrays.normals[3 * p + 2]) << p;
    lib3ds_mesh_free(mesh);
}

// Two faces in one smoothing group folded along their shared edge (points
// 0 and 1) into a valley: the edge's points take the smoothed normal, the
// other two their own face's. Each point's normal is that of the corner
// naming it last, as lib3ds smooths it; a face's corners differ here, so a
// corner's normal given to another corner of its face shows.
TEST(MeshArrays, APointTakesTheSmoothedNormalOfTheLastCornerNamingIt)
{
    Lib3dsMesh* mesh = lib3ds_mesh_new("Fold");
    lib3ds_mesh_new_point_list(mesh, 4);
    const float points[4][3] = {{-4, 0, 0}, {4, 0, 0}, {0, -2, 2}, {0, -2, -2}};
    for (int p = 0; p < 4; ++p)
        memcpy(mesh->pointL[p].pos, points[p], sizeof points[p]);
    lib3ds_mesh_new_face_list(mesh, 2);
    const Lib3dsWord corners[2][3] = {{0, 1, 2}, {3, 1, 0}};
    const float h = float(M_SQRT1_2);
    const float faceNormals[2][3] = {{0, -h, -h}, {0, -h, h}};
    for (int f = 0; f < 2; ++f) {
        memcpy(mesh->faceL[f].points, corners[f], sizeof corners[f]);
        memcpy(mesh->faceL[f].normal, faceNormals[f], sizeof faceNormals[f]);
        mesh->faceL[f].smoothing = 1;
    }
    MeshArrays arrays;
    BuildMeshArrays(*mesh, &arrays);

    std::vector<Lib3dsVector> reference(6);
    lib3ds_mesh_calculate_normals(mesh, reference.data());
    const int lastCorner[4] = {5, 4, 2, 3};
    const float expected[4][3] = {{0, -1, 0}, {0, -1, 0}, {0, -h, -h}, {0, -h, h}};
    for (int p = 0; p < 4; ++p) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(expected[p][k], arrays.normals[3 * p + k], 1e-6f) << "point " << p << ", axis " << k;
            EXPECT_EQ(reference[size_t(lastCorner[p])][k], arrays.normals[3 * p + k]) << "point " << p << ", axis " << k;
        }
    }
    lib3ds_mesh_free(mesh);
}

TEST(MeshArrays, MaterialChangesFollowTheFaces)
{
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsMaterial* a = lib3ds_material_new();
    strcpy(a->name, "A");
    lib3ds_file_insert_material(file, a);
    Lib3dsMaterial* b = lib3ds_material_new();
    strcpy(b->name, "B");
    lib3ds_file_insert_material(file, b);

    struct Case {
        std::vector<std::string> faces;
        std::vector<Lib3dsMaterial*> changes;
    } cases[] = {
        {{}, {}},
        {{"A", "A", "A"}, {a}},
        {{"A", "B", "A", "B"}, {a, b, a, b}},
        // No name and an unknown name both mean no material: one change.
        {{"", "Nowhere", "B", "B", ""}, {nullptr, b, nullptr}},
    };
    for (const Case& c : cases) {
        Lib3dsMesh* mesh = Square(std::vector<std::vector<unsigned>>(c.faces.size(), {0, 1, 2}), 0);
        for (size_t f = 0; f < c.faces.size(); ++f)
            strcpy(mesh->faceL[f].material, c.faces[f].c_str());
        EXPECT_EQ(c.changes, MaterialChanges(*mesh, file)) << c.faces.size() << " faces";
        lib3ds_mesh_free(mesh);
    }
    lib3ds_file_free(file);
}
