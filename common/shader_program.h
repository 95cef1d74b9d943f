#pragma once

#include <GL/glew.h>

#include <string>

// GLSL 1.10 programs through the ARB shader-object entry points, the oldest
// form of fragment programs; the fast drawing paths use them where the GL
// has them.

// Whether the GL offers vertex and fragment shaders and the shading language.
bool ShaderProgramsAvailable();

// Compiles and links the two sources; 0 when either fails to compile or the
// program fails to link (nothing is left behind then), and log (when given)
// gets the compiler's or the linker's messages, each under a heading that
// says which ("fragment shader compile:"). The caller names the program
// where it reports them.
GLhandleARB BuildShaderProgram(const char* vertexSource, const std::string& fragmentSource, std::string* log);

// value as a GLSL float literal that reads back as the same float.
std::string GlslFloat(float value);
