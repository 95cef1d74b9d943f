/*
 * Builds one of eight animated scenes in memory with lib3ds and saves it as a .3ds file, together
 * with the pictures its materials name. WriteScene3ds creates a Builder, adds the shared materials
 * and runs one scene function. That function makes Geo shapes, stores them as meshes, and adds
 * nodes and keys that place and move the meshes by name. A parent node has to exist before its
 * children, and Camera has to run before CameraKey. SetMap notes the map names on the way, and
 * those notes decide which pictures are written after the scene.
 */
#include "tools/scenes3ds.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <set>

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/matrix.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/quat.h>
#include <lib3ds/tracks.h>

#include "common/printable.h"
#include "tools/fixture3ds.h"
#include "tools/images.h"

namespace {

constexpr float kPi = 3.14159265f;

// A triangle mesh under construction. p and uv run in parallel, which Point ensures by appending
// to both, and faces hold indices into them. smooth is a bit mask: neighbouring faces that share a
// bit are shaded as one curved surface, others meet in a hard edge.
struct Geo {
    struct Face {
        int a, b, c;
        uint32_t smooth;
    };
    std::vector<std::array<float, 3>> p;
    std::vector<std::array<float, 2>> uv;
    std::vector<Face> f;

    int Point(float x, float y, float z, float u, float v)
    {
        p.push_back({x, y, z});
        uv.push_back({u, v});
        return static_cast<int>(p.size()) - 1;
    }
    // Splits along the a-c diagonal. The corners must run counter-clockwise seen from outside, or
    // the faces point inwards.
    void Quad(int a, int b, int c, int d, uint32_t smooth)
    {
        f.push_back({a, b, c, smooth});
        f.push_back({a, c, d, smooth});
    }
};

// Box centred on x and y, standing on z = 0; one smoothing group per side.
Geo Box(float sx, float sy, float sz)
{
    // Each side gets four points of its own, 24 in all, because a corner shared by three sides
    // needs separate texture coordinates on them.
    Geo g;
    float x = sx / 2, y = sy / 2;
    const float c[8][3] = {{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0},
                           {-x, -y, sz}, {x, -y, sz}, {x, y, sz}, {-x, y, sz}};
    const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int s = 0; s < 6; ++s) {
        int idx[4];
        for (int k = 0; k < 4; ++k)
            idx[k] = g.Point(c[sides[s][k]][0], c[sides[s][k]][1], c[sides[s][k]][2], uv[k][0], uv[k][1]);
        g.Quad(idx[0], idx[1], idx[2], idx[3], 1u << s);
    }
    return g;
}

// Cylinder or cone frustum along z from 0 to h; smooth sides, flat caps.
Geo Cylinder(float r0, float r1, float h, int seg)
{
    Geo g;
    // The column at i = seg repeats the first one with u = 1; without it the last strip would run
    // the texture backwards to 0. Points alternate bottom and top, so column i holds points 2i and
    // 2i + 1.
    for (int i = 0; i <= seg; ++i) {
        float a = 2 * kPi * i / seg;
        g.Point(r0 * std::cos(a), r0 * std::sin(a), 0, float(i) / seg, 0);
        g.Point(r1 * std::cos(a), r1 * std::sin(a), h, float(i) / seg, 1);
    }
    for (int i = 0; i < seg; ++i)
        g.Quad(2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1, 1);
    for (int cap = 0; cap < 2; ++cap) {
        float r = cap ? r1 : r0, z = cap ? h : 0;
        if (r <= 0)
            continue;
        int centre = g.Point(0, 0, z, 0.5f, 0.5f);
        int first = static_cast<int>(g.p.size());
        for (int i = 0; i < seg; ++i) {
            float a = 2 * kPi * i / seg;
            g.Point(r * std::cos(a), r * std::sin(a), z, 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
        }
        for (int i = 0; i < seg; ++i) {
            // The caps have rings of their own with a flat texture layout, so the last wedge can
            // wrap to the first point. The bottom fan runs the other way round to face down, and
            // separate smoothing groups keep the rims sharp.
            int a = first + i, b = first + (i + 1) % seg;
            if (cap)
                g.f.push_back({centre, a, b, 4});
            else
                g.f.push_back({centre, b, a, 2});
        }
    }
    return g;
}

// Rings run from the top pole down, and sz squashes the height only. A ring holds seg + 1 points
// so the texture can close, and the poles are whole rings collapsed to a point, where one triangle
// of each quad has no area. Sphere(30, 24, 16) has 17 * 25 = 425 points and 768 faces.
Geo Sphere(float r, int seg, int rings, float sz = 1.0f)
{
    Geo g;
    for (int j = 0; j <= rings; ++j) {
        float v = float(j) / rings, th = kPi * v;
        for (int i = 0; i <= seg; ++i) {
            float u = float(i) / seg, ph = 2 * kPi * u;
            g.Point(r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), sz * r * std::cos(th), u, v);
        }
    }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < seg; ++i) {
            int a = j * (seg + 1) + i, b = a + seg + 1;
            g.Quad(a, b, b + 1, a + 1, 1);
        }
    return g;
}

