// Full-screen effects: complete sets of screen post-processing settings (the
// effect state block the render device's screen passes read), each kept
// compressed. The manager is the "fsfx" resource type: it caches effects by
// name, and every frame applies a weighted list of the effects game code
// requested on top of its own base settings. The list is cleared at the
// start of each update (ClearActive), filled during the update (AddActive)
// and drawn by the draw pass (DrawPrePass before the first flush, Draw after
// the game's own drawing).
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"
#include "render/device/View.h"

class PS2RenderDevice;

namespace vrk {

// The effect state block: its size, enable bytes and pre-pass sub-block.
namespace fsfxblock {
inline constexpr uint32_t kBytes = 7296;
inline constexpr uint32_t kPrePass = 7264, kPrePassBytes = 32;
inline constexpr uint32_t kEnableBytes[] = {4878, 7193, 7196, 7216, 7228, 7264};
// Writes the neutral block (bytes the passes do not read are left at 0).
void BuildNeutral(uint8_t* block);
// True when any enable byte is set (the block needs the main pass).
bool IsActive(const uint8_t* block);
}  // namespace fsfxblock

// One effect: its compressed state block and its name.
class FullScreenEffect : public RefObject {
 public:
  // Takes data (compressed, size bytes, from the default allocator).
  FullScreenEffect(const Symbol& name, uint8_t* data, uint32_t size);
  ~FullScreenEffect() override;

  const Symbol& GetName() const { return name_; }
  const uint8_t* GetData() const { return data_; }
  uint32_t GetDataSize() const { return size_; }

 private:
  uint8_t* data_;
  uint32_t size_;
  Symbol name_;
};

class FullScreenEffectManager : public ::ResourceType {
 public:
  static constexpr int32_t kMaxActive = 16;

  struct Active {
    RefPtr<FullScreenEffect> effect;
    float weight = 0.0f;
  };

  static void Create();
  // Releases the frame's requests and the cached effects, then deletes it.
  static void Destroy();
  // The global manager, or null.
  static FullScreenEffectManager* Get() { return s_instance; }

  // An "fsfx" chunk body: a byte count, then the compressed block. The cached
  // effect of that name when there is one; null (reported) for a body that
  // is cut short or does not expand to exactly one block.
  RefObject* Read(ResourceInput& input, const Symbol& name) override { return ReadEffect(input, name); }
  RefObject* Find(const Symbol& name) override { return FindEffect(name); }
  FullScreenEffect* ReadEffect(ResourceInput& input, const Symbol& name);
  FullScreenEffect* FindEffect(const Symbol& name) const;
  // Erases the cache entry of that name.
  void RemoveEffect(const Symbol& name);

  // The effect for a path ('\' read as '/'): the loaded one, else a neutral
  // effect (category "Effect") cached under the name. Null only without a
  // manager or when memory runs out.
  static FullScreenEffect* GetEffect(const Symbol& path);
  // Requests effect for this frame with weight. A weight <= 0 (or NaN) is
  // ignored; a second request for the same effect adds to its weight; at
  // most kMaxActive effects per frame, later ones are dropped.
  static void AddActive(FullScreenEffect* effect, float weight);
  // Forgets the frame's requests.
  static void ClearActive();

  // The pre-pass: the base block's and each request's pre-pass settings.
  void DrawPrePass(PS2RenderDevice* device);
  // The main pass: nothing when the base block is inactive and nothing was
  // requested; else sets the manager's view, applies the base block (weight
  // 1) and each request with its weight, and flushes the device.
  void Draw(PS2RenderDevice* device);

  // A compressed copy of a block (from the default allocator, category
  // "Effect"); null when memory runs out.
  static uint8_t* Compress(const uint8_t* block, uint32_t* outSize);
  // Expands size bytes of compressed data into dest (one block). False when
  // the data ends early or its last group runs past the block.
  static bool Decompress(uint8_t* dest, const uint8_t* data, uint32_t size);

  uint8_t* BaseState() { return base_; }
  int32_t GetActiveCount() const { return activeCount_; }
  const Active& GetActive(int32_t i) const { return active_[i]; }
  // The weight requested this frame for effect (0 when none).
  float GetActiveWeight(const FullScreenEffect* effect) const;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  FullScreenEffectManager();
  ~FullScreenEffectManager() override;
  FullScreenEffect* Cache(const Symbol& name, uint8_t* data, uint32_t size);

  static FullScreenEffectManager* s_instance;

  alignas(16) uint8_t base_[fsfxblock::kBytes];
  ViewRecord view_;
  // Owning: an effect lives while it is cached or requested.
  Map<Symbol, RefPtr<FullScreenEffect>, SymbolIndexLess> effects_{kMemStlMap};
  Active active_[kMaxActive];
  int32_t activeCount_ = 0;
};

}  // namespace vrk
