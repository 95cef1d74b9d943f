// Smoothed corner normals: ours against lib3ds's own, bit for bit, on every
// mesh lib3ds can take, and against the same rules written out plainly on
// meshes it cannot (a point shared by more than 128 smoothed faces).
#include <gtest/gtest.h>

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/vector.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets/model3ds_normals.h"
#include "model_fixture.h"
#include "support/test_support.h"

namespace {

// A file holding the given meshes, written and read back by lib3ds, so that
// the face normals are the ones lib3ds computes while loading.
Lib3dsFile* LoadMeshes(const std::vector<FixtureMesh>& meshes)
{
    Lib3dsFile* file = NewFixtureFile();
    for (const FixtureMesh& mesh : meshes)
        AddFixtureMesh(file, mesh);
    std::string path = MakeTempDir("normals") + "/meshes.3ds";
    if (!SaveFixture(file, path))
        return nullptr;
    return lib3ds_file_load(path.c_str());
}

// The rules as lib3ds states them, with a list where it has its array
// (and each point's sum kept once made, which the rules allow: it depends
// on nothing but the point and the face's groups).
std::vector<std::vector<float>> PlainNormals(const Lib3dsMesh& mesh)
{
    std::vector<std::vector<float>> out;
    std::map<std::pair<unsigned, Lib3dsDword>, std::vector<float>> made;
    for (Lib3dsDword f = 0; f < mesh.faces; ++f) {
        const Lib3dsFace& face = mesh.faceL[f];
        for (int c = 0; c < 3; ++c) {
            Lib3dsVector n;
            auto key = std::make_pair(unsigned(face.points[c]), face.smoothing);
            if (face.smoothing && made.count(key)) {
                out.push_back(made[key]);
                continue;
            }
            if (!face.smoothing) {
                lib3ds_vector_copy(n, const_cast<float*>(face.normal));
            } else {
                lib3ds_vector_zero(n);
                std::vector<const float*> counted;
                // The point's faces from the last corner of the last face back.
                for (Lib3dsDword g = mesh.faces; g-- > 0;) {
                    for (int k = 3; k-- > 0;) {
                        const Lib3dsFace& other = mesh.faceL[g];
                        if (other.points[k] != face.points[c])
                            continue;
                        bool found = false;
                        for (const float* m : counted)
                            found = found || std::fabs(lib3ds_vector_dot(const_cast<float*>(m),
                                                                         const_cast<float*>(other.normal)) -
                                                       1.0) < 1e-5;
                        if (!found && (face.smoothing & other.smoothing)) {
                            lib3ds_vector_add(n, n, const_cast<float*>(other.normal));
                            counted.push_back(other.normal);
                        }
                    }
                }
            }
            lib3ds_vector_normalize(n);
            out.push_back({n[0], n[1], n[2]});
            if (face.smoothing)
                made[key] = out.back();
        }
    }
    return out;
}

// A box whose faces mix smoothing groups: group 1, group 2, both, group 4,
// and none; its corners are shared across the groups.
FixtureMesh MixedBox()
{
    FixtureMesh box;
    box.name = "Box";
    box.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    box.faces = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    box.smoothing = {1, 1, 2, 2, 3, 3, 1, 2, 4, 4, 0, 0};
    return box;
}

// Faces with repeated points, a face of zero area, and two faces whose
// normals differ by less than lib3ds tells apart.
FixtureMesh Oddities()
{
    FixtureMesh m;
    m.name = "Odd";
    m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {1, 1, 1e-4f}, {0, 0, 5}};
    m.faces = {0, 1, 2, 0, 0, 1, 1, 3, 1, 1, 4, 2, 0, 2, 5, 3, 3, 3, 0, 5, 1};
    return m;
}