// Lies flat in the xy plane with its hole along z: j goes round the ring, i round the tube, and d
// is a point's distance from the z axis, from R - r to R + r. Both directions repeat their first
// point at the end for the texture.
Geo Torus(float R, float r, int seg, int sides)
{
    Geo g;
    for (int j = 0; j <= seg; ++j) {
        float a = 2 * kPi * j / seg;
        for (int i = 0; i <= sides; ++i) {
            float b = 2 * kPi * i / sides;
            float d = R + r * std::cos(b);
            g.Point(d * std::cos(a), d * std::sin(a), r * std::sin(b), float(j) / seg, float(i) / sides);
        }
    }
    for (int j = 0; j < seg; ++j)
        for (int i = 0; i < sides; ++i) {
            int a = j * (sides + 1) + i, b = a + sides + 1;
            g.Quad(a, b, b + 1, a + 1, 1);
        }
    return g;
}

using V3 = FixtureVec;

// Owns the lib3ds file and what is inserted in it, which the destructor frees together. Scene
// functions take it by reference, since a copied Builder would free the same file twice.
class Builder {
public:
    explicit Builder(int lastFrame) : file(lib3ds_file_new())
    {
        file->frames = lastFrame;
        file->segment_from = 0;
        file->segment_to = lastFrame;
        file->current_frame = 0;
        file->master_scale = 1.0f;
    }
    ~Builder() { lib3ds_file_free(file); }

    Lib3dsFile* file;
    std::set<std::string> maps; // map files the materials name
    int nextId = 0;

    void Material(const char* name, V3 diffuse, float shininess, const char* tex1 = nullptr,
                  const char* refl = nullptr, const char* opac = nullptr)
    {
        Lib3dsMaterial* m = lib3ds_material_new();
        std::snprintf(m->name, sizeof m->name, "%s", name);
        m->ambient[0] = diffuse.x * 0.4f;
        m->ambient[1] = diffuse.y * 0.4f;
        m->ambient[2] = diffuse.z * 0.4f;
        m->ambient[3] = 1;
        m->diffuse[0] = diffuse.x;
        m->diffuse[1] = diffuse.y;
        m->diffuse[2] = diffuse.z;
        m->diffuse[3] = 1;
        for (int i = 0; i < 3; ++i)
            m->specular[i] = 0.25f; // the glow multiplies by 3.6: brighter highlights burn to white
        m->specular[3] = 1;
        m->shininess = shininess;
        m->shin_strength = 0.8f;
        m->shading = 3; // Phong
        SetMap(&m->texture1_map, tex1);
        SetMap(&m->reflection_map, refl);
        SetMap(&m->opacity_map, opac);
        lib3ds_file_insert_material(file, m);
    }

    // A mesh modelled around its own origin, stored where it was built (at
    // c) with that placement in its matrix, as modelling tools store them.
    void Mesh(const char* name, const Geo& g, const char* material, V3 c)
    {
        FixtureMesh shape;
        shape.name = name;
        for (size_t i = 0; i < g.p.size(); ++i) {
            // For a sphere of radius 30 at c.z = 60 the lowest point is stored at z = 30. The
            // matrix below carries the same c, which lets a reader get back to the shape around
            // its own origin; the pivots given to Object are in those local coordinates.
            shape.points.push_back({g.p[i][0] + c.x, g.p[i][1] + c.y, g.p[i][2] + c.z});
            shape.texels.push_back({g.uv[i][0], g.uv[i][1]});
        }
        for (const Geo::Face& f : g.f) {
            shape.faces.insert(shape.faces.end(), {unsigned(f.a), unsigned(f.b), unsigned(f.c)});
            shape.smoothing.push_back(f.smooth);
        }
        shape.faceMaterials.assign(g.f.size(), material);
        Lib3dsMesh* m = AddFixtureMesh(file, shape);
        m->matrix[3][0] = c.x;
        m->matrix[3][1] = c.y;
        m->matrix[3][2] = c.z;
    }

    // The name ties the node to the mesh of the same name. pos is where the pivot goes, relative
    // to the parent if there is one. All three tracks get a key at frame 0, so a scene only adds
    // what changes; those that want another start key frame 0 again.
    Lib3dsNode* Object(const char* name, Lib3dsNode* parent, V3 pivot, V3 pos, const char* instance = nullptr)
    {
        Lib3dsNode* n = lib3ds_node_new_object();
        if (instance)
            std::snprintf(n->data.object.instance, sizeof n->data.object.instance, "%s", instance);
        n->data.object.pivot[0] = pivot.x;
        n->data.object.pivot[1] = pivot.y;
        n->data.object.pivot[2] = pivot.z;
        Insert(n, name, parent);
        PosKey(n, 0, pos);
        RotKey(n, 0, {0, 0, 1}, 0);
        SclKey(n, 0, {1, 1, 1});
        return n;
    }

