/*
 * Owns framebuffer and renderbuffer names and sets them up through the EXT entry points. GL keeps
 * one current binding for each kind, shared with all other code in the context, so the attach
 * calls run between GuardedBind and GuardedUnbind. Bind and Disable change the binding for good. A
 * context with the extension loaded must be current from construction to destruction.
 */
#include "postfx/framebuffer.h"

#include <cstdio>

namespace {

GLint BoundFramebuffer()
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    return bound;
}

} // namespace

FramebufferObject::FramebufferObject() : id(0)
{
    glGenFramebuffersEXT(1, &id);
    // A generated name becomes a framebuffer object only once it is bound.
    GuardedUnbind(GuardedBind());
}

FramebufferObject::~FramebufferObject()
{
    glDeleteFramebuffersEXT(1, &id);
}

void FramebufferObject::Bind()
{
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, id);
}

void FramebufferObject::AttachTexture(GLenum attachment, GLenum target, GLuint texture,
                                      int mipLevel, int zSlice)
{
    GLint previous = GuardedBind();
    switch (target) {
    case GL_TEXTURE_1D:
        glFramebufferTexture1DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_1D, texture, mipLevel);
        break;
    case GL_TEXTURE_3D:
        glFramebufferTexture3DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_3D, texture, mipLevel,
                                  zSlice);
        break;
    // The other targets pass through unchanged, so a cube map face can be attached as well as
    // GL_TEXTURE_2D.
    default:
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, target, texture, mipLevel);
        break;
    }
    GuardedUnbind(previous);
}

void FramebufferObject::AttachRenderBuffer(GLenum attachment, GLuint renderbuffer)
{
    GLint previous = GuardedBind();
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT, renderbuffer);
    GuardedUnbind(previous);
}

void FramebufferObject::Disable()
{
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// With 0 bound and id 3, this binds 3 and returns 0, and GuardedUnbind(0) binds 0 again. With 3
// already bound, neither makes a bind call.
GLint FramebufferObject::GuardedBind()
{
    GLint previous = BoundFramebuffer();
    if (previous != GLint(id))
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, id);
    return previous;
}

void FramebufferObject::GuardedUnbind(GLint previous)
{
    if (previous != GLint(id))
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previous));
}

Renderbuffer::Renderbuffer() : id(0)
{
    glGenRenderbuffersEXT(1, &id);
}

Renderbuffer::~Renderbuffer()
{
    glDeleteRenderbuffersEXT(1, &id);
}

// Sizes the storage before or after attaching. A side equal to the limit is accepted; a larger one
// returns before any binding changes, so earlier storage stays as it was.
void Renderbuffer::Set(GLenum internalFormat, int width, int height)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &maxSize);
    if (width > maxSize || height > maxSize) {
        fprintf(stderr, "Renderbuffer::Renderbuffer() ERROR:\n\t");
        fprintf(stderr, "Size too big (%d, %d)\n", width, height);
        return;
    }
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &bound);
    if (bound != GLint(id))
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, id);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internalFormat, width, height);
    // Leaves no renderbuffer bound unless this one already was.
    if (bound != GLint(id))
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
}
