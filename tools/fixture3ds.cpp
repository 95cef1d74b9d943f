#include "tools/fixture3ds.h"

#include <lib3ds/camera.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;

void SetName(char* target, size_t size, const char* name)
{
    std::snprintf(target, size, "%s", name);
}

} // namespace

void SetFixtureVec(Lib3dsVector out, FixtureVec v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

Lib3dsFile* NewFixtureFile(int segmentTo)
{
    Lib3dsFile* file = lib3ds_file_new();
    file->frames = segmentTo + 1;
    file->segment_from = 0;
    file->segment_to = segmentTo;
    return file;
}

void SetFixtureKey(Lib3dsLin3Track* track, int frame, FixtureVec value)
{
    lib3ds_lin3_track_remove(track, frame);
    Lib3dsLin3Key* key = lib3ds_lin3_key_new();
    key->tcb.frame = frame;
    SetFixtureVec(key->value, value);
    lib3ds_lin3_track_insert(track, key);
}

void SetFixtureKey(Lib3dsLin1Track* track, int frame, float value)
{
    lib3ds_lin1_track_remove(track, frame);
    Lib3dsLin1Key* key = lib3ds_lin1_key_new();
    key->tcb.frame = frame;
    key->value = value;
    lib3ds_lin1_track_insert(track, key);
}

void SetFixtureKey(Lib3dsQuatTrack* track, int frame, FixtureVec axis, float angle)
{
    lib3ds_quat_track_remove(track, frame);
    Lib3dsQuatKey* key = lib3ds_quat_key_new();
    key->tcb.frame = frame;
    SetFixtureVec(key->axis, axis);
    key->angle = angle;
    lib3ds_quat_track_insert(track, key);
}

void InsertFixtureNode(Lib3dsFile* file, Lib3dsNode* node, const char* name, int nodeId, int parentId)
{
    SetName(node->name, sizeof node->name, name);
    node->node_id = static_cast<Lib3dsWord>(nodeId);
    node->parent_id = static_cast<Lib3dsWord>(parentId);
    lib3ds_file_insert_node(file, node);
}

Lib3dsNode* AddFixtureCamera(Lib3dsFile* file, const char* name, FixtureVec position, FixtureVec target, float fov,
                             bool withNodes, int nodeId)
{
    Lib3dsCamera* camera = lib3ds_camera_new(name);
    SetFixtureVec(camera->position, position);
    SetFixtureVec(camera->target, target);
    camera->fov = fov;
    camera->roll = 0.0f;
    lib3ds_file_insert_camera(file, camera);
    if (!withNodes)
        return nullptr;

    Lib3dsNode* node = lib3ds_node_new_camera();
    SetFixtureKey(&node->data.camera.pos_track, 0, position);
    SetFixtureKey(&node->data.camera.fov_track, 0, fov);
    SetFixtureKey(&node->data.camera.roll_track, 0, 0.0f);
    InsertFixtureNode(file, node, name, nodeId);

    Lib3dsNode* targetNode = lib3ds_node_new_target();
    SetFixtureKey(&targetNode->data.target.pos_track, 0, target);
    InsertFixtureNode(file, targetNode, name, nodeId + 1);
    return node;
}

Lib3dsMaterial* AddFixtureMaterial(Lib3dsFile* file, const char* name, const char* diffuseMap,
                                   const char* reflectionMap, const char* opacityMap)
{
    Lib3dsMaterial* material = lib3ds_material_new();
    SetName(material->name, sizeof material->name, name);
    for (int i = 0; i < 3; ++i) {
        material->ambient[i] = 0.2f;
        material->diffuse[i] = 0.7f;
        material->specular[i] = 0.5f;
    }
    material->ambient[3] = material->diffuse[3] = material->specular[3] = 1.0f;
    material->shininess = 0.5f;
    if (diffuseMap)
        SetName(material->texture1_map.name, sizeof material->texture1_map.name, diffuseMap);
    if (reflectionMap)
        SetName(material->reflection_map.name, sizeof material->reflection_map.name, reflectionMap);
    if (opacityMap)
        SetName(material->opacity_map.name, sizeof material->opacity_map.name, opacityMap);
    lib3ds_file_insert_material(file, material);
    return material;
}

Lib3dsMesh* AddFixtureMesh(Lib3dsFile* file, const FixtureMesh& shape)
{
    Lib3dsMesh* mesh = lib3ds_mesh_new(shape.name.c_str());
    lib3ds_matrix_identity(mesh->matrix);
    lib3ds_mesh_new_point_list(mesh, static_cast<Lib3dsDword>(shape.points.size()));
    for (size_t i = 0; i < shape.points.size(); ++i)
        SetFixtureVec(mesh->pointL[i].pos, shape.points[i]);
    if (!shape.texels.empty()) {
        lib3ds_mesh_new_texel_list(mesh, static_cast<Lib3dsDword>(shape.texels.size()));
        for (size_t i = 0; i < shape.texels.size(); ++i) {
            mesh->texelL[i][0] = shape.texels[i].first;
            mesh->texelL[i][1] = shape.texels[i].second;
        }
    }
    size_t faceCount = shape.faces.size() / 3;
    lib3ds_mesh_new_face_list(mesh, static_cast<Lib3dsDword>(faceCount));
    for (size_t f = 0; f < faceCount; ++f) {
        Lib3dsFace& face = mesh->faceL[f];
        for (int c = 0; c < 3; ++c)
            face.points[c] = static_cast<Lib3dsWord>(shape.faces[3 * f + c]);
        face.smoothing = shape.smoothing.empty() ? 1u : shape.smoothing[f];
        face.flags = 7;
        if (!shape.faceMaterials.empty())
            SetName(face.material, sizeof face.material, shape.faceMaterials[f].c_str());
    }
    lib3ds_file_insert_mesh(file, mesh);
    return mesh;
}

Lib3dsNode* AddFixtureObjectNode(Lib3dsFile* file, const char* name, int nodeId, int parentId)
{
    Lib3dsNode* node = lib3ds_node_new_object();
    SetFixtureKey(&node->data.object.pos_track, 0, {0, 0, 0});
    SetFixtureKey(&node->data.object.scl_track, 0, {1, 1, 1});
    SetFixtureKey(&node->data.object.rot_track, 0, {0, 0, 1}, 0.0f);
    InsertFixtureNode(file, node, name, nodeId, parentId);
    return node;
}

Lib3dsLight* AddFixtureLight(Lib3dsFile* file, const char* name, FixtureVec position, FixtureRgb color, bool spot,
                             FixtureVec spotTarget)
{
    Lib3dsLight* light = lib3ds_light_new(name);
    SetFixtureVec(light->position, position);
    light->color[0] = color.r;
    light->color[1] = color.g;
    light->color[2] = color.b;
    light->spot_light = spot ? LIB3DS_TRUE : LIB3DS_FALSE;
    SetFixtureVec(light->spot, spotTarget);
    light->hot_spot = 30.0f;
    light->fall_off = 40.0f;
    lib3ds_file_insert_light(file, light);
    return light;
}

bool SaveFixture(Lib3dsFile* file, const std::string& path)
{
    bool saved = lib3ds_file_save(file, path.c_str()) != LIB3DS_FALSE;
    lib3ds_file_free(file);
    return saved;
}

FixtureMesh FixtureSquare(const char* name, float size, const char* material)
{
    FixtureMesh mesh;
    mesh.name = name;
    mesh.points = {{-size, 0, -size}, {size, 0, -size}, {size, 0, size}, {-size, 0, size}};
    mesh.faces = {0, 1, 2, 0, 2, 3};
    if (material && material[0])
        mesh.faceMaterials = {material, material};
    mesh.texels = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    return mesh;
}

FixtureMesh FixtureFan(const char* name, int segments, float height)
{
    FixtureMesh mesh;
    mesh.name = name;
    mesh.points.push_back({0, -height, 0});
    for (int i = 0; i < segments; ++i) {
        double a = 2.0 * kPi * i / segments;
        mesh.points.push_back({float(std::cos(a)), 0, float(std::sin(a))});
    }
    for (int i = 0; i < segments; ++i) {
        mesh.faces.push_back(0);
        mesh.faces.push_back(unsigned(1 + i));
        mesh.faces.push_back(unsigned(1 + (i + 1) % segments));
    }
    return mesh;
}

Lib3dsFile* FixtureScene(const char* material, int segmentTo)
{
    Lib3dsFile* file = NewFixtureFile(segmentTo);
    AddFixtureCamera(file, "Cam", {0, -10, 0}, {0, 0, 0}, 45.0f, true, 10);
    AddFixtureMesh(file, FixtureSquare("Quad", 1.0f, material));
    AddFixtureObjectNode(file, "Quad", 1);
    return file;
}