// A sphere of rings, with near-equal normals crowding round its poles.
FixtureMesh Sphere(int rings, int segments)
{
    FixtureMesh s;
    s.name = "Ball";
    for (int r = 0; r <= rings; ++r)
        for (int i = 0; i < segments; ++i) {
            double v = M_PI * r / rings, u = 2.0 * M_PI * i / segments;
            s.points.push_back({float(std::sin(v) * std::cos(u)), float(std::sin(v) * std::sin(u)),
                                float(std::cos(v))});
        }
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < segments; ++i) {
            unsigned a = unsigned(r * segments + i), b = unsigned(r * segments + (i + 1) % segments);
            unsigned c = a + unsigned(segments), d = b + unsigned(segments);
            s.faces.insert(s.faces.end(), {a, c, b, b, c, d});
        }
    return s;
}

} // namespace

TEST(SmoothedNormals, EqualLib3dsOnMeshesItCanTake)
{
    // A cone of 100 (tip shared by 100 faces of distinct normals) and a
    // disc of 128 (the most lib3ds's array holds, all one normal).
    std::vector<FixtureMesh> meshes = {FixtureFan("Cone", 100, 1.5f), FixtureFan("Disc", 128), MixedBox(),
                                       Oddities(), Sphere(24, 48)};
    Lib3dsFile* file = LoadMeshes(meshes);
    ASSERT_NE(file, nullptr);
    int compared = 0;
    for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
        ASSERT_TRUE(Lib3dsCanSmooth(*mesh)) << mesh->name;
        std::string why;
        EXPECT_TRUE(NormalsMatchLib3ds(mesh, &why)) << why;
        ++compared;
    }
    EXPECT_EQ(compared, int(meshes.size()));
    lib3ds_file_free(file);
}

TEST(SmoothedNormals, EqualLib3dsOnTheGeneratedShow)
{
    const std::string& show = SharedShowData();
    ASSERT_FALSE(show.empty());
    for (int scene = 0; scene < 8; ++scene) {
        char path[64];
        snprintf(path, sizeof path, "/data/scene%02d/scene_%02d.3ds", scene, scene);
        Lib3dsFile* file = lib3ds_file_load((show + path).c_str());
        ASSERT_NE(file, nullptr) << path;
        int compared = 0;
        for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
            if (!Lib3dsCanSmooth(*mesh) || mesh->faces == 0)
                continue;
            std::string why;
            EXPECT_TRUE(NormalsMatchLib3ds(mesh, &why)) << path << " " << why;
            ++compared;
        }
        EXPECT_GT(compared, 0) << path;
        lib3ds_file_free(file);
    }
}

// Past lib3ds's limit: the disc and the cone of 200, and a cone of 3000
// whose neighbouring faces are so close in direction that many of them
// count as the same normal, and which of them do depends on the order.
TEST(SmoothedNormals, FollowTheSameRulesPastLib3dsLimit)
{
    std::vector<FixtureMesh> meshes = {FixtureFan("Disc", 200), FixtureFan("Cone", 200, 1.5f),
                                       FixtureFan("Fine", 3000, 3.0f)};
    Lib3dsFile* file = LoadMeshes(meshes);
    ASSERT_NE(file, nullptr);
    for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
        SCOPED_TRACE(mesh->name);
        EXPECT_FALSE(Lib3dsCanSmooth(*mesh));
        std::vector<Lib3dsVector> ours(3 * size_t(mesh->faces));
        CalculateSmoothedNormals(*mesh, ours.data());
        std::vector<std::vector<float>> plain = PlainNormals(*mesh);
        ASSERT_EQ(plain.size(), ours.size());
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(0, memcmp(ours[i], plain[i].data(), sizeof(Lib3dsVector))) << "corner " << i;
        // The tip of each looks straight along the axis, towards -y.
        EXPECT_NEAR(ours[0][1], -1.0f, 1e-5f);
        EXPECT_NEAR(ours[0][0], 0.0f, 1e-5f);
        EXPECT_NEAR(ours[0][2], 0.0f, 1e-5f);
    }
    lib3ds_file_free(file);
}
