#include "assets/texture.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#define ILUT_USE_OPENGL
#include <IL/ilut.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "assets/image_size.h"
#include "core/log.h"

namespace {

void (*failureHook)(const char* path, const char* reason) = nullptr;

// Why the file at path is not decoded, read from its own header before the
// decoder allocates anything; empty when it may be decoded, with its format
// in type.
std::string CheckBeforeDecoding(const char* path, ILenum* type)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return iluErrorString(IL_COULD_NOT_OPEN_FILE);
    ImageSize size = ReadImageSize(path, ImageBytes(file));
    fclose(file);
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    std::string refusal = ImageRefusal(size, maxSide > 0 ? uint32_t(maxSide) : 0);
    static const struct {
        ImageFormat format;
        ILenum type;
    } types[] = {
        {ImageFormat::Png, IL_PNG}, {ImageFormat::Jpeg, IL_JPG}, {ImageFormat::Bmp, IL_BMP},
        {ImageFormat::Tga, IL_TGA}, {ImageFormat::Gif, IL_GIF}, {ImageFormat::Tiff, IL_TIF},
        {ImageFormat::Psd, IL_PSD}, {ImageFormat::Dds, IL_DDS}, {ImageFormat::Pcx, IL_PCX},
        {ImageFormat::Pnm, IL_PNM},
    };
    *type = IL_TYPE_UNKNOWN;
    for (const auto& entry : types) {
        if (entry.format == size.format)
            *type = entry.type;
    }
    return refusal;
}

} // namespace

void SetImageFailureHook(void (*hook)(const char* path, const char* reason))
{
    failureHook = hook;
}

RyDevILTexture::RyDevILTexture()
    : sphereMap(false), decal(true), blend(false), unit(GL_TEXTURE0), imageName(0), textureName(0),
      hasImage(false)
{
}

RyDevILTexture::~RyDevILTexture()
{
    if (hasImage) {
        ILuint name = imageName;
        ilDeleteImages(1, &name);
    }
}

// The steps both loads share: log, make and bind the DevIL image, decode.
void RyDevILTexture::Decode(const char* path)
{
    Log("RyDevILTexture: Loading->%s\n", path);
    ILuint name = 0;
    ilGenImages(1, &name);
    imageName = name;
    hasImage = true;
    ilBindImage(imageName);
    // The decoder is told the format whose size was checked, so it cannot
    // pick another one by itself.
    ILenum type = IL_TYPE_UNKNOWN;
    std::string reason = CheckBeforeDecoding(path, &type);
    if (reason.empty() && !ilLoad(type, path)) {
        reason = iluErrorString(ilGetError());
        // Whatever the decoder allocated before it gave up goes; a fresh
        // image takes its place.
        ilDeleteImages(1, &name);
        ilGenImages(1, &name);
        imageName = name;
        ilBindImage(imageName);
    }
    if (!reason.empty()) {
        // Not fatal: the texture is still built, from the empty image.
        Log("ERROR: %s %s\r\n", reason.c_str(), path);
        if (failureHook)
            failureHook(path, reason.c_str());
    }
}

void RyDevILTexture::Load(const char* path)
{
    Decode(path);

    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    if (active < GL_TEXTURE0)
        active += GL_TEXTURE0;
    unit = static_cast<unsigned>(active);

    ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE);
    // Only names spelled ".png" are flipped, whatever the case of the file.
    if (strstr(path, ".png"))
        iluFlipImage();
    iluImageParameter(ILU_FILTER, ILU_BILINEAR);
    textureName = ilutGLBindMipmaps();
}

void RyDevILTexture::LoadSphereMap(const char* path)
{
    Decode(path);

    // Deliberately names no unit: GL rejects it at bind time, so a
    // reflection binds on whichever unit the caller activated.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    unit = static_cast<unsigned>(active) + GL_TEXTURE0;
    sphereMap = true;

    ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE);
    iluFlipImage();
    textureName = ilutGLBindMipmaps();
}

void RyDevILTexture::Bind()
{
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(unit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureName);
    if (sphereMap) {
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    } else {
        GLenum mode = (!decal && blend) ? GL_BLEND : GL_DECAL;
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(mode));
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
}
