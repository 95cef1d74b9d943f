/*
 * Runs the framebuffer and renderbuffer wrappers on a live GL context and reads the outcome back
 * with GL queries instead of trusting the wrappers' own answers. The tests mostly bind a known
 * object, call a wrapper, then check both what GL stored and which object is bound afterwards.
 * Constructing a framebuffer and attaching to it must leave the caller's binding alone, while
 * allocating renderbuffer storage follows a rule of its own. All tests share one context, so the
 * fixture and the query helpers put the bindings back to keep one check from disturbing the next.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "postfx/framebuffer.h"
#include "support/test_support.h"

namespace {

// The -1 start value is no valid binding, so a query that GL rejects cannot pass for 0, which
// means the window's framebuffer.
GLint BoundFramebuffer()
{
    GLint b = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &b);
    return b;
}

GLint BoundRenderbuffer()
{
    GLint b = -1;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &b);
    return b;
}

// GL answers attachment queries only for the bound framebuffer, so this binds fbo for the query
// and then restores what was bound. Tests can therefore call it between binding checks without
// changing what they measure. A rejected query leaves -1.
GLint Attachment(GLuint fbo, GLenum attachment, GLenum pname)
{
    GLint previous = BoundFramebuffer();
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    GLint value = -1;
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, attachment, pname, &value);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previous));
    return value;
}

// Restores the renderbuffer binding for the same reason as Attachment. A result of 0 means the
// renderbuffer has no storage yet.
GLint RenderbufferWidth(GLuint rb)
{
    GLint previous = BoundRenderbuffer();
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rb);
    GLint w = -1;
    glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_WIDTH_EXT, &w);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, GLuint(previous));
    return w;
}

class FramebufferKitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(OpenTestContext(256, 256)); }
    static void TearDownTestSuite() { CloseTestContext(); }
    void SetUp() override
    {
        glGenFramebuffersEXT(1, &other);
        // A generated name becomes a framebuffer object only when first bound, so it is bound once
        // here, then released so that each test starts with nothing bound.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, other);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    }
    void TearDown() override
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDeleteFramebuffersEXT(1, &other);
    }
    GLuint other = 0; // a framebuffer that is not the kit's
};

TEST_F(FramebufferKitTest, ConstructionMakesAFramebufferAndKeepsTheBinding)
{
    for (GLuint previous : {GLuint(0), other}) {
        SCOPED_TRACE(previous);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, previous);
        // Declared outside the inner scope so that the name can still be queried after the wrapper
        // is destroyed.
        GLuint id = 0;
        {
            FramebufferObject fbo;
            id = fbo.GetId();
            EXPECT_NE(id, 0u);
            // GL says true only for a name that has been bound at least once; generating it is not
            // enough. The next check then shows that the caller's binding is still in place.
            EXPECT_TRUE(glIsFramebufferEXT(id));
            EXPECT_EQ(BoundFramebuffer(), GLint(previous));
            fbo.Bind();
            EXPECT_EQ(BoundFramebuffer(), GLint(id));
            FramebufferObject::Disable();
            EXPECT_EQ(BoundFramebuffer(), 0);
        }
        EXPECT_FALSE(glIsFramebufferEXT(id));
    }
}

TEST_F(FramebufferKitTest, AttachTextureUsesTheTargetsEntryPointAndKeepsTheBinding)
{
    struct Case {
        const char* name;
        GLenum target;
        int level;
        int zSlice;
    };
    // Level 1 and slice 2 are deliberately not 0: an attach that dropped either argument would
    // still pass with zeros.
    const Case cases[] = {
        {"1D", GL_TEXTURE_1D, 0, 0},
        {"2D", GL_TEXTURE_2D, 1, 0},
        {"3D slice 2", GL_TEXTURE_3D, 0, 2},
    };
    for (const Case& c : cases) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(c.target, tex);
        if (c.target == GL_TEXTURE_1D)
            glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        else if (c.target == GL_TEXTURE_2D) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // The 2D case attaches level 1, so that level must exist, at half the 16x16 base.
            glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        } else
            glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 16, 16, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(c.target, 0);

        FramebufferObject fbo;
        // Attaching while another framebuffer, then while itself, is bound.
        for (GLuint previous : {other, fbo.GetId()}) {
            SCOPED_TRACE(::testing::Message() << c.name << " with " << previous << " bound");
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, previous);
            fbo.AttachTexture(GL_COLOR_ATTACHMENT0_EXT, c.target, tex, c.level, c.zSlice);
            EXPECT_EQ(BoundFramebuffer(), GLint(previous));
            GLenum a = GL_COLOR_ATTACHMENT0_EXT;
            EXPECT_EQ(Attachment(fbo.GetId(), a, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT), GL_TEXTURE);
            EXPECT_EQ(Attachment(fbo.GetId(), a, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT), GLint(tex));
            EXPECT_EQ(Attachment(fbo.GetId(), a, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL_EXT), c.level);
            // The slice offset has meaning only for 3D textures, so the other targets skip it.
            if (c.target == GL_TEXTURE_3D) {
                EXPECT_EQ(Attachment(fbo.GetId(), a, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_3D_ZOFFSET_EXT),
                          c.zSlice);
            }
            // The other framebuffer never receives the attachment.
            EXPECT_EQ(Attachment(other, a, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT), GL_NONE);
        }
        // The last pass left fbo itself bound, so it is released before its texture is deleted.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDeleteTextures(1, &tex);
    }
}

TEST_F(FramebufferKitTest, AttachRenderbufferKeepsTheBinding)
{
    // Without a colour attachment this framebuffer is never drawn to; the test only queries what
    // is attached.
    FramebufferObject fbo;
    Renderbuffer depth;
    depth.Set(GL_DEPTH_COMPONENT24, 32, 32);
    for (GLuint previous : {GLuint(0), other, fbo.GetId()}) {
        SCOPED_TRACE(previous);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, previous);
        fbo.AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, depth.GetId());
        EXPECT_EQ(BoundFramebuffer(), GLint(previous));
        EXPECT_EQ(Attachment(fbo.GetId(), GL_DEPTH_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT),
                  GL_RENDERBUFFER_EXT);
        EXPECT_EQ(Attachment(fbo.GetId(), GL_DEPTH_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT),
                  GLint(depth.GetId()));
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

TEST_F(FramebufferKitTest, RenderbufferStorageAndItsBindingAfterwards)
{
    struct Case {
        const char* name;
        int bindBefore; // 0 none, 1 this one, 2 another renderbuffer
        int expectAfter;
    };
    // Storage leaves 0 bound unless this renderbuffer was bound already.
    const Case cases[] = {{"none bound", 0, 0}, {"itself bound", 1, 1}, {"another bound", 2, 0}};
    Renderbuffer another;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renderbuffer rb;
        // Both case fields index this array. "another bound" binds ids[2] and expects ids[0], so
        // the earlier renderbuffer is not put back, unlike the framebuffer binding after an
        // attach.
        GLuint ids[] = {0, rb.GetId(), another.GetId()};
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, ids[c.bindBefore]);
        testing::internal::CaptureStderr();
        rb.Set(GL_DEPTH_COMPONENT24, 64, 48);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(BoundRenderbuffer(), GLint(ids[c.expectAfter]));
        // The sides differ, 64 by 48, so swapping width and height would show here.
        EXPECT_EQ(RenderbufferWidth(rb.GetId()), 64);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    }
}

TEST_F(FramebufferKitTest, RenderbufferAboveTheMaximumSizePrintsAndAllocatesNothing)
{
    GLint maxSize = 0;
    // The limit depends on the driver, so the sizes are built from it. With a limit of 8192 they
    // are 8193x16, 16x8193 and 8193x8193, which tests each side alone and then both.
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &maxSize);
    ASSERT_GT(maxSize, 0);
    const int sizes[][2] = {{maxSize + 1, 16}, {16, maxSize + 1}, {maxSize + 1, maxSize + 1}};
    Renderbuffer another;
    for (const auto& s : sizes) {
        SCOPED_TRACE(::testing::Message() << s[0] << "x" << s[1]);
        Renderbuffer rb;
        // Binding a different renderbuffer first makes any bind or unbind inside Set visible
        // afterwards.
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, another.GetId());
        testing::internal::CaptureStderr();
        rb.Set(GL_DEPTH_COMPONENT24, s[0], s[1]);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "Renderbuffer::Renderbuffer() ERROR:\n\tSize too big (" + std::to_string(s[0]) +
                           ", " + std::to_string(s[1]) + ")\n");
        // Returned before touching any binding.
        EXPECT_EQ(BoundRenderbuffer(), GLint(another.GetId()));
        // Width 0 is the initial state of a renderbuffer, so no storage was allocated; a failed
        // query would give -1 instead.
        EXPECT_EQ(RenderbufferWidth(rb.GetId()), 0);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    }
    // The largest allowed size is still accepted (checked without allocating
    // a huge buffer: one side at the maximum, the other 1).
    Renderbuffer edge;
    testing::internal::CaptureStderr();
    edge.Set(GL_DEPTH_COMPONENT24, maxSize, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(RenderbufferWidth(edge.GetId()), maxSize);
}

TEST_F(FramebufferKitTest, RenderbufferDestructionDeletesTheName)
{
    GLuint id = 0;
    {
        Renderbuffer rb;
        id = rb.GetId();
        rb.Set(GL_DEPTH_COMPONENT24, 8, 8);
        // Confirms that the name is live before the scope ends, otherwise the false result after
        // destruction would prove nothing.
        EXPECT_TRUE(glIsRenderbufferEXT(id));
    }
    EXPECT_FALSE(glIsRenderbufferEXT(id));
}

} // namespace
