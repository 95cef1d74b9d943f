// A GLSL program that does not build gives back the compiler's or the
// linker's messages, under a heading that says which, and leaves nothing.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "common/shader_program.h"
#include "support/test_support.h"

namespace {

const char* const kVertex = "#version 110\n"
                            "void main() { gl_Position = gl_Vertex; }\n";

TEST(ShaderLog, WhatFailedAndWhyComeBack)
{
    ASSERT_TRUE(OpenTestContext(64, 64));
    ASSERT_TRUE(ShaderProgramsAvailable());
    const struct {
        const char* what;
        const char* vertex;
        const char* fragment;
        const char* heading; // "" when the program builds
        const char* named;   // a word of the GL's own message about it
    } cases[] = {
        {"builds", kVertex, "#version 110\nvoid main() { gl_FragColor = vec4(1.0); }\n", "", ""},
        {"fragment does not compile", kVertex,
         "#version 110\nvoid main() { gl_FragColor = undeclaredColour; }\n", "fragment shader compile:\n",
         "undeclaredColour"},
        {"vertex does not compile", "#version 110\nvoid main() { gl_Position = 1.0 +; }\n",
         "#version 110\nvoid main() { gl_FragColor = vec4(1.0); }\n", "vertex shader compile:\n", "error"},
        // The fragment reads a varying the vertex shader never writes.
        {"does not link", kVertex,
         "#version 110\nvarying vec2 neverWritten;\nvoid main() { gl_FragColor = vec4(neverWritten, 0.0, 1.0); }\n",
         "link:\n", "neverWritten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string log = "left from before";
        GLhandleARB program = BuildShaderProgram(c.vertex, c.fragment, &log);
        if (!*c.heading) {
            EXPECT_NE(program, GLhandleARB(0));
            EXPECT_EQ(log, "");
            continue;
        }
        EXPECT_EQ(program, GLhandleARB(0));
        EXPECT_EQ(log.rfind(c.heading, 0), 0u) << log;
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
