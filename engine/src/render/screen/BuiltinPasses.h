// The render device's built-in screen passes. Their settings are fields of
// the full-screen effect state block that ApplyRenderSettings hands over
// with a weight; offsets below are relative to the sub-block each pass gets.
#pragma once
#include <cstdint>

#include "render/screen/ScreenPass.h"

// Offsets in the full-screen effect state block.
namespace fsfx {
inline constexpr uint32_t kBlockBytes = 7296;
inline constexpr uint32_t kBloom = 4880, kBloomEnable = 7193;
inline constexpr uint32_t kNoise = 7196;
inline constexpr uint32_t kGlow = 7216;
inline constexpr uint32_t kGradeEnable = 4878;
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

// A full-resolution colour matrix over the picture, and a blurred copy
// through a second matrix blended over it with a strength that may depend
// on depth.
class ColourGradePass : public ScreenPass {
 public:
  static constexpr uint32_t kTables = 19;
  ColourGradePass();

  void Configure(const uint8_t* block, float weight) override;
  uint32_t GetRegisterCount() override { return 6; }
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t state,
                         uint32_t count) override;
  void Upload(RenderFrame& frame, float depth) override;

  const uint8_t* Table(uint32_t i) const { return tables_ + 256 * i; }
  float Blur() const { return blur_; }
  float Strength() const { return strength_; }
  const uint8_t* Colour() const { return colour_; }
  bool FullMatrixUsed() const { return fullUsed_; }
  bool DepthTableUsed() const { return depthUsed_; }

 protected:
  void ResetSettings() override;
  bool Complete() override;

 private:
  void FullResolutionMatrix(RenderFrame& frame);
  void LevelChain(RenderFrame& frame);
  void DepthLookup(RenderFrame& frame);

  alignas(16) uint8_t tables_[kTables * 256] = {};
  uint32_t fullSum_ = 0, copySum_ = 0, depthSum_ = 0;
  bool fullUsed_ = false, copyUsed_ = false, depthUsed_ = false;
  float blur_ = 0.0f, strength_ = 0.0f;
  uint8_t colour_[4] = {};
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

// Meshes a pass draws again: new entries from the front, spare entries
// for packets of another key from the back. A full list drops the mesh.
class PassMeshList {
 public:
  explicit PassMeshList(uint32_t capacity) : capacity_(capacity), spareTop_(capacity) {}
  void Reset() {
    count_ = 0;
    spareTop_ = capacity_;
  }
  // Files a packet (key with colour and Z writes masked); merges it into the
  // entry of the same state object among entries [first, count).
  void Add(uint32_t first, uint32_t start, uint32_t tailSlot, RenderState* state, uint64_t key);
  uint32_t Count() const { return count_; }
  uint32_t Spares() const { return capacity_ - spareTop_; }
  RenderQueueEntry* Entries() { return entries_; }
  const RenderQueueEntry& Entry(uint32_t i) const { return entries_[i]; }

 private:
  static constexpr uint32_t kMaxCapacity = 100;
  RenderQueueEntry entries_[kMaxCapacity];
  uint32_t capacity_;
  uint32_t count_ = 0;
  uint32_t spareTop_;
};

// Meshes marked for glow are drawn again writing only their alpha; the
// picture weighted by that alpha is blurred and added back.
class GlowPass : public ScreenPass {
 public:
  static constexpr uint32_t kMaxGroups = 5, kMaxEntries = 100;
  struct Group {
    uint32_t viewBlock = 0;  // address of the pass's 17-quadword view constant block
    uint32_t first = 0, end = 0;
  };
  GlowPass();

  // Opens the pass's group of meshes (viewBlock: its view constants).
  void BeginPass(uint32_t viewBlock);
  void Configure(const uint8_t* block, float weight) override;
  void Flush(RenderFrame& frame) override;
  void AddMesh(uint32_t start, uint32_t tailSlot, RenderState* state, uint64_t key);
  // At every frame's start: no groups, no entries.
  void ResetFrame();
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t state,
                         uint32_t count) override;

  uint32_t GroupCount() const { return groupCount_; }
  const Group& GetGroup(uint32_t i) const { return groups_[i]; }
  const PassMeshList& Meshes() const { return meshes_; }
  float Blur() const { return blur_; }
  float Intensity() const { return intensity_; }

 protected:
  void ResetSettings() override;
  bool Complete() override;

 private:
  PassMeshList meshes_{kMaxEntries};
  Group groups_[kMaxGroups];
  uint32_t groupCount_ = 0;
  bool groupOpen_ = false;
  float blur_ = 0.0f, intensity_ = 0.0f;
};

// A wobbling distortion of the picture inside the marked meshes.
class HazePass : public ScreenPass {
 public:
  static constexpr uint32_t kMaxEntries = 50;
  HazePass();

  void BeginPass() override;
  void Configure(const uint8_t* block, float weight) override;
  void AddMesh(uint32_t start, uint32_t tailSlot, RenderState* state, uint64_t key);
  // Advances the wobble's phase by the frame time.
  void Advance(float dt);
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t state,
                         uint32_t count) override;

  const PassMeshList& Meshes() const { return meshes_; }
  float Phase() const { return phase_; }
  float Amplitude() const { return amplitude_; }
  const uint8_t* Colour() const { return colour_; }

 protected:
  void ResetSettings() override;
  bool Complete() override;

 private:
  PassMeshList meshes_{kMaxEntries};
  float blur_ = 0.0f, amplitude_ = 0.0f, rate_ = 0.0f, rateInUse_ = 0.0f, phase_ = 0.0f;
  uint8_t colour_[4] = {};
};

// The passes the device owns.
struct ScreenPasses {
  NoisePass noise;
  ColourGradePass grade;
  GlowPass glow;
  BloomPass bloom;
  FeedbackPass feedback;
  HazePass haze;

  // At SetView (viewBlock: the pass's view constants).
  void BeginPass(uint32_t viewBlock);
  // At FlushDrawLists: files the used passes in their order.
  void Flush(RenderFrame& frame);
  // At BeginFrame.
  void BeginFrame(float dt);
  // Configures the main passes from an effect state block.
  void ApplyRenderSettings(const uint8_t* block, float weight);
  // Configures the haze from the block's pre-pass part.
  void ApplyOverlaySettings(const uint8_t* overlay, float weight);
};
