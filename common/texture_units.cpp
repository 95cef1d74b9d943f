/*
 * Switches 2D texturing off per unit; bound textures stay bound.
 */
#include "common/texture_units.h"

#include <GL/glew.h>

void DisableTextureUnits()
{
    for (int unit = 0; unit < 32; ++unit) {
        glActiveTextureARB(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
}
