#pragma once

// Disables GL_TEXTURE_2D on texture units 0 to 31, selecting each in turn.
// Unit 31 is left active; where fewer units exist GL rejects the selection of
// the missing ones and the highest existing unit stays active.
void DisableTextureUnits();