    // A node without a mesh, used to move a group as one; the instance name tells dummies apart,
    // as they share their node name.
    Lib3dsNode* Dummy(const char* instance, Lib3dsNode* parent, V3 pos)
    {
        return Object("$$$DUMMY", parent, {0, 0, 0}, pos, instance);
    }

    void PosKey(Lib3dsNode* n, int frame, V3 v) { SetFixtureKey(&n->data.object.pos_track, frame, v); }
    void SclKey(Lib3dsNode* n, int frame, V3 v) { SetFixtureKey(&n->data.object.scl_track, frame, v); }
    // Angles are in radians and relative: a key turns further from the pose of the key before it
    // and does not state a total.
    void RotKey(Lib3dsNode* n, int frame, V3 axis, float angle)
    {
        SetFixtureKey(&n->data.object.rot_track, frame, axis, angle);
    }
    // Even spin: a key every quarter turn (or less) from frame a to b.
    void Spin(Lib3dsNode* n, V3 axis, int a, int b, float turns)
    {
        // Small steps keep the direction clear, as a single key for a full turn would end in the
        // pose it began with. turns = -1.5 gives 6 steps of -90 degrees. Integer division may
        // round frames down, but the last key lands exactly on b. Frame a gets no key here; the
        // scenes start at 0, which Object has keyed.
        int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(turns) * 4)));
        for (int s = 1; s <= steps; ++s)
            RotKey(n, a + (b - a) * s / steps, axis, 2 * kPi * turns / steps);
    }

    // Call this before CameraKey, which writes to the two nodes kept here. The camera, its node
    // and its target node share one name, which is how the format pairs them.
    void Camera(const char* name, V3 pos, V3 target, float fov)
    {
        Lib3dsCamera* c = lib3ds_camera_new(name);
        SetFixtureVec(c->position, pos);
        SetFixtureVec(c->target, target);
        c->fov = fov;
        c->roll = 0;
        c->near_range = 1;
        c->far_range = 5000;
        lib3ds_file_insert_camera(file, c);
        camera = lib3ds_node_new_camera();
        Insert(camera, name, nullptr);
        target_ = lib3ds_node_new_target();
        Insert(target_, name, nullptr);
    }
    // One camera key: position, target, roll (radians) and field of view.
    void CameraKey(int frame, V3 pos, V3 target, float roll, float fov)
    {
        SetFixtureKey(&camera->data.camera.pos_track, frame, pos);
        SetFixtureKey(&target_->data.target.pos_track, frame, target);
        SetFixtureKey(&camera->data.camera.roll_track, frame, roll);
        SetFixtureKey(&camera->data.camera.fov_track, frame, fov);
    }

    void Light(const char* name, V3 pos, FixtureRgb color, const V3* spotTarget)
    {
        Lib3dsLight* l = AddFixtureLight(file, name, pos, color, spotTarget != nullptr,
                                         spotTarget ? *spotTarget : V3{0, 0, 0});
        l->multiplier = 1;
        l->hot_spot = 35;
        l->fall_off = 50;
    }

private:
    Lib3dsNode* camera = nullptr;
    Lib3dsNode* target_ = nullptr;

    void SetMap(Lib3dsTextureMap* map, const char* name)
    {
        if (!name)
            return;
        std::snprintf(map->name, sizeof map->name, "%s", name);
        maps.insert(name);
        map->percent = 1.0f;
        map->scale[0] = map->scale[1] = 1.0f;
    }

    void Insert(Lib3dsNode* n, const char* name, Lib3dsNode* parent)
    {
        // The parent's id is read here, so the parent must already have been inserted.
        InsertFixtureNode(file, n, name, nextId++, parent ? parent->node_id : LIB3DS_NO_PARENT);
    }
};

RgbImage DarkChrome() { return MakeChromeImage(true); }

struct MapImage {
    const char* name;
    RgbImage (*make)();
};
// Names must match those in Materials letter for letter: a map missing from this table is not
// written, and no error is raised.
const MapImage kMapImages[] = {
    {"STONE.JPG", MakeStoneImage},
    {"CHROME.JPG", DarkChrome},
    {"GRID.PNG", MakeGridImage},
    {"STRIPE.JPG", MakeStripeImage},
    {"INK.JPG", MakeInkImage},
};

// Indexed by scene number. The scene functions receive the value as L and place keys by it; some
// also use fixed frames, which must stay below it.
const int kLastFrame[8] = {330, 300, 600, 600, 600, 600, 600, 600};

