#include "assets/model3ds.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/check3ds.h"
#include "assets/model_draw_path.h"
#include "assets/model_mesh.h"
#include "assets/model_paths.h"
#include "assets/texture.h"
#include "common/printable.h"
#include "core/gl_check.h"
#include "core/log.h"
#include "platform/platform.h"

namespace {

const GLfloat kPlainAmbient[4] = {0.6f, 0.6f, 0.6f, 1.0f};
const GLfloat kPlainDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
const GLfloat kPlainSpecular[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// A joined texture path is limited as the original system's formatter was.
const size_t kMapPathSize = 1024;

// Loads the maps the material names into its three slots (diffuse,
// reflection, opacity); the opacity map is read first, so its log line comes
// first. Returns the flags of the maps named.
unsigned LoadMaterialMaps(const Lib3dsMaterial& material, const char* directory, RyDevILTexture* slots)
{
    RyDevILTexture& diffuseSlot = slots[0];
    RyDevILTexture& reflectionSlot = slots[1];
    RyDevILTexture& opacitySlot = slots[2];
    unsigned flags = 0;
    char mapPath[kMapPathSize];
    if (material.opacity_map.name[0]) {
        ResolveMapPath(directory, material.opacity_map.name, mapPath, sizeof mapPath);
        flags |= RyModel3DS::kOpacityMap;
        opacitySlot.blend = true;
        opacitySlot.sphereMap = false;
        opacitySlot.decal = false;
        opacitySlot.Load(mapPath);
    }
    if (material.texture1_map.name[0]) {
        ResolveMapPath(directory, material.texture1_map.name, mapPath, sizeof mapPath);
        diffuseSlot.Load(mapPath);
        flags |= RyModel3DS::kDiffuseMap;
        diffuseSlot.decal = true;
        diffuseSlot.blend = false;
        diffuseSlot.sphereMap = false;
    }
    if (material.reflection_map.name[0]) {
        ResolveMapPath(directory, material.reflection_map.name, mapPath, sizeof mapPath);
        flags |= RyModel3DS::kReflectionMap;
        reflectionSlot.LoadSphereMap(mapPath);
        reflectionSlot.sphereMap = true;
        reflectionSlot.decal = false;
        reflectionSlot.blend = false;
    }
    return flags;
}

// Binds the maps a material's slots hold, each on its own unit.
void BindMaterialMaps(RyDevILTexture* textures, unsigned slot)
{
    if (textures[slot].decal) {
        glActiveTextureARB(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        textures[slot].Bind();
    }
    if (textures[slot + 1].sphereMap) {
        glActiveTextureARB(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        // A reflection map's recorded unit names no unit: GL rejects its
        // activation, so the map binds on unit 1, made active just above.
        // That one rejection is meant; a checked build reads it here (and,
        // first, whatever came before it), so the drawing step's check
        // sees only errors nobody meant.
        CHECK_GL_STEP("model drawing, before a reflection map");
        textures[slot + 1].Bind();
        DROP_EXPECTED_GL_ERROR(GL_INVALID_ENUM, "a reflection map's bind");
    }
    if (textures[slot + 2].blend) {
        glActiveTextureARB(GL_TEXTURE2);
        glEnable(GL_TEXTURE_2D);
        textures[slot + 2].Bind();
    }
}

// Replays the face scan's material changes: state is set only where the
// material changes from one face to the next; nothing is drawn until the
// scan is over, so the last change is what the whole mesh is drawn with.
void ApplyMaterialChanges(const std::vector<Lib3dsMaterial*>& changes, RyDevILTexture* textures,
                          int textureCount)
{
    for (const Lib3dsMaterial* material : changes) {
        glEnable(GL_COLOR_MATERIAL);
        if (material) {
            glMaterialfv(GL_FRONT, GL_AMBIENT, material->ambient);
            glMaterialfv(GL_FRONT, GL_DIFFUSE, material->diffuse);
            glMaterialfv(GL_FRONT, GL_SPECULAR, material->specular);
            float exponent = 10.0f * material->shininess;
            float shininess = static_cast<float>(std::pow(2.0, static_cast<double>(exponent)));
            glMaterialf(GL_FRONT, GL_SHININESS, std::min(128.0f, shininess));
            unsigned slot = 3u * static_cast<uint16_t>(material->user.d);
            if (textures && slot + 2 < static_cast<unsigned>(textureCount))
                BindMaterialMaps(textures, slot);
        } else {
            glMaterialfv(GL_FRONT, GL_AMBIENT, kPlainAmbient);
            glMaterialfv(GL_FRONT, GL_DIFFUSE, kPlainDiffuse);
            glMaterialfv(GL_FRONT, GL_SPECULAR, kPlainSpecular);
        }
    }
}

// Every unit the file has maps for reads the same texture coordinates; unit
// 0 reads them whatever the maps. The active unit's texture matrix is reset
// on the way.
void EnableTexcoordArrays(unsigned mapFlags, const GLfloat* texcoords)
{
    if (mapFlags & RyModel3DS::kDiffuseMap) {
        glClientActiveTextureARB(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    if (mapFlags & RyModel3DS::kReflectionMap) {
        glClientActiveTextureARB(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (mapFlags & RyModel3DS::kOpacityMap) {
        glClientActiveTextureARB(GL_TEXTURE2);
        glEnable(GL_TEXTURE_2D);
        glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTextureARB(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glMatrixMode(GL_MODELVIEW);
}

// No array state of units 1 and 2 may point at the arrays once they are
// freed. Unit 0's array stays on for the next node, which points it at its
// own arrays before drawing; Render turns it off after each top-level node.
void DisableTexcoordArrays(unsigned mapFlags)
{
    if (mapFlags & RyModel3DS::kReflectionMap) {
        glClientActiveTextureARB(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (mapFlags & RyModel3DS::kOpacityMap) {
        glClientActiveTextureARB(GL_TEXTURE2);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTextureARB(GL_TEXTURE0);
}

// The mesh's materials in face order, then its arrays and one draw call.
void DrawMesh(const MeshArrays& arrays, const std::vector<Lib3dsMaterial*>& materials, RyDevILTexture* textures,
              int textureCount, unsigned mapFlags)
{
    ApplyMaterialChanges(materials, textures, textureCount);
    EnableTexcoordArrays(mapFlags, arrays.texcoords.data());
    glVertexPointer(3, GL_FLOAT, 0, arrays.positions.data());
    glNormalPointer(GL_FLOAT, 0, arrays.normals.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(arrays.indices.size()), GL_UNSIGNED_SHORT,
                   arrays.indices.data());
    DisableTexcoordArrays(mapFlags);
}

} // namespace

// A mesh as the fast path draws it: its arrays, material changes and the
// inverse of its matrix, worked out once when the model loads. The vertex
// arrays end at the last point, the only ones the indices name. Client
// arrays in memory: on the software renderer the draw call's own vertex
// work is the cost left, and buffer objects measured no faster.
struct RyModel3DS::BuiltMesh {
    MeshArrays arrays;
    std::vector<Lib3dsMaterial*> materials;
    Lib3dsMatrix inverse;
};

RyModel3DS::RyModel3DS()
    : cameraName(nullptr), file(nullptr), frame(0.0f), aspect(16.0f / 9.0f), lastTime(0.0f),
      framesPerSecond(30.0f), startFrame(0), endFrame(0), textures(nullptr), textureCount(0), mapFlags(0)
{
    memset(viewMatrix, 0, sizeof viewMatrix);
}

RyModel3DS::~RyModel3DS()
{
    // The model owns its file; it is only destroyed as the process ends.
    delete[] textures;
    if (file)
        lib3ds_file_free(file);
}

LoadFailure RyModel3DS::Load(const char* path)
{
    PlatformClearFailure();
    char directory[4096];
    ModelDirectory(path, directory, sizeof directory);

    Log("RyModel3DS->Load: %s\n", Printable(path).c_str());
    // A model loaded again starts from nothing: the earlier file and its
    // material slots go (the show loads each model once).
    if (file) {
        lib3ds_file_free(file);
        file = nullptr;
        cameraName = nullptr;
    }
    delete[] textures;
    textures = nullptr;
    textureCount = 0;
    mapFlags = 0;
    builtMeshes.clear();

    // lib3ds trusts every count and index in the file; a damaged file would
    // crash or hang inside it, so it only sees files the chunk walk accepts.
    char reason[256];
    if (Check3dsFile(path, reason, sizeof reason)) {
        file = lib3ds_file_load(path);
        if (!file)
            PlatformRecordFailure("lib3ds could not read the file");
    }
    if (!file)
        return LoadFailure::Because("RyModel3DS: Error loading %s\n", path);

    endFrame = static_cast<int16_t>(file->segment_to);

    if (!file->cameras) {
        lib3ds_file_free(file);
        file = nullptr;
        PlatformRecordFailure("the file holds no camera");
        return LoadFailure::Because("RyModel3DS: No Camera found.\n");
    }
    cameraName = file->cameras->name;

    int materialCount = 0;
    for (Lib3dsMaterial* material = file->materials; material; material = material->next)
        ++materialCount;
    if (materialCount > 0) {
        textures = new RyDevILTexture[3 * materialCount];
        textureCount = 3 * materialCount;
    }

    int index = 0;
    for (Lib3dsMaterial* material = file->materials; material; material = material->next, ++index) {
        mapFlags |= LoadMaterialMaps(*material, directory, &textures[3 * index]);
        material->user.d = static_cast<uint16_t>(index);
    }
    BuildMeshes();

    lib3ds_file_eval(file, frame);
    return LoadFailure::None();
}

void RyModel3DS::BuildMeshes()
{
    Lib3dsDword index = 0;
    for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next, ++index) {
        builtMeshes.emplace_back();
        BuiltMesh& built = builtMeshes.back();
        BuildMeshArrays(*mesh, &built.arrays);
        built.arrays.texcoords.resize(2 * size_t(mesh->points));
        built.arrays.positions.resize(3 * size_t(mesh->points));
        built.arrays.normals.resize(3 * size_t(mesh->points));
        built.materials = MaterialChanges(*mesh, file);
        lib3ds_matrix_copy(built.inverse, mesh->matrix);
        lib3ds_matrix_inv(built.inverse);
        mesh->user.d = index;
    }
}

void RyModel3DS::SelectCamera(int index)
{
    if (!file)
        return;
    Lib3dsCamera* camera = file->cameras;
    for (int step = 0; step < index && camera; ++step)
        camera = camera->next;
    if (camera)
        cameraName = camera->name;
    lib3ds_file_eval(file, frame);
}

void RyModel3DS::DrawNode(Lib3dsNode* node)
{
    // Every node carries its full transform, so children are drawn outside
    // the parent's matrix, and before it.
    for (Lib3dsNode* child = node->childs; child; child = child->next)
        DrawNode(child);

    if (node->type != LIB3DS_OBJECT_NODE || strcmp(node->name, "$$$DUMMY") == 0)
        return;

    glPushMatrix();
    glMultMatrixf(&node->matrix[0][0]);
    const float* pivot = node->data.object.pivot;
    glTranslatef(-pivot[0], -pivot[1], -pivot[2]);

    Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, node->name);
    if (!mesh) {
        glPopMatrix();
        return;
    }

    if (path == ModelPath::Reference || mesh->user.d >= builtMeshes.size()) {
        // Everything from the 3DS data, again on every frame.
        Lib3dsMatrix inverse;
        lib3ds_matrix_copy(inverse, mesh->matrix);
        lib3ds_matrix_inv(inverse);
        glMultMatrixf(&inverse[0][0]);
        MeshArrays arrays;
        BuildMeshArrays(*mesh, &arrays);
        DrawMesh(arrays, MaterialChanges(*mesh, file), textures, textureCount, mapFlags);
    } else {
        const BuiltMesh& built = builtMeshes[mesh->user.d];
        glMultMatrixf(&built.inverse[0][0]);
        DrawMesh(built.arrays, built.materials, textures, textureCount, mapFlags);
    }

    glPopMatrix();
}

void RyModel3DS::Render(float time)
{
    Lib3dsNode* cameraNode = nullptr;
    Lib3dsNode* targetNode = nullptr;
    if (!FindCameraNodes(&cameraNode, &targetNode))
        return;

    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(cameraNode->data.camera.fov, aspect, static_cast<double>(0.01f), 10000.0);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The file's world is Z-up, GL's eye space Y-up.
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);

    // Given before the camera matrix, so the lights stay put relative to
    // the viewer.
    GLint maxLights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    int n = 0;
    for (Lib3dsLight* light = file->lights; light && n < maxLights; light = light->next, ++n) {
        GLenum id = static_cast<GLenum>(GL_LIGHT0 + n);
        glEnable(id);
        glEnable(GL_LIGHTING);
        GLfloat color[4] = {light->color[0], light->color[1], light->color[2], 1.0f};
        glLightfv(id, GL_AMBIENT, color);
        glLightfv(id, GL_DIFFUSE, color);
        glLightfv(id, GL_SPECULAR, color);
        GLfloat position[4] = {light->position[0], light->position[1], light->position[2], 1.0f};
        glLightfv(id, GL_POSITION, position);
        if (light->spot_light) {
            GLfloat direction[3] = {light->spot[0] - light->position[0], light->spot[1] - light->position[1],
                                    light->spot[2] - light->position[2]};
            glLightfv(id, GL_SPOT_DIRECTION, direction);
        }
    }

    lib3ds_matrix_camera(viewMatrix, cameraNode->data.camera.pos, targetNode->data.target.pos,
                         cameraNode->data.camera.roll);
    glMultMatrixf(&viewMatrix[0][0]);

    DrawNodes();

    // The clock moves after drawing: each call shows the pose the previous
    // call evaluated.
    StepClock(time);
}

void RyModel3DS::DrawNodes()
{
    if (!file)
        return;
    for (Lib3dsNode* node = file->nodes; node; node = node->next) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        DrawNode(node);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
    }
}

void RyModel3DS::AdvanceClock(float time)
{
    Lib3dsNode* cameraNode = nullptr;
    Lib3dsNode* targetNode = nullptr;
    if (FindCameraNodes(&cameraNode, &targetNode))
        StepClock(time);
}

void RyModel3DS::RewindClock()
{
    frame = 0.0f;
    lastTime = 0.0f;
    if (file)
        lib3ds_file_eval(file, frame);
    AdvanceClock(0.0f);
}

bool RyModel3DS::FindCameraNodes(Lib3dsNode** cameraNode, Lib3dsNode** targetNode)
{
    if (!file)
        return false;
    *cameraNode = lib3ds_file_node_by_name(file, cameraName, LIB3DS_CAMERA_NODE);
    *targetNode = lib3ds_file_node_by_name(file, cameraName, LIB3DS_TARGET_NODE);
    return *cameraNode && *targetNode;
}

void RyModel3DS::StepClock(float time)
{
    float dt = time - lastTime;
    lastTime = time;
    frame = StepModelClock(frame, dt, framesPerSecond, startFrame, endFrame);
    lib3ds_file_eval(file, frame);
}

const RyDevILTexture& RyModel3DS::Texture(int slot) const
{
    return textures[slot];
}
