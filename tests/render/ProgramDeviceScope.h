// The render device for one test with the mesh programs registered and
// the VU1 program cache in the frame chain, in the game's display mode.
#pragma once
#include <functional>

#include "console/dma/Dmac.h"
#include "console/dma/Vif1.h"
#include "console/gs/Gif.h"
#include "console/vu1/Vu1.h"
#include "render/device/RenderDevice.h"
#include "render/device/Vu1ProgramCache.h"
#include "render/models/Vu1RigidPrograms.h"
#include "render/models/Vu1SkinnedPrograms.h"
#include "RenderTestUtil.h"

namespace render_test {

struct ProgramDeviceScope {
  ProgramDeviceScope() {
    console::dma::ResetDmac();
    console::dma::WriteVif1(console::dma::Vif1Reg::FBRST, console::dma::kVifFbrstRst);
    console::vu1::PowerOn();
    for (int p = 1; p <= 3; ++p) console::gs::GifResetPath(p);
    InstallVU1ProgramCache();
    device = CreateRenderDevice(false, 0x4000);
    device->SelectDisplayMode(1);  // the game's mode: textures from page 352
  }
  ~ProgramDeviceScope() {
    DestroyRenderDevice();
    SetVu1ChainHooks(Vu1ChainHooks{});
  }
  // One frame with one pass of `record` in which `draw` runs; waits until
  // the frame's chain has run. Gives the chain's first tag.
  uint32_t Frame(vrk::ViewRecord record, const std::function<void(PS2RenderDevice&)>& draw) {
    EXPECT_EQ(device->BeginFrame(1.0f / 30), 1);
    device->SetView(record);
    draw(*device);
    device->FlushDrawLists();
    const uint32_t chain = device->BuildingFrame()->chainStart;
    EXPECT_EQ(device->EndFrame(), 1);
    vblanks.Wait(3);
    return chain;
  }
  PS2RenderDevice* device;
  VBlankCounter vblanks;
};

}  // namespace render_test