// Every scene has the same palette of materials, so each can mix stone,
// chrome, stripes and a grid-cut surface; the white background wants dark,
// patterned surfaces to read after the glow brightens everything.
void Materials(Builder& b)
{
    b.Material("STONE", {0.3f, 0.28f, 0.26f}, 0.2f, "STONE.JPG");
    b.Material("CHROME", {0.5f, 0.5f, 0.55f}, 0.8f, nullptr, "CHROME.JPG");
    b.Material("STRIPES", {0.25f, 0.25f, 0.3f}, 0.4f, "STRIPE.JPG");
    b.Material("GRID", {0.2f, 0.2f, 0.2f}, 0.3f, nullptr, nullptr, "GRID.PNG");
    // A material without any map draws with GL texture 0 on its diffuse
    // unit, which shows as white here: the lacquer gets a map of its own.
    b.Material("INK", {0.08f, 0.08f, 0.1f}, 0.5f, "INK.JPG");
}

void Lights(Builder& b, V3 spotAt)
{
    b.Light("Omni01", {-150, -120, 220}, {0.10f, 0.10f, 0.11f}, nullptr);
    b.Light("Spot01", {180, -200, 260}, {0.12f, 0.11f, 0.10f}, &spotAt);
}

// 00: an orrery; the camera comes in from afar.
void Scene00(Builder& b, int L)
{
    b.Mesh("Plinth", Cylinder(40, 30, 20, 24), "STONE", {0, 0, 0});
    b.Mesh("Core", Sphere(30, 24, 16), "CHROME", {0, 0, 60});
    b.Mesh("Ring01", Torus(55, 4, 32, 8), "STRIPES", {0, 0, 60});
    b.Mesh("Moon01", Sphere(9, 12, 8), "STONE", {80, 0, 60});
    b.Mesh("Moon02", Sphere(7, 12, 8), "INK", {0, 95, 60});
    b.Mesh("Moon03", Sphere(11, 12, 8), "CHROME", {-110, 0, 60});
    Lib3dsNode* plinth = b.Object("Plinth", nullptr, {0, 0, 10}, {0, 0, 10});
    b.SclKey(plinth, L / 2, {1.15f, 1.15f, 0.8f});
    b.SclKey(plinth, L, {1, 1, 1});
    Lib3dsNode* core = b.Object("Core", nullptr, {0, 0, 0}, {0, 0, 50});
    b.Spin(core, {0, 0, 1}, 0, L, 0.5f);
    Lib3dsNode* ring = b.Object("Ring01", core, {0, 0, 0}, {0, 0, 0});
    b.RotKey(ring, 0, {1, 0, 0}, 0.4f);
    b.Spin(ring, {0, 0, 1}, 0, L, -1.0f);
    // The arms have no shape; turning them once carries the moons round their orbits, while the
    // moons also spin 2, 3 and 4 times about themselves. Moon positions count from the arms at z =
    // 50, so a z of 10 puts Moon02 at 60.
    Lib3dsNode* arms = b.Dummy("Arms", nullptr, {0, 0, 50});
    b.Spin(arms, {0, 0, 1}, 0, L, 1.0f);
    const char* moons[3] = {"Moon01", "Moon02", "Moon03"};
    const V3 at[3] = {{80, 0, 0}, {0, 95, 10}, {-110, 0, -8}};
    for (int i = 0; i < 3; ++i) {
        Lib3dsNode* m = b.Object(moons[i], arms, {0, 0, 0}, at[i]);
        b.Spin(m, {0, 0, 1}, 0, L, 2.0f + i);
        b.SclKey(m, L / 2, {1.3f, 1.3f, 1.3f});
        b.SclKey(m, L, {1, 1, 1});
    }
    b.Camera("Camera01", {0, -420, 200}, {0, 0, 50}, 45);
    b.CameraKey(0, {60, -480, 230}, {0, 0, 60}, 0.0f, 40);
    b.CameraKey(L / 2, {-40, -330, 140}, {0, 0, 55}, 0.08f, 46);
    b.CameraKey(L, {-120, -230, 90}, {0, 0, 50}, 0.15f, 55);
    Lights(b, {0, 0, 50});
}

