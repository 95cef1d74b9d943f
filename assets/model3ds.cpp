#include "assets/model3ds.h"

// Placeholder until the 3DS loader lands.
RyModel3DS::RyModel3DS() {}
RyModel3DS::~RyModel3DS() {}
void RyModel3DS::Load(const char*) {}
void RyModel3DS::SelectCamera(int) {}
void RyModel3DS::Render(float) {}
