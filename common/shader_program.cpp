#include "common/shader_program.h"

#include <cstdio>

namespace {

GLhandleARB CompileShader(GLenum type, const char* source)
{
    GLhandleARB shader = glCreateShaderObjectARB(type);
    glShaderSourceARB(shader, 1, &source, nullptr);
    glCompileShaderARB(shader);
    GLint compiled = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (!compiled) {
        glDeleteObjectARB(shader);
        return 0;
    }
    return shader;
}

} // namespace

bool ShaderProgramsAvailable()
{
    return GLEW_ARB_shader_objects && GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader &&
           GLEW_ARB_shading_language_100;
}

GLhandleARB BuildShaderProgram(const char* vertexSource, const std::string& fragmentSource)
{
    GLhandleARB vertex = CompileShader(GL_VERTEX_SHADER_ARB, vertexSource);
    GLhandleARB fragment = CompileShader(GL_FRAGMENT_SHADER_ARB, fragmentSource.c_str());
    if (!vertex || !fragment) {
        if (vertex)
            glDeleteObjectARB(vertex);
        if (fragment)
            glDeleteObjectARB(fragment);
        return 0;
    }
    GLhandleARB program = glCreateProgramObjectARB();
    glAttachObjectARB(program, vertex);
    glAttachObjectARB(program, fragment);
    glLinkProgramARB(program);
    // The program keeps what it needs; the shaders go once it is detached.
    glDeleteObjectARB(vertex);
    glDeleteObjectARB(fragment);
    GLint linked = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    if (!linked) {
        glDeleteObjectARB(program);
        return 0;
    }
    return program;
}

std::string GlslFloat(float value)
{
    char text[32];
    snprintf(text, sizeof text, "%.9g", double(value));
    std::string literal = text;
    if (literal.find_first_of(".e") == std::string::npos)
        literal += ".0";
    return literal;
}
