#include "assets/check3ds.h"

#include <cstdio>

// Placeholder until the chunk walk lands: accepts everything.
bool Check3dsFile(const char*, char* reason, size_t reasonSize)
{
    if (reasonSize > 0)
        reason[0] = '\0';
    return true;
}

bool Check3dsBytes(const unsigned char*, size_t, char* reason, size_t reasonSize)
{
    if (reasonSize > 0)
        reason[0] = '\0';
    return true;
}
