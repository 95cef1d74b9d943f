#include "assets/texture.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#define ILUT_USE_OPENGL
#include <IL/ilut.h>

#include <cstring>

#include "shell/log.h"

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
    if (!ilLoadImage(path)) {
        // Not fatal: the texture is still built from whatever DevIL left.
        Log("ERROR: %s %s\r\n", iluErrorString(ilGetError()), path);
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
