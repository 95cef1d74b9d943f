// Forcing a composite path that the GL lacks: the pass falls back to the
// next slower path it has, and that path draws the glow. Each case runs in
// its own child process, since Mesa reads its extension override once per
// process; this process itself never opens GL.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "glow_sum.h"
#include "postfx/glow_pass.h"
#include "support/test_support.h"

namespace {

struct Request {
    GlowPath requested;
    GlowPath drawn;
};

struct Case {
    const char* override;
    std::vector<GlowPath> missing;
    std::vector<Request> requests;
};

void RunCase(void* context)
{
    const Case& c = *static_cast<const Case*>(context);
    setenv("MESA_EXTENSION_OVERRIDE", c.override, 1);
    if (!OpenTestContext(1920, 1080)) {
        ADD_FAILURE() << "no GL context";
        _exit(1);
    }
    const Rgba8 grey = UniformContent(1920, 1080, kFingerprintCapture);
    const Rgba8 smooth = SmoothContent(1920, 1080);
    for (const Request& r : c.requests) {
        SCOPED_TRACE(::testing::Message() << "--glow " << GlowPathName(r.requested));
        RyGlowPass glow;
        glow.SetPath(r.requested);
        glow.Create();
        for (GlowPath path : c.missing)
            EXPECT_FALSE(glow.PathAvailable(path)) << GlowPathName(path);
        EXPECT_EQ(glow.ActivePath(), r.drawn) << "drew " << GlowPathName(glow.ActivePath());

        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glow.Composite();
        glPopAttrib();
        // The path that draws is the one it claims, and it draws the glow.
        const Rgba8 mark = CompositeContent(glow, grey, 0, 0, 1920, 1080);
        EXPECT_EQ(int(mark.At(960, 540)[0]), FingerprintLevel(r.drawn));
        EXPECT_EQ(int(mark.At(3, 1070)[1]), FingerprintLevel(r.drawn));
        const Rgba8 drawn = CompositeContent(glow, smooth, 0, 0, 1920, 1080);
        const GlowDifference d = CompareGlow(drawn, ExactGlow(ReadTexture(glow.CaptureTexture()), 1920, 1080),
                                             PathTolerance(r.drawn));
        EXPECT_LE(d.ShareBeyond(), 1e-4) << d.worst;
        EXPECT_LE(std::fabs(d.largest), PathTolerance(r.drawn) + 0.18f * LargestStep(smooth)) << d.worst;
    }
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(GlowFallback, AForcedPathTheGlLacksFallsToTheNextSlowerOne)
{
    const GlowPath Auto = GlowPath::Auto, Reference = GlowPath::Reference, Combiner = GlowPath::Combiner,
                   Shader = GlowPath::Shader;
    const Case cases[] = {
        // No fragment programs: the shader falls to the combiner.
        {"-GL_ARB_fragment_shader", {Shader}, {{Auto, Combiner}, {Shader, Combiner}, {Combiner, Combiner}}},
        // Without ATI's MODULATE_ADD the combiner sums with NV's COMBINE4.
        {"-GL_ATI_texture_env_combine3", {}, {{Combiner, Combiner}}},
        // Neither: everything falls to the reference.
        {"-GL_ARB_fragment_shader -GL_ATI_texture_env_combine3 -GL_NV_texture_env_combine4",
         {Shader, Combiner},
         {{Auto, Reference}, {Shader, Reference}, {Combiner, Reference}, {Reference, Reference}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override);
        ChildResult result = RunInChild(".", RunCase, const_cast<Case*>(&c), 120.0);
        EXPECT_TRUE(result.exited) << "signal " << result.signal << (result.timedOut ? " (timed out)" : "");
        EXPECT_EQ(result.exitCode, 0) << "the child's failures are printed above";
    }
}

} // namespace
