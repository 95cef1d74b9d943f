#include "scenes/scenes.h"

CScene06::CScene06() : CModelFlashScene("./data/scene06/scene_06.3ds") {}
