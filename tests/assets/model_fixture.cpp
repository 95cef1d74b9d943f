#include "model_fixture.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#define ILUT_USE_OPENGL
#include <IL/ilut.h>
#include <lib3ds/camera.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include <jpeglib.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/model3ds_normals.h"

namespace {

void SetName(char* target, size_t size, const char* name)
{
    snprintf(target, size, "%s", name);
}

void AddLin3Key(Lib3dsLin3Track* track, int frame, FixtureVec value)
{
    Lib3dsLin3Key* key = lib3ds_lin3_key_new();
    key->tcb.frame = frame;
    key->value[0] = value.x;
    key->value[1] = value.y;
    key->value[2] = value.z;
    lib3ds_lin3_track_insert(track, key);
}

void AddLin1Key(Lib3dsLin1Track* track, int frame, float value)
{
    Lib3dsLin1Key* key = lib3ds_lin1_key_new();
    key->tcb.frame = frame;
    key->value = value;
    lib3ds_lin1_track_insert(track, key);
}

} // namespace

Lib3dsFile* NewFixtureFile(int segmentTo)
{
    Lib3dsFile* file = lib3ds_file_new();
    file->frames = segmentTo + 1;
    file->segment_from = 0;
    file->segment_to = segmentTo;
    return file;
}

void AddFixtureCamera(Lib3dsFile* file, const char* name, FixtureVec position, FixtureVec target, float fov,
                      bool withNodes, int nodeId)
{
    Lib3dsCamera* camera = lib3ds_camera_new(name);
    camera->position[0] = position.x;
    camera->position[1] = position.y;
    camera->position[2] = position.z;
    camera->target[0] = target.x;
    camera->target[1] = target.y;
    camera->target[2] = target.z;
    camera->fov = fov;
    camera->roll = 0.0f;
    lib3ds_file_insert_camera(file, camera);
    if (!withNodes)
        return;

    Lib3dsNode* node = lib3ds_node_new_camera();
    SetName(node->name, sizeof node->name, name);
    node->node_id = static_cast<Lib3dsWord>(nodeId);
    node->parent_id = LIB3DS_NO_PARENT;
    AddLin3Key(&node->data.camera.pos_track, 0, position);
    AddLin1Key(&node->data.camera.fov_track, 0, fov);
    AddLin1Key(&node->data.camera.roll_track, 0, 0.0f);
    lib3ds_file_insert_node(file, node);

    Lib3dsNode* targetNode = lib3ds_node_new_target();
    SetName(targetNode->name, sizeof targetNode->name, name);
    targetNode->node_id = static_cast<Lib3dsWord>(nodeId + 1);
    targetNode->parent_id = LIB3DS_NO_PARENT;
    AddLin3Key(&targetNode->data.target.pos_track, 0, target);
    lib3ds_file_insert_node(file, targetNode);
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
    for (size_t i = 0; i < shape.points.size(); ++i) {
        mesh->pointL[i].pos[0] = shape.points[i].x;
        mesh->pointL[i].pos[1] = shape.points[i].y;
        mesh->pointL[i].pos[2] = shape.points[i].z;
    }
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
    SetName(node->name, sizeof node->name, name);
    node->node_id = static_cast<Lib3dsWord>(nodeId);
    node->parent_id = static_cast<Lib3dsWord>(parentId);
    AddLin3Key(&node->data.object.pos_track, 0, {0, 0, 0});
    AddLin3Key(&node->data.object.scl_track, 0, {1, 1, 1});
    Lib3dsQuatKey* rotation = lib3ds_quat_key_new();
    rotation->tcb.frame = 0;
    rotation->axis[2] = 1.0f;
    rotation->angle = 0.0f;
    lib3ds_quat_track_insert(&node->data.object.rot_track, rotation);
    lib3ds_file_insert_node(file, node);
    return node;
}

void AddFixtureLight(Lib3dsFile* file, const char* name, FixtureVec position, FixtureRgb color, bool spot,
                     FixtureVec spotTarget)
{
    Lib3dsLight* light = lib3ds_light_new(name);
    light->position[0] = position.x;
    light->position[1] = position.y;
    light->position[2] = position.z;
    light->color[0] = color.r;
    light->color[1] = color.g;
    light->color[2] = color.b;
    light->spot_light = spot ? LIB3DS_TRUE : LIB3DS_FALSE;
    light->spot[0] = spotTarget.x;
    light->spot[1] = spotTarget.y;
    light->spot[2] = spotTarget.z;
    light->hot_spot = 30.0f;
    light->fall_off = 40.0f;
    lib3ds_file_insert_light(file, light);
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
        double a = 2.0 * M_PI * i / segments;
        mesh.points.push_back({float(std::cos(a)), 0, float(std::sin(a))});
    }
    for (int i = 0; i < segments; ++i) {
        mesh.faces.push_back(0);
        mesh.faces.push_back(unsigned(1 + i));
        mesh.faces.push_back(unsigned(1 + (i + 1) % segments));
    }
    return mesh;
}

