/*
 * A scene that only hands its model's path to the shared base.
 */
#include "scenes/scenes.h"

CScene06::CScene06() : CModelFlashScene("scene06/scene_06.3ds") {}
