#include <GL/glew.h>
#include <gtest/gtest.h>

#include "postfx/glow_pass.h"
#include "support/test_support.h"

namespace {

// The show's pass is a static global: its destructor runs after the window
// and context are gone, and must end quietly then.
TEST(GlowAtExit, DestructionAfterTheContextIsClosedEndsQuietly)
{
    ASSERT_TRUE(OpenTestContext(1920, 1080));
    RyGlowPass* glow = new RyGlowPass();
    glow->Create();
    ASSERT_NE(glow->Framebuffer(), nullptr);
    glow->BeginCapture();
    glow->EndCapture();
    glow->Composite();
    glow->Composite();
    CloseTestContext();
    delete glow;
    SUCCEED();
}

} // namespace
