// The render device's built-in screen passes. Their settings are fields of
// the full-screen effect state block that ApplyRenderSettings hands over
// with a weight; offsets below are relative to the sub-block each pass gets.
#pragma once
#include <cstdint>

#include "render/ScreenPass.h"

// Offsets in the full-screen effect state block.
namespace fsfx {
inline constexpr uint32_t kBlockBytes = 7296;
inline constexpr uint32_t kBloom = 4880, kBloomEnable = 7193;
inline constexpr uint32_t kNoise = 7196;
inline constexpr uint32_t kFeedback = 7228;
inline constexpr uint32_t kOverlay = 7264, kOverlayBytes = 32;
}  // namespace fsfx

// Animated grain: 70 sprites of a noise texture read through a white CLUT
// whose alpha is the noise byte.
class NoisePass : public ScreenPass {
 public:
  static constexpr uint32_t kNoiseWords = 1024, kClutWords = 256;
  NoisePass();
  ~NoisePass() override;

  void Configure(const uint8_t* block, float weight) override;
  uint32_t GetRegisterCount() override { return 4; }
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t state,
                         uint32_t count) override;
  void Upload(RenderFrame& frame, float depth) override;

  const uint8_t* Colour() const { return colour_; }
  int32_t Opacity() const { return opacity_; }
  int32_t Window() const { return window_; }
  uint32_t ReadOffset() const { return readOffset_; }
  const uint32_t* NoiseBlock() const { return noise_; }

 protected:
  void ResetSettings() override;
  bool Complete() override;

 private:
  uint32_t* noise_ = nullptr;  // 1024 noise words, then 256 CLUT words
  uint32_t readOffset_ = 0;
  uint8_t colour_[4] = {};
  int32_t opacity_ = 0;
  int32_t window_ = 0;
};

// A blurred copy of the picture, optionally through a colour matrix, added
// to it.
class BloomPass : public ScreenPass {
 public:
  static constexpr uint32_t kTableBytes = 9 * 256;
  BloomPass();

  void Configure(const uint8_t* block, float weight) override;
  uint32_t GetRegisterCount() override { return 4; }
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t state,
                         uint32_t count) override;
  void Upload(RenderFrame& frame, float depth) override;

  float Blur() const { return blur_; }
  float Intensity() const { return intensity_; }
  bool TablesUsed() const { return tablesUsed_; }
  const uint8_t* Tables() const { return tables_; }

 protected:
  void ResetSettings() override;
  bool Complete() override;

 private:
  alignas(16) uint8_t tables_[kTableBytes] = {};
  uint32_t tableSum_ = 0;
  bool tablesUsed_ = false;
  float blur_ = 0.0f, intensity_ = 0.0f;
};

// The picture shown last, rotated and scaled about the centre, blurred and
// blended back over the new one.
class FeedbackPass : public ScreenPass {
 public:
  enum Value { kStrength, kRemaining, kBlur, kScaleX, kScaleY, kAngleA, kAngleB, kValues };
  FeedbackPass();

  void Configure(const uint8_t* block, float weight) override;
  uint32_t GetRegisterCount() override { return 4; }
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t state,
                         uint32_t count) override;

  float Get(Value v) const { return values_[v]; }
  const uint8_t* Colour() const { return colour_; }

 protected:
  void ResetSettings() override;
  bool Complete() override;

 private:
  float values_[kValues] = {};
  uint8_t colour_[4] = {};
};

// The passes the device owns, in the order FlushDrawLists files them.
struct ScreenPasses {
  NoisePass noise;
  BloomPass bloom;
  FeedbackPass feedback;

  void BeginPass();
  void Flush(RenderFrame& frame);
  // Configures the main passes from an effect state block.
  void ApplyRenderSettings(const uint8_t* block, float weight);
};
