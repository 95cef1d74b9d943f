/*
 * Loads the GL extensions through GLEW, sets the state that drawing starts from, and measures Ogg
 * Vorbis music. StartGl has to succeed before SetGlobalGlState, which calls an entry point that
 * GLEW loads. MusicLength stands apart and touches no GL.
 */
#include "shell/startup.h"

#include <GL/glew.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>

#include "core/log.h"
#include "core/window.h"
#include "platform/platform.h"


bool StartGl(ExtensionReport report, LoadFailure* failure)
{
    PlatformClearFailure();
    GLenum result = WindowStartGlew();
    if (result != GLEW_OK) {
        const char* reason = reinterpret_cast<const char*>(glewGetErrorString(result));
        PlatformRecordFailure(reason);
        *failure = LoadFailure::Because("Error: %s\n", reason);
        return false;
    }
    // Multitexture is tested first, so a machine missing both hears of one.
    const char* missing = nullptr;
    if (!GLEW_ARB_multitexture)
        missing = "GL_ARB_multitexture is not present\n";
    else if (!GLEW_EXT_framebuffer_object)
        missing = "EXT_framebuffer_object is not present\n";
    if (!missing)
        return true;
    if (report == ExtensionReport::MessageBox)
        PlatformMessageBox(missing, "ERROR!");
    else
        fprintf(stderr, "vorlix: %s", missing);
    return false;
}

void SetGlobalGlState()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glShadeModel(GL_SMOOTH);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glDepthRange(0.0, 2000.0); // GL clamps to the full range [0, 1]
}

static bool OpenMusic(const char* path, OggVorbis_File* file)
{
    return ov_fopen(path, file) == 0;
}

bool MusicLength(const char* path, double* seconds, int* rate)
{
    OggVorbis_File file;
    if (!OpenMusic(path, &file))
        return false;
    double total = ov_time_total(&file, -1);
    vorbis_info* info = ov_info(&file, -1);
    // Written before the length is judged, so rate may change even when the call returns false; 0
    // stands for no stream information.
    if (rate)
        *rate = info ? int(info->rate) : 0;
    // Closes the file on both outcomes below. It has to follow the last use of info, which points
    // into the decoder's own data.
    ov_clear(&file);
    if (total < 0.0)
        return false;
    *seconds = total;
    return true;
}
