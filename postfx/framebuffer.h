#pragma once

#include <GL/glew.h>

// Thin wrappers over EXT_framebuffer_object. Operations that need the object
// bound bind it only when another framebuffer is bound and put the previous
// binding back afterwards, so callers never see the binding change.
class FramebufferObject {
public:
    FramebufferObject();
    ~FramebufferObject();

    FramebufferObject(const FramebufferObject&) = delete;
    FramebufferObject& operator=(const FramebufferObject&) = delete;

    void Bind();

    // GL_TEXTURE_1D and GL_TEXTURE_3D targets go to their own entry points;
    // zSlice is used only for GL_TEXTURE_3D.
    void AttachTexture(GLenum attachment, GLenum target, GLuint texture, int mipLevel = 0,
                       int zSlice = 0);
    void AttachRenderBuffer(GLenum attachment, GLuint renderbuffer);

    GLuint GetId() const { return id; }

    // Drawing goes to the window again.
    static void Disable();

private:
    // Binds this framebuffer when another one is bound; returns the previous
    // binding for GuardedUnbind.
    GLint GuardedBind();
    void GuardedUnbind(GLint previous);

    GLuint id;
};

class Renderbuffer {
public:
    Renderbuffer();
    ~Renderbuffer();

    Renderbuffer(const Renderbuffer&) = delete;
    Renderbuffer& operator=(const Renderbuffer&) = delete;

    GLuint GetId() const { return id; }

    // Allocates storage; a size above GL_MAX_RENDERBUFFER_SIZE_EXT prints a
    // message on stderr and allocates nothing.
    void Set(GLenum internalFormat, int width, int height);

private:
    GLuint id;
};
