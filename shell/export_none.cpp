#include "shell/export.h"

#include <cstdio>

// Builds without the video encoder (the Windows one) keep the option and
// say why it does nothing.
bool ExportBuilt()
{
    return false;
}

int RunExport(const Options&, double)
{
    fputs("vorlix: --export is not in this build\n", stderr);
    return 2;
}

int RunJoin(const Options&)
{
    fputs("vorlix: --join is not in this build\n", stderr);
    return 2;
}
