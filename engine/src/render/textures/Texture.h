// Texture objects: what the render device makes of texture images, and the
// GS packets they produce when the texture page cache makes them resident.
//
// Every texture carries a handle word: bits 0-14 its VRAM page while
// resident (set by the texture page cache), bit 15 a format flag (PSMCT24),
// bits 16-23 the VRAM pages it needs, bits 24-29 its slot in the cache and
// bits 30-31 its residency class. Models, instances and the render queue
// name a texture by the address of this word.
//
// Packets are written into memory the caller takes from the frame:
// UploadQwords says how much an upload needs, WriteUpload writes it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderQueue.h"

namespace vrk {

// Handle word fields.
inline constexpr uint32_t kHandlePageMask = 0x7FFF;
inline constexpr uint32_t kHandleFormatFlag = 1u << 15;
inline constexpr uint32_t kHandlePagesShift = 16;
inline constexpr uint32_t HandlePages(uint32_t handle) { return (handle >> kHandlePagesShift) & 0xFF; }

// State bits that EmitRegisters reads.
inline constexpr uint32_t kStateVu1Textures = 0x1000;  // the VU1 program sets TEX0/TEX1 itself
inline constexpr uint32_t kStateNoTextureAlpha = 0x2000;  // TCC cleared: colour only

// A texture is a render object (released through the device's deferred
// list) and a state object of the render queue, whose handle word is the one
// above.
class Texture : public RenderDeviceObject, public RenderState {
 public:
  static constexpr MemCategory kCategory = kMemTexture;
  // A+D register writes EmitRegisters produces (TEX0, TEX1, MIPTBP1, MIPTBP2).
  static constexpr int kRegisterCount = 4;

  ~Texture() override = default;
  uint32_t MemorySize() const override = 0;
  virtual uint32_t GetWidth() const = 0;
  virtual uint32_t GetHeight() const = 0;
  // 5 CT32, 3 CT24, 1 CT16, 9 T8/CT32 CLUT, 7 T8/CT16, 6 T4/CT32, 8 T4/CT16,
  // 11 a mip-building texture, 0 others.
  virtual int GetFormatCode() const = 0;
  uint32_t* GetHandle() { return &handle; }
  const uint32_t* GetHandle() const { return &handle; }
  // Level-of-detail parameters: L (0-3) and K (levels, 1/16 steps).
  virtual void SetLod(int l, float k) = 0;
  virtual void GetLod(float& k, int& l) const = 0;

  // The upload of what a draw at lodDepth needs: its size in quadwords, and
  // the packet itself (a GIF chain part for DMA channel 2); returns the end.
  virtual uint32_t UploadQwords(float lodDepth) const = 0;
  virtual uint8_t* WriteUpload(uint8_t* out, float lodDepth) = 0;
  // The four A+D register writes that select the texture, into regs (four
  // quadwords: value, register).
  virtual void WriteRegisters(uint8_t* regs, uint32_t stateBits) = 0;

  // The render queue's side: the registers, and the packets a texture links
  // into the frame chain behind them; the upload into the frame's open GIF
  // chain.
  uint32_t GetRegisterCount() override { return kRegisterCount; }
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t state,
                         uint32_t count) override;
  void Upload(RenderFrame& frame, float depth) override;

  uint32_t VramPage() const { return handle & kHandlePageMask; }

  static void* operator new(size_t size, const MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const MemCategory&) noexcept;

 protected:
  // Packets of the texture's own that follow its registers in the frame
  // chain: linked at the patch slot, giving the new one.
  virtual uint32_t LinkPackets(uint32_t patchSlot, RenderFrame& frame, uint32_t state) {
    (void)frame;
    (void)state;
    return patchSlot;
  }
};

// A texture uploaded level by level from its image (images without the
// mip-building flag).
class DirectTexture : public Texture {
 public:
  // Takes ownership of a checked image of `size` bytes and relocates it.
  DirectTexture(uint8_t* image, uint32_t size);
  ~DirectTexture() override;

  uint32_t MemorySize() const override { return size_ + 4; }
  uint32_t GetWidth() const override;
  uint32_t GetHeight() const override;
  int GetFormatCode() const override;
  void SetLod(int l, float k) override;
  void GetLod(float& k, int& l) const override;
  uint32_t UploadQwords(float lodDepth) const override;
  uint8_t* WriteUpload(uint8_t* out, float lodDepth) override;
  void WriteRegisters(uint8_t* regs, uint32_t stateBits) override;

  // The first level a draw at lodDepth uploads: the level the GS selects
  // there, or 0 with partial uploads off or no distance.
  uint32_t FirstLevel(float lodDepth) const;
  // The two quadwords that hand TEX0 and TEX1 to a VU1 program (a next tag
  // with its UNPACK, then the data); the tag's ADDR field is at out + 4.
  void WriteVu1Registers(uint8_t* out) const;
  const uint8_t* Image() const { return image_; }