// 01: a city of towers, circled once; the loop closes seamlessly.
void Scene01(Builder& b, int L)
{
    b.Mesh("Floor", Box(260, 260, 4), "GRID", {0, 0, -4});
    b.Object("Floor", nullptr, {0, 0, 0}, {0, 0, -4});
    Lib3dsNode* city = b.Dummy("City", nullptr, {0, 0, 0});
    b.Spin(city, {0, 0, 1}, 0, L, 0.25f);
    int n = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x, ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "Tower%02d", n + 1);
            // Multiplying by 7 before taking % 5 scatters the heights: n = 0..4 gives 40, 90, 140,
            // 65, 115.
            float h = 40.0f + 25.0f * ((n * 7) % 5);
            const char* mat = (n % 3 == 0) ? "CHROME" : (n % 3 == 1) ? "STONE" : "STRIPES";
            V3 c = {(x - 1.5f) * 55, (y - 1.5f) * 55, 0};
            b.Mesh(name, Box(30, 30, h), mat, c);
            // Pivot at the base: the towers grow out of the floor.
            Lib3dsNode* t = b.Object(name, city, {0, 0, 0}, c);
            // Staggers the towers' pulses. It stays below 100, so the key at 150 + phase comes
            // before L = 300 and the keys stay in order.
            int phase = (n * 37) % 100;
            b.SclKey(t, 0, {1, 1, 1});
            b.SclKey(t, 50 + phase, {1, 1, 0.4f});
            b.SclKey(t, 150 + phase, {1, 1, 1.2f});
            b.SclKey(t, L, {1, 1, 1});
            // These are also the n for which the height formula gives 40, so the beacons stand on
            // the four lowest towers. As children they inherit the tower's scaling and rise and
            // sink with its top.
            if (n % 5 == 0) {
                char beacon[32];
                std::snprintf(beacon, sizeof beacon, "Beacon%02d", n + 1);
                b.Mesh(beacon, Sphere(8, 12, 8), "INK", {c.x, c.y, h + 8});
                // Pivot at the sphere's foot; it rides on top of its tower.
                Lib3dsNode* bn = b.Object(beacon, t, {0, 0, -8}, {0, 0, h});
                b.Spin(bn, {0, 0, 1}, 0, L, 2.0f);
            }
        }
    b.Camera("Camera01", {300, 0, 160}, {0, 0, 30}, 50);
    // Nine keys in steps of 45 degrees; the last repeats the first, which closes the circle. Odd
    // keys are 40 higher with a wider view, and the keys at 90 and 270 degrees roll by 0.12.
    for (int k = 0; k <= 8; ++k) {
        float a = 2 * kPi * k / 8;
        float bob = (k % 2) ? 40.0f : 0.0f;
        b.CameraKey(L * k / 8, {330 * std::cos(a), 330 * std::sin(a), 170 + bob}, {0, 0, 30 + bob * 0.5f},
                    (k % 4 == 2) ? 0.12f : 0.0f, (k % 2) ? 58.0f : 48.0f);
    }
    Lights(b, {0, 0, 0});
}

// 02: pendulums swinging in a frame above the smoke.
void Scene02(Builder& b, int L)
{
    Lib3dsNode* frame = b.Dummy("Frame", nullptr, {0, 0, 0});
    b.PosKey(frame, L / 2, {0, 0, 15});
    b.PosKey(frame, L, {0, 0, 0});
    b.Mesh("Beam", Box(300, 12, 12), "STONE", {0, 0, 200});
    b.Object("Beam", frame, {0, 0, 0}, {0, 0, 200});
    for (int side = 0; side < 2; ++side) {
        const char* name = side ? "PostR" : "PostL";
        V3 c = {side ? 150.0f : -150.0f, 0, 0};
        b.Mesh(name, Cylinder(7, 5, 200, 12), "INK", c);
        b.Object(name, frame, {0, 0, 0}, c);
    }
    for (int i = 0; i < 5; ++i) {
        char rod[16], bob[16];
        std::snprintf(rod, sizeof rod, "Rod%02d", i + 1);
        std::snprintf(bob, sizeof bob, "Bob%02d", i + 1);
        float x = -100.0f + 50.0f * i, len = 110.0f + 12.0f * i;
        // The rod hangs from its top: the pivot sits at the top end.
        b.Mesh(rod, Cylinder(1.5f, 1.5f, len, 6), "INK", {x, 0, 200 - len});
        Lib3dsNode* r = b.Object(rod, frame, {0, 0, len}, {x, 0, 200});
        b.Mesh(bob, Sphere(16, 16, 12), i % 2 ? "CHROME" : "STRIPES", {x, 0, 200 - len});
        Lib3dsNode* bn = b.Object(bob, r, {0, 0, 0}, {0, 0, -len});
        b.SclKey(bn, 150 + 40 * i, {1.2f, 1.2f, 1.2f});
        b.SclKey(bn, L, {1, 1, 1});
        float swing = 0.5f;
        // Longer rods get longer periods, 90 to 122 frames, so the pendulums drift out of step.
        int period = 90 + 8 * i;
        float dir = 1.0f;
        // Starts half a swing off centre. The relative keys then add +0.5 and -0.5 in turn, so the
        // rod goes between -0.25 and +0.25; starting from 0 it would swing to one side only.
        b.RotKey(r, 0, {1, 0, 0}, -swing / 2);
        for (int f = period / 2; f <= L; f += period / 2) {
            b.RotKey(r, f, {1, 0, 0}, dir * swing);
            dir = -dir;
        }
        // A turn of 0 holds the last pose up to the end: the first rod's last swing key is at
        // frame 585 of 600.
        b.RotKey(r, L, {1, 0, 0}, 0.0f);
    }
    b.Camera("Camera01", {0, -380, 160}, {0, 0, 120}, 50);
    b.CameraKey(0, {-200, -360, 120}, {0, 0, 120}, -0.05f, 52);
    b.CameraKey(L / 2, {0, -300, 170}, {0, 0, 110}, 0.0f, 45);
    b.CameraKey(L, {220, -330, 110}, {20, 0, 120}, 0.06f, 50);
    Lights(b, {0, 0, 120});
}

