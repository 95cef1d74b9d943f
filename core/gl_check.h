#pragma once

// GL's error flags, read after each named stage of the engine's drawing
// (the glow capture, a scene's render, the composite, the overlay, the
// readback). A build configured with VORLIX_GL_CHECKS checks every stage:
// one that leaves an error writes one line naming the stage and the error
// to the log and the standard error stream. In other builds CHECK_GL_STEP compiles to nothing
// and GL's flags are left alone.

// Reads every error GL has flagged since they were last read; when there is
// one, logs and says "GL error in STEP: GL_INVALID_ENUM" (several errors
// named in the one line). Whether there was one.
bool ReportGlErrors(const char* step);

// ReportGlErrors for the stage whose name the format makes.
void CheckGlStep(const char* format, ...) __attribute__((format(printf, 1, 2)));

// After a call GL is meant to reject: reads GL's flags, drops the one
// `expected` error that the rejection raised and reports any other as
// ReportGlErrors does. Whether the expected error was there.
bool DropExpectedGlError(unsigned expected, const char* step);

// The name GL's documentation gives an error code, or "GL error 0x...".
const char* GlErrorName(unsigned code);

#ifdef VORLIX_CHECK_GL
constexpr bool kGlStepsChecked = true;
#define CHECK_GL_STEP(...) CheckGlStep(__VA_ARGS__)
#define DROP_EXPECTED_GL_ERROR(code, step) DropExpectedGlError(code, step)
#else
constexpr bool kGlStepsChecked = false;
#define CHECK_GL_STEP(...) ((void)0)
#define DROP_EXPECTED_GL_ERROR(code, step) ((void)0)
#endif