bool Lib3dsCanSmooth(const Lib3dsMesh& mesh)
{
    std::vector<unsigned> corners(mesh.points, 0);
    for (Lib3dsDword f = 0; f < mesh.faces; ++f)
        for (int c = 0; c < 3; ++c)
            if (mesh.faceL[f].smoothing && ++corners[mesh.faceL[f].points[c]] > 128)
                return false;
    return true;
}

bool NormalsMatchLib3ds(Lib3dsMesh* mesh, std::string* why)
{
    std::vector<Lib3dsVector> ours(3 * size_t(mesh->faces) + 1);
    std::vector<Lib3dsVector> theirs(3 * size_t(mesh->faces) + 1);
    CalculateSmoothedNormals(*mesh, ours.data());
    lib3ds_mesh_calculate_normals(mesh, theirs.data());
    for (size_t i = 0; i < 3 * size_t(mesh->faces); ++i) {
        // Bit for bit, NaN included.
        if (memcmp(ours[i], theirs[i], sizeof(Lib3dsVector)) != 0) {
            char text[256];
            snprintf(text, sizeof text, "%s: face %zu corner %zu: ours (%g %g %g), lib3ds's (%g %g %g)", mesh->name,
                     i / 3, i % 3, double(ours[i][0]), double(ours[i][1]), double(ours[i][2]),
                     double(theirs[i][0]), double(theirs[i][1]), double(theirs[i][2]));
            *why = text;
            return false;
        }
    }
    return true;
}

Lib3dsFile* FixtureScene(const char* material, int segmentTo)
{
    Lib3dsFile* file = NewFixtureFile(segmentTo);
    AddFixtureCamera(file, "Cam", {0, -10, 0}, {0, 0, 0}, 45.0f, true, 10);
    AddFixtureMesh(file, FixtureSquare("Quad", 1.0f, material));
    AddFixtureObjectNode(file, "Quad", 1);
    return file;
}

void InitImageLibraries()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ilInit();
    iluInit();
    ilutInit();
    ilutRenderer(ILUT_OPENGL);
    ilutEnable(ILUT_OPENGL_CONV);
    ilEnable(IL_FILE_OVERWRITE);
}

bool WriteTwoToneImage(const std::string& path, int size, const unsigned char first[3],
                       const unsigned char second[3])
{
    std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y) {
        const unsigned char* colour = y < size / 2 ? first : second;
        for (int x = 0; x < size; ++x)
            memcpy(&pixels[(static_cast<size_t>(y) * size + x) * 3], colour, 3);
    }
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    ilTexImage(size, size, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data());
    bool saved = ilSaveImage(path.c_str()) != IL_FALSE;
    ilDeleteImages(1, &image);
    return saved;
}

namespace {

void PutBe32(std::vector<unsigned char>& out, uint32_t v)
{
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
{
    PutBe32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

} // namespace

bool WriteBlankPng(const std::string& path, unsigned width, unsigned height)
{
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    PutBe32(header, width);
    PutBe32(header, height);
    header.insert(header.end(), {1, 0, 0, 0, 0}); // 1-bit grey
    PutChunk(file, "IHDR", header);

    // Each row: filter byte 0, then (width + 7) / 8 zero bytes.
    std::vector<unsigned char> row(1 + (width + 7) / 8, 0);
    std::vector<unsigned char> compressed;
    unsigned char buffer[65536];
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit(&z, 9) != Z_OK)
        return false;
    for (unsigned y = 0; y < height; ++y) {
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            compressed.insert(compressed.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    PutChunk(file, "IDAT", compressed);
    PutChunk(file, "IEND", {});
    FILE* out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool written = fwrite(file.data(), 1, file.size(), out) == file.size();
    return fclose(out) == 0 && written;
}

bool WriteCmykJpeg(const std::string& path, int size, const unsigned char cmyk[4])
{
    FILE* out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(size);
    info.image_height = JDIMENSION(size);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCCK); // writes the Adobe marker
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(size) * 4);
    for (int x = 0; x < size; ++x) {
        for (int c = 0; c < 4; ++c)
            row[size_t(x) * 4 + size_t(c)] = uint8_t(255 - cmyk[c]);
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return fclose(out) == 0;
}
