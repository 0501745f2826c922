// Texture images: the input is an image as a texture resource hands it to
// the render device. An image the device accepts is made resident, its
// upload packets run through DMA channel 2 into the GS (near and far, so
// partial uploads run too), its registers are written, and a mip-building
// texture's build packet runs through VIF1.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "tests/console/DmaTestUtil.h"
#include "console/core/Address.h"
#include "render/textures/Texture.h"
#include "support/EeRunner.h"

namespace {

// Writes the packets into EE memory, adds an END tag and runs them: on
// channel 2, or on channel 1 (VIF1) with the first tag, a next tag, linked
// to the END tag.
void RunPackets(uint32_t qwords, bool vif, uint8_t* (*write)(vrk::Texture&, uint8_t*), vrk::Texture& texture) {
  uint8_t* buffer = vrk::AllocTextureImage((qwords + 1) * 16);
  uint8_t* end = write(texture, buffer);
  const uint32_t endAddr = console::ToAddr(end);
  const uint64_t tag = console::dma::MakeTag(console::dma::kTagEnd, 0, 0);
  std::memset(end, 0, 16);
  std::memcpy(end, &tag, 8);
  if (vif) {
    std::memcpy(buffer + 4, &endAddr, 4);
    console::test::StartVif1Chain(console::ToAddr(buffer), 0x145);
  } else {
    console::test::StartGifChain(console::ToAddr(buffer));
  }
  vrk::FreeTextureImage(buffer);
}

float g_depth = 0.0f;

}  // namespace

VX_FUZZ_TARGET(texture_image) {
  const uint32_t n = static_cast<uint32_t>(size < fuzz::kMaxInput ? size : fuzz::kMaxInput);
  console::test::RunOnEe([&] {
    console::test::ResetVectorPath();
    uint8_t* image = vrk::AllocTextureImage(n);
    if (n > 0) std::memcpy(image, data, n);
    vrk::Texture* texture = vrk::CreateTexture(image, n, "fuzz");
    if (texture == nullptr) return;
    *texture->GetHandle() |= 300;
    for (float depth : {0.0f, 3.0f, 1e9f}) {
      g_depth = depth;
      RunPackets(texture->UploadQwords(depth), false,
                 [](vrk::Texture& t, uint8_t* out) { return t.WriteUpload(out, g_depth); }, *texture);
    }
    uint8_t regs[vrk::Texture::kRegisterCount * 16];
    texture->WriteRegisters(regs, vrk::kStateNoTextureAlpha);
    if (texture->GetFormatCode() == 11) {
      auto* mip = static_cast<vrk::MipBuildTexture*>(texture);
      if (mip->BuildQwords() > 0)
        RunPackets(mip->BuildQwords(), true,
                   [](vrk::Texture& t, uint8_t* out) { return static_cast<vrk::MipBuildTexture&>(t).WriteBuild(out); },
                   *texture);
    }
    float k;
    int l;
    texture->GetLod(k, l);
    texture->SetLod(l, k);
    delete texture;
  });
}
