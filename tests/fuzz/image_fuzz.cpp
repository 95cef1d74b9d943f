// libFuzzer harness for the image path: each input is written to a file and
// handed to DecodeCheckedImage, as a scene's image is, then converted and
// flipped as RyDevILTexture does before the upload. Built and run by
// scripts/fuzz-images.sh, not by the test suite.
#include <IL/il.h>
#include <IL/ilu.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "assets/texture.h"

// The texture loader's log line goes nowhere here.
void Log(const char*, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        ilInit();
        iluInit();
        return "/dev/shm/vorlix-image-fuzz-" + std::to_string(getpid());
    }();
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    unsigned bound = name;
    if (DecodeCheckedImage(path.c_str(), 16384, &bound).empty()) {
        ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE);
        iluFlipImage();
    }
    name = bound;
    ilDeleteImages(1, &name);
    return 0;
}