// 03: a spiral of blocks turning round a column.
void Scene03(Builder& b, int L)
{
    b.Mesh("Column", Cylinder(14, 14, 240, 20), "STONE", {0, 0, 0});
    b.Object("Column", nullptr, {0, 0, 0}, {0, 0, 0});
    b.Mesh("Crown", Torus(30, 6, 28, 8), "CHROME", {0, 0, 245});
    Lib3dsNode* crown = b.Object("Crown", nullptr, {0, 0, 0}, {0, 0, 245});
    b.Spin(crown, {1, 0, 0}, 0, L, 1.0f);
    b.Mesh("Jewel", Sphere(10, 12, 8), "STONE", {0, 0, 245});
    Lib3dsNode* jewel = b.Object("Jewel", crown, {0, 0, 0}, {0, 0, 0});
    b.SclKey(jewel, L / 2, {1.6f, 1.6f, 1.6f});
    b.SclKey(jewel, L, {1, 1, 1});
    Lib3dsNode* spiral = b.Dummy("Spiral", nullptr, {0, 0, 0});
    b.Spin(spiral, {0, 0, 1}, 0, L, -0.75f);
    for (int i = 0; i < 16; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Step%02d", i + 1);
        // Eight blocks make one round and each sits 12 higher, so the 16 blocks wind round twice,
        // from z = 10 to 190.
        float a = 2 * kPi * i / 8, z = 12.0f * i + 10;
        V3 c = {70 * std::cos(a), 70 * std::sin(a), z};
        b.Mesh(name, Box(50, 18, 8), i % 2 ? "STRIPES" : "INK", c);
        Lib3dsNode* s = b.Object(name, spiral, {0, 0, 4}, c);
        // Points the block's long side away from the column, so the x scale below makes it grow
        // along that radius.
        b.RotKey(s, 0, {0, 0, 1}, a);
        b.SclKey(s, 0, {0.2f, 1, 1});
        b.SclKey(s, 40 + 15 * i, {1, 1, 1});
        b.SclKey(s, L, {1.2f, 1, 1});
    }
    b.Camera("Camera01", {0, -300, 300}, {0, 0, 100}, 55);
    b.CameraKey(0, {0, -320, 320}, {0, 0, 60}, 0.0f, 55);
    b.CameraKey(L / 2, {-220, -220, 150}, {0, 0, 110}, -0.1f, 50);
    b.CameraKey(L, {-300, 40, 60}, {0, 0, 160}, 0.05f, 60);
    Lights(b, {0, 0, 100});
}

// 04: a gyroscope, three nested rings round a chrome core.
void Scene04(Builder& b, int L)
{
    Lib3dsNode* stand = b.Dummy("Stand", nullptr, {0, 0, 0});
    b.Mesh("Base", Cylinder(70, 60, 12, 32), "STONE", {0, 0, 0});
    b.Object("Base", stand, {0, 0, 6}, {0, 0, 6});
    b.Mesh("Post", Cylinder(5, 5, 40, 12), "INK", {0, 0, 12});
    b.Object("Post", stand, {0, 0, 0}, {0, 0, 12});
    // The radii leave gaps, so the rings can turn inside each other without touching: Outer spans
    // 90 to 100, Middle 70.5 to 79.5 and Inner 52 to 60, while the core at its largest reaches 35.
    b.Mesh("Outer", Torus(95, 5, 40, 8), "STRIPES", {0, 0, 150});
    b.Mesh("Middle", Torus(75, 4.5f, 36, 8), "CHROME", {0, 0, 150});
    b.Mesh("Inner", Torus(56, 4, 32, 8), "STONE", {0, 0, 150});
    b.Mesh("Core", Sphere(28, 24, 16), "CHROME", {0, 0, 150});
    Lib3dsNode* outer = b.Object("Outer", nullptr, {0, 0, 0}, {0, 0, 150});
    b.RotKey(outer, 0, {1, 0, 0}, kPi / 2);
    b.Spin(outer, {0, 1, 0}, 0, L, 1.0f);
    // Middle hangs on Outer and Inner on Middle, so the turns add up along the chain; the core
    // stays outside it and only pulses.
    Lib3dsNode* middle = b.Object("Middle", outer, {0, 0, 0}, {0, 0, 0});
    b.Spin(middle, {1, 0, 0}, 0, L, -1.5f);
    Lib3dsNode* inner = b.Object("Inner", middle, {0, 0, 0}, {0, 0, 0});
    b.Spin(inner, {0, 1, 0}, 0, L, 2.0f);
    Lib3dsNode* core = b.Object("Core", nullptr, {0, 0, 0}, {0, 0, 150});
    b.SclKey(core, L / 4, {1.25f, 1.25f, 1.25f});
    b.SclKey(core, L / 2, {0.9f, 0.9f, 0.9f});
    b.SclKey(core, L, {1.1f, 1.1f, 1.1f});
    b.Camera("Camera01", {0, -380, 200}, {0, 0, 140}, 45);
    b.CameraKey(0, {-150, -360, 260}, {0, 0, 150}, 0.0f, 42);
    b.CameraKey(L / 3, {100, -300, 120}, {0, 0, 140}, 0.1f, 50);
    b.CameraKey(2 * L / 3, {260, -160, 200}, {0, 0, 150}, -0.05f, 46);
    b.CameraKey(L, {200, 120, 180}, {0, 0, 150}, 0.0f, 52);
    Lights(b, {0, 0, 150});
}