 protected:
  // With state bit 0x1000, TEX0 and TEX1 for the VU1 program.
  uint32_t LinkPackets(uint32_t patchSlot, RenderFrame& frame, uint32_t state) override;

 private:
  uint32_t LevelBlock(uint32_t index) const;

  uint8_t* image_;
  uint32_t size_;
};

// A texture composed on the GS from a 4-bit and an 8-bit picture, then
// reduced there into its mip levels.
class MipBuildTexture : public Texture {
 public:
  // Extra VRAM pages the build uses above the image's own.
  static constexpr uint32_t kExtraPages = 4;
  // Takes ownership of a checked image of `size` bytes.
  MipBuildTexture(uint8_t* image, uint32_t size);
  ~MipBuildTexture() override;

  uint32_t MemorySize() const override { return size_ + 4; }
  uint32_t GetWidth() const override;
  uint32_t GetHeight() const override;
  int GetFormatCode() const override { return 11; }
  void SetLod(int l, float k) override;
  void GetLod(float& k, int& l) const override;
  uint32_t UploadQwords(float lodDepth) const override;
  uint8_t* WriteUpload(uint8_t* out, float lodDepth) override;
  void WriteRegisters(uint8_t* regs, uint32_t stateBits) override;

  // The build packet that composes and reduces the levels once after an
  // upload: its size, and the packet (a DMA next tag with its DIRECT, for
  // the VIF1 chain) written at out. Nothing to build gives 0.
  uint32_t BuildQwords() const;
  uint8_t* WriteBuild(uint8_t* out);
  bool LevelsToBuild() const { return levelsToBuild_; }

 protected:
  // After an upload, the build packet.
  uint32_t LinkPackets(uint32_t patchSlot, RenderFrame& frame, uint32_t state) override;

 private:
  uint32_t Levels() const;
  uint32_t ClutBlock() const;
  uint32_t PictureABlock() const;
  uint32_t PictureBBlock() const;

  uint8_t* image_;
  uint32_t size_;
  bool levelsToBuild_ = true;
};

// A texture the GS draws into (shadow textures): selecting it redirects the
// drawing into its VRAM page, and the TEX0 of a waiting packet (the one that
// samples it later) gets the page when it is made resident. It uploads
// nothing.
class RenderTargetTexture : public Texture {
 public:
  // Format: a GS pixel format (PSMCT16 takes half the pages).
  RenderTargetTexture(uint32_t width, uint32_t height, uint32_t format);

  uint32_t MemorySize() const override { return 0; }
  uint32_t GetWidth() const override { return width_; }
  uint32_t GetHeight() const override { return height_; }
  int GetFormatCode() const override { return 0; }
  void SetLod(int, float) override {}
  void GetLod(float&, int&) const override {}
  uint32_t UploadQwords(float) const override { return 0; }
  uint8_t* WriteUpload(uint8_t* out, float) override { return out; }
  // FRAME_1 (its page, width and format), ZBUF_1 without Z writes,
  // SCISSOR_1 over it and XYOFFSET_1 centring it.
  void WriteRegisters(uint8_t* regs, uint32_t stateBits) override;

  // The TEX0 template that samples it (TBP0 still 0).
  uint64_t Tex0() const { return tex0_; }
  // The place of a TEX0 value in a packet that waits for the page; it is
  // written at the next EmitRegisters.
  void SetWaitingTex0(uint8_t* slot) { waitingTex0_ = slot; }

 protected:
  uint32_t LinkPackets(uint32_t patchSlot, RenderFrame& frame, uint32_t state) override;

 private:
  uint32_t width_, height_, format_;
  uint64_t tex0_;
  uint8_t* waitingTex0_ = nullptr;
};

// Switches of the uploads: partial uploads (only the levels a draw's
// distance selects; on by default) and the LOD bias they assume (0).
void SetPartialTextureUpload(bool on);
void SetTextureLodBias(int32_t bias);

// The generic upload packet of a single image: seven quadwords (cnt tag,
// GIF tag, BITBLTBUF, TRXREG, TRXDIR, IMAGE tag, ref tag to the pixels at
// the 32-bit address `pixels`). Returns the address after the pixels.
uint32_t WriteGenericUpload(uint8_t* out, uint32_t dbp, uint32_t width, uint32_t height, uint32_t psm,
                            uint32_t pixels);
inline constexpr uint32_t kGenericUploadQwords = 7;

// A texture for an image of `size` bytes allocated with AllocTextureImage:
// a mip-building texture when the image's flag bit 0 is set, else a direct
// one. Takes ownership; a bad image is reported, freed and gives null.
Texture* CreateTexture(uint8_t* image, uint32_t size, const char* name);
// Image memory (EE main memory, 16-byte aligned) and its release.
uint8_t* AllocTextureImage(uint32_t size);
void FreeTextureImage(uint8_t* image);

// The image of the default texture: 8 x 8 PSMCT16 white pixels with alpha,
// one level, one page. Allocated with AllocTextureImage; *size gets its size.
uint8_t* BuildDefaultTextureImage(uint32_t* size);

}  // namespace vrk
