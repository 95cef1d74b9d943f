#include "scenes/scenes.h"

#include "scenes/scene_common.h"

CScene07::CScene07() : CModelFlashScene("scene07/scene_07.3ds") {}

void CScene07::Overlay(float time)
{
    // The same flash drawn through the far plane of the layers, with texture
    // coordinates that the disabled texturing ignores.
    AdvanceTracks(time);
    FlashOverlay(flashTrack.current.color, kScreenFarLayers, true);
}