// 05: cubes drifting and tumbling in front of the cloud wall.
void Scene05(Builder& b, int L)
{
    Lib3dsNode* swarm = b.Dummy("Swarm", nullptr, {0, 0, 100});
    b.PosKey(swarm, L, {40, 0, 110});
    b.SclKey(swarm, L / 2, {1.15f, 1.15f, 1.15f});
    b.SclKey(swarm, L, {1, 1, 1});
    for (int i = 0; i < 9; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Cube%02d", i + 1);
        float s = 22.0f + 6.0f * (i % 3);
        // Three columns by three rows, relative to the swarm. The height follows the column
        // through (i * 5) % 3, giving -60, 60 and 0 for i = 0, 1, 2.
        V3 c = {(i % 3 - 1) * 90.0f, (i / 3 - 1) * 60.0f, ((i * 5) % 3 - 1) * 60.0f};
        b.Mesh(name, Box(s, s, s), i % 2 ? "STRIPES" : (i % 3 ? "STONE" : "CHROME"), c);
        // Pivot at the cube's centre so it tumbles in place.
        Lib3dsNode* n = b.Object(name, swarm, {0, 0, s / 2}, c);
        V3 axis = {float(i % 2), 1.0f, float((i + 1) % 2)};
        b.Spin(n, axis, 0, L, (i % 2 ? 1.0f : -1.0f) * (0.75f + 0.25f * (i % 3)));
        for (int k = 1; k <= 4; ++k)
            b.PosKey(n, L * k / 4, {c.x, c.y, c.z + ((k + i) % 2 ? 18.0f : -18.0f)});
        if (i % 4 == 0) {
            char chip[16];
            std::snprintf(chip, sizeof chip, "Chip%02d", i + 1);
            // The chip is made a child of the cube, so the tumbling swings it round.
            b.Mesh(chip, Box(6, 6, 6), "INK", {c.x + s, c.y, c.z});
            b.Object(chip, n, {0, 0, 3}, {s, 0, s / 2});
        }
    }
    b.Camera("Camera01", {-100, -400, 140}, {0, 0, 100}, 50);
    b.CameraKey(0, {-160, -420, 150}, {-20, 0, 100}, 0.05f, 50);
    b.CameraKey(L / 2, {0, -380, 120}, {0, 0, 110}, 0.0f, 44);
    b.CameraKey(L, {160, -400, 90}, {40, 0, 110}, -0.05f, 50);
    Lights(b, {0, 0, 100});
}

// 06: a flower opening its petals.
void Scene06(Builder& b, int L)
{
    b.Mesh("Stem", Cylinder(6, 4, 120, 12), "INK", {0, 0, 0});
    b.Object("Stem", nullptr, {0, 0, 0}, {0, 0, 0});
    Lib3dsNode* bloom = b.Dummy("Bloom", nullptr, {0, 0, 120});
    b.Spin(bloom, {0, 0, 1}, 0, L, 0.25f);
    b.Mesh("Heart", Sphere(18, 20, 14), "CHROME", {0, 0, 120});
    Lib3dsNode* heart = b.Object("Heart", bloom, {0, 0, 0}, {0, 0, 0});
    b.Mesh("Seed", Cylinder(4, 0, 30, 8), "INK", {0, 0, 135});
    Lib3dsNode* seed = b.Object("Seed", heart, {0, 0, 0}, {0, 0, 15});
    b.SclKey(seed, L, {1, 1, 1.8f});
    for (int i = 0; i < 8; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Petal%02d", i + 1);
        // A flattened, elongated sphere whose pivot is its inner tip.
        Geo g = Sphere(40, 16, 10, 0.25f);
        for (auto& p : g.p)
            p[1] *= 0.45f;
        // The petal is now 80 long, 36 wide and 20 thick. Its inner tip goes 20 out from the
        // centre, just clear of the heart's radius of 18.
        float a = 2 * kPi * i / 8;
        V3 c = {0, 0, 120};
        b.Mesh(name, g, i % 2 ? "STRIPES" : "STONE", c);
        Lib3dsNode* n = b.Object(name, bloom, {-40, 0, 0}, {20 * std::cos(a), 20 * std::sin(a), 0});
        b.RotKey(n, 0, {0, 0, 1}, a);
        // Closed (pointing up), then opening out, then breathing.
        b.RotKey(n, 1, {0, 1, 0}, -1.3f);
        // The tilts add up: -1.3, then -0.1, then 0.15, and back to -0.1 at the end. The petals
        // open 10 frames apart, the last at 270, still before the shared key at 400.
        b.RotKey(n, 200 + 10 * i, {0, 1, 0}, 1.2f);
        b.RotKey(n, 400, {0, 1, 0}, 0.25f);
        b.RotKey(n, L, {0, 1, 0}, -0.25f);
        b.SclKey(n, 0, {0.6f, 0.6f, 0.6f});
        b.SclKey(n, 250, {1.1f, 1.1f, 1.1f});
        b.SclKey(n, L, {1, 1, 1});
    }
    b.Camera("Camera01", {0, -260, 260}, {0, 0, 120}, 50);
    b.CameraKey(0, {0, -200, 330}, {0, 0, 120}, 0.0f, 40);
    b.CameraKey(L / 2, {-160, -240, 220}, {0, 0, 120}, 0.12f, 50);
    b.CameraKey(L, {-260, -60, 160}, {0, 0, 130}, 0.2f, 58);
    Lights(b, {0, 0, 120});
}

