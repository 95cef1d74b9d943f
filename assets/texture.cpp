#include "assets/texture.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#define ILUT_USE_OPENGL
#include <IL/ilut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "assets/bmp_v4v5.h"
#include "assets/image_size.h"
#include "common/printable.h"
#include "core/log.h"

namespace {

// What the image loading keeps between calls: the hook the export sets to
// hear of a failed image, and the blocks the decoder allocates while one
// file loads. DevIL's allocator callbacks carry no user data, so the
// blocks cannot be handed to them any other way.
struct ImageState {
    void (*failureHook)(const char* path, const char* reason) = nullptr;
    std::set<const void*>* loadBlocks = nullptr; // set only inside a load
};

ImageState images;

// Why the file at path is not decoded, read from its own header before the
// decoder allocates anything; empty when it may be decoded, with the
// decoder for its format in type and whether it is a BMP the decoder does
// not take in bmpV4OrV5. Only PNG, JPEG and BMP files get this far: their
// structure is checked against the file first.
std::string CheckBeforeDecoding(const char* path, uint32_t maxSide, ILenum* type, bool* bmpV4OrV5)
{
    *type = IL_TYPE_UNKNOWN;
    *bmpV4OrV5 = false;
    FILE* file = fopen(path, "rb");
    if (!file)
        return iluErrorString(IL_COULD_NOT_OPEN_FILE);
    ImageSize size = ReadImageSize(ImageBytes(file));
    fclose(file);
    *bmpV4OrV5 = size.bmpV4OrV5;
    std::string refusal = ImageRefusal(size, maxSide);
    if (!refusal.empty())
        return refusal;
    switch (size.format) {
    case ImageFormat::Png: *type = IL_PNG; return "";
    case ImageFormat::Jpeg: *type = IL_JPG; return "";
    case ImageFormat::Bmp: *type = IL_BMP; return "";
    default: return "not a PNG, JPEG or BMP file"; // refused above already
    }
}

// The blocks the decoder allocates while it loads one file. DevIL's PNG
// decoder loses its table of row pointers when it gives up (2 KB for a
// 256-row image): once the image itself is deleted, what is left here
// belongs to nobody. The PNG and JPEG decoders keep nothing of their own
// between loads; others (those that read through DevIL's cache) do, so only
// these two have their leftovers freed.

void* ILAPIENTRY UntrackedAlloc(const ILsizei size)
{
    // As DevIL's own: 16-byte aligned, size rounded up to 16.
    void* block = nullptr;
    size_t rounded = (size_t(size) + 15) & ~size_t(15);
#ifdef _WIN32
    // The Windows build's DevIL allocates with plain malloc and frees with
    // free (64-bit malloc is 16-byte aligned already); there is no
    // posix_memalign.
    (void)block;
    return malloc(rounded ? rounded : 16);
#else
    return posix_memalign(&block, 16, rounded ? rounded : 16) == 0 ? block : nullptr;
#endif
}

void* ILAPIENTRY TrackedAlloc(const ILsizei size)
{
    void* block = UntrackedAlloc(size);
    if (block)
        images.loadBlocks->insert(block);
    return block;
}

void ILAPIENTRY TrackedFree(const void* block)
{
    images.loadBlocks->erase(block);
    free(const_cast<void*>(block));
}

// Decodes path into the bound image as type; on failure, frees what the
// decoder made and lost, binds a fresh empty image in name and returns the
// decoder's error (IL_NO_ERROR when it loaded).
ILenum LoadOrStartAfresh(ILenum type, const char* path, ILuint* name)
{
    std::set<const void*> blocks;
    bool tracked = type == IL_PNG || type == IL_JPG;
    if (tracked) {
        images.loadBlocks = &blocks;
        ilSetMemory(TrackedAlloc, TrackedFree);
    }
    bool loaded = ilLoad(type, path) != IL_FALSE;
    ILenum error = loaded ? IL_NO_ERROR : ilGetError();
    if (!loaded && error == IL_NO_ERROR)
        error = IL_UNKNOWN_ERROR; // failed without saying why
    if (!loaded) {
        // Deleting the image frees its blocks from the set; what deleting
        // allocates (DevIL keeps a list of names to reuse) is DevIL's own.
        if (tracked)
            ilSetMemory(UntrackedAlloc, TrackedFree);
        ilDeleteImages(1, name);
        for (const void* block : blocks)
            free(const_cast<void*>(block));
    }
    if (tracked) {
        ilSetMemory(nullptr, nullptr); // DevIL's own again
        images.loadBlocks = nullptr;
    }
    if (!loaded) {
        ilGenImages(1, name);
        ilBindImage(*name);
    }
    return error;
}

// Reads a BMP with a V4 or V5 header into the bound image, bottom row
// first as the decoder leaves a BMP; returns why not, or empty.
std::string LoadBmpV4OrV5(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return iluErrorString(IL_COULD_NOT_OPEN_FILE);
    BmpPicture picture = DecodeBmpV4OrV5(ImageBytes(file));
    fclose(file);
    if (!picture.problem.empty())
        return picture.problem;
    if (!ilTexImage(picture.width, picture.height, 1, 4, IL_BGRA, IL_UNSIGNED_BYTE, picture.bgra.data()))
        return iluErrorString(ilGetError());
    ilRegisterOrigin(IL_ORIGIN_LOWER_LEFT);
    return "";
}

} // namespace

void SetImageFailureHook(void (*hook)(const char* path, const char* reason))
{
    images.failureHook = hook;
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

std::string DecodeCheckedImage(const char* path, uint32_t maxSide, unsigned* imageName)
{
    // The decoder is told the format whose structure was checked, so it
    // cannot pick another one by itself.
    ILenum type = IL_TYPE_UNKNOWN;
    bool bmpV4OrV5 = false;
    std::string reason = CheckBeforeDecoding(path, maxSide, &type, &bmpV4OrV5);
    if (reason.empty() && bmpV4OrV5)
        return LoadBmpV4OrV5(path);
    if (!reason.empty())
        return reason;
    ILuint name = *imageName;
    ILenum error = LoadOrStartAfresh(type, path, &name);
    *imageName = name;
    return error == IL_NO_ERROR ? "" : iluErrorString(error);
}

// The steps both loads share: log, make and bind the DevIL image, decode.
void RyDevILTexture::Decode(const char* path)
{
    Log("RyDevILTexture: Loading->%s\n", Printable(path).c_str());
    ILuint name = 0;
    ilGenImages(1, &name);
    imageName = name;
    hasImage = true;
    ilBindImage(imageName);
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    std::string reason = DecodeCheckedImage(path, maxSide > 0 ? uint32_t(maxSide) : 0, &imageName);
    if (!reason.empty()) {
        // Not fatal: the texture is still built, from the empty image.
        Log("ERROR: %s %s\r\n", reason.c_str(), Printable(path).c_str());
        if (images.failureHook)
            images.failureHook(path, reason.c_str());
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
