// Buffer sprites switch the GS to the pass's screen copy and back to their
// own texture for every sprite; the texture they return to is the one the
// render queue selected for their packet, whose TEX0_1 / TEX1_1 the texture
// also unpacks to VU1 (its packets for states where the program sets the
// texture registers itself).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/gs/Gs.h"
#include "console/vu1/Vu1.h"
#include "render/device/RenderDevice.h"
#include "render/effects/Vu1SpritePrograms.h"
#include "support/EeRunner.h"
#include "ProgramDeviceScope.h"

namespace {

namespace gs = console::gs;

TEST(SpriteTextureTest, BufferSpritesEndWithTheTextureTheQueueSelected) {
  console::test::RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    vrk::ViewRecord view;
    view.fov = 1.0f;
    view.farClip = 100.0f;
    vrk::Matrix::SetAxesAndPosition(view.camera, vrk::Vector3(1, 0, 0), vrk::Vector3(0, 0, 1),
                                    vrk::Vector3(0, -1, 0), vrk::Vector3(0, 0, 0));
    std::vector<PS2RenderDevice::ImmediateSprite> sprites(2);
    for (auto& s : sprites) s = {0, 10, 0, 0.5f, 1.0f, 3.0f, 0.0f, 0.5f, 1, 1, 0, 0};
    sprites[1].x = 2;
    // No texture given: the device's default 8 x 8 PSMCT16 texture.
    scope.Frame(view, [&](PS2RenderDevice& d) { d.DrawBufferSprites(nullptr, sprites.data(), 2, 0); });

    const uint32_t* own = console::vu1::DataMemory() + 4 * vu1bufsprite::kOwnTexture;
    const uint64_t tex0 = own[0] | uint64_t{own[1]} << 32;
    const uint64_t tex1 = own[2] | uint64_t{own[3]} << 32;
    EXPECT_EQ((tex0 >> 20) & 0x3F, uint64_t{gs::PSMCT16}) << "the texture's TEX0_1 in x-y";
    EXPECT_EQ((tex0 >> 26) & 0xF, 3u);
    EXPECT_EQ(tex1, 0x221u) << "its TEX1_1 in z-w";
    EXPECT_EQ(gs::ReadReg(gs::TEX0_1), tex0) << "the last sprite put its own texture back";
    EXPECT_EQ(gs::ReadReg(gs::TEX1_1), tex1);
  });
}

}  // namespace