// 07: a tunnel of turning rings that the camera flies through.
void Scene07(Builder& b, int L)
{
    Lib3dsNode* tube = b.Dummy("Tube", nullptr, {0, 0, 0});
    b.Spin(tube, {0, 1, 0}, 0, L, 0.5f);
    for (int i = 0; i < 10; ++i) {
        char ring[16], block[16];
        std::snprintf(ring, sizeof ring, "Ring%02d", i + 1);
        std::snprintf(block, sizeof block, "Block%02d", i + 1);
        float y = 120.0f * i;
        Geo t = Torus(90, 7, 36, 8);
        // Stand the ring up (a quarter turn about x) so its hole faces along y.
        for (auto& p : t.p) {
            // z is saved because p[2] is overwritten first. The minus sign makes this a true
            // rotation, (x, y, z) to (x, -z, y); a plain swap would mirror the ring and turn its
            // faces inside out.
            float z = p[2];
            p[2] = p[1];
            p[1] = -z;
        }
        b.Mesh(ring, t, i % 2 ? "CHROME" : "STRIPES", {0, y, 0});
        Lib3dsNode* r = b.Object(ring, tube, {0, 0, 0}, {0, y, 0});
        // Tube and rings turn about the same y axis: on odd i the two half turns add up to a full
        // one, on even i they cancel.
        b.Spin(r, {0, 1, 0}, 0, L, (i % 2 ? 1.0f : -1.0f) * 0.5f);
        b.Mesh(block, Box(18, 18, 30), "INK", {0, y, 60});
        // The block's centre is 75 from the axis, so it reaches from 60 out to the ring's centre
        // line at 90. The camera keys lie within 30 of the axis.
        b.Object(block, r, {0, 0, 15}, {0, 0, 75});
    }
    b.Mesh("Gate", Box(60, 8, 60), "GRID", {0, 1200, -30});
    Lib3dsNode* gate = b.Object("Gate", nullptr, {0, 0, 30}, {0, 1200, 0});
    b.SclKey(gate, L, {2.5f, 1, 2.5f});
    b.Camera("Camera01", {0, -200, 0}, {0, 100, 0}, 60);
    b.CameraKey(0, {0, -250, 30}, {0, 200, 0}, 0.0f, 60);
    b.CameraKey(L / 2, {20, 450, -10}, {0, 900, 0}, 0.3f, 70);
    b.CameraKey(L, {0, 1000, 10}, {0, 1400, 0}, 0.6f, 55);
    Lights(b, {0, 600, 0});
}

} // namespace

// The scene is saved first and the pictures after it, so a false return can leave a .3ds file or
// some pictures behind. error must not be null, and dir has to exist already.
bool WriteScene3ds(int index, const std::string& dir, std::string* error)
{
    if (index < 0 || index > 7) {
        *error = "no scene " + std::to_string(index);
        return false;
    }
    int L = kLastFrame[index];
    Builder b(L);
    Materials(b);
    void (*const build[8])(Builder&, int) = {Scene00, Scene01, Scene02, Scene03, Scene04, Scene05, Scene06, Scene07};
    build[index](b, L);
    char name[32];
    std::snprintf(name, sizeof name, "/scene_%02d.3ds", index);
    std::string path = dir + name;
    // An older file is removed first, so that no stale scene stands in for a new one that cannot
    // be created. remove also fails when there is no such file, which does no harm, so its result
    // is not checked.
    std::remove(path.c_str());
    if (!lib3ds_file_save(b.file, path.c_str())) {
        *error = Printable(path) + ": lib3ds could not write the scene";
        return false;
    }
    for (const MapImage& m : kMapImages) {
        if (b.maps.count(m.name) == 0)
            continue;
        if (!SaveImage(m.make(), dir + "/" + m.name, error))
            return false;
    }
    return true;
}
