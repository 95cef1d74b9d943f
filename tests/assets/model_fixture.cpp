#include "model_fixture.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#define ILUT_USE_OPENGL
#include <IL/ilut.h>
#include <lib3ds/mesh.h>

#include <jpeglib.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/model3ds_normals.h"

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
