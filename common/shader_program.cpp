/*
 * Turns a vertex and a fragment source into one linked program object, or into 0 and a text of
 * reasons. BuildShaderProgram compiles both through CompileShader, then links; each failure path
 * reads InfoLog before deleting the object, because the log goes with it. GLEW must be initialised
 * in a current context first, and the entry points may be null unless ShaderProgramsAvailable
 * holds.
 */
#include "common/shader_program.h"

#include <cstdio>

namespace {

// The object's info log (the compiler's or linker's messages), with what
// as its heading; empty when GL has none.
std::string InfoLog(GLhandleARB object, const char* what)
{
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    std::string text;
    // GL's length counts the terminating null, so 1 means an empty log.
    if (length > 1) {
        std::string buffer(size_t(length), '\0');
        GLsizei written = 0;
        glGetInfoLogARB(object, length, &written, &buffer[0]);
        // written leaves out the null: a length of 20 normally gives 19 characters.
        buffer.resize(size_t(written > 0 && written < length ? written : 0));
        text = buffer;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return std::string(what) + (text.empty() ? " failed, and GL gave no log" : ":\n" + text);
}

GLhandleARB CompileShader(GLenum type, const char* source, std::string* log)
{
    GLhandleARB shader = glCreateShaderObjectARB(type);
    glShaderSourceARB(shader, 1, &source, nullptr);
    glCompileShaderARB(shader);
    GLint compiled = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (!compiled) {
        if (log) {
            // Appended, so the vertex shader's messages survive when the fragment shader fails
            // too.
            if (!log->empty())
                *log += "\n";
            *log += InfoLog(shader, type == GL_VERTEX_SHADER_ARB ? "vertex shader compile" : "fragment shader compile");
        }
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

GLhandleARB BuildShaderProgram(const char* vertexSource, const std::string& fragmentSource, std::string* log)
{
    if (log)
        log->clear();
    GLhandleARB vertex = CompileShader(GL_VERTEX_SHADER_ARB, vertexSource, log);
    GLhandleARB fragment = CompileShader(GL_FRAGMENT_SHADER_ARB, fragmentSource.c_str(), log);
    // Tested only after both compiles, so one call reports the errors of both sources.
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
        if (log)
            *log = InfoLog(program, "link");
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
    // "%.9g" prints 2.0f as "2", an int in GLSL, so it becomes "2.0"; "0.5" and "1e+10" already
    // read as floats.
    if (literal.find_first_of(".e") == std::string::npos)
        literal += ".0";
    return literal;
}
