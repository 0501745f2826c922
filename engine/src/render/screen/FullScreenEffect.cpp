#include "render/screen/FullScreenEffect.h"

#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/Scratchpad.h"
#include "foundation/String.h"
#include "platform/StreamManager.h"
#include "render/device/RenderDevice.h"

namespace vrk {

namespace {

constexpr uint32_t kTableBytes = 256;
constexpr uint32_t kMaxGroup = 127;

void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutFloat(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

void Identity(uint8_t* table) {
  for (uint32_t i = 0; i < kTableBytes; ++i) table[i] = static_cast<uint8_t>(i);
}

uint8_t* AllocData(uint32_t size) {
  Alloc::EnsureInit();
  return static_cast<uint8_t*>(Alloc::s_defAllocator->Alloc(size ? size : 1, kMemEffect));
}

void FreeData(uint8_t* data) {
  if (data) Alloc::s_defAllocator->Free(data);
}

// The greedy group writer of Compress: literal groups and runs of equal
// differences, each at most kMaxGroup long.
class GroupWriter {
 public:
  explicit GroupWriter(uint8_t* out) : out_(out) {}

  void Add(uint8_t d) {
    if (count_ == 0) return StartLiteral(d);
    if (count_ == kMaxGroup) {
      Close();
      return StartLiteral(d);
    }
    if (run_) {
      if (d == out_[size_ - 1]) {
        ++count_;
        return;
      }
      Close();
      return StartLiteral(d);
    }
    if (d != out_[size_ - 1]) {
      out_[size_++] = d;
      ++count_;
      return;
    }
    // An equal pair: the last literal and this one become a run of 2.
    if (count_ > 1) {
      --size_;
      --count_;
      Close();
      header_ = size_++;
      out_[size_++] = d;
    }
    run_ = true;
    count_ = 2;
  }

  // Closes the open group; the written size.
  uint32_t Finish() {
    if (count_ > 0) Close();
    return size_;
  }

 private:
  void StartLiteral(uint8_t d) {
    header_ = size_++;
    out_[size_++] = d;
    run_ = false;
    count_ = 1;
  }
  void Close() {
    out_[header_] = static_cast<uint8_t>(run_ ? 0x80 + count_ : count_);
    count_ = 0;
  }

  uint8_t* out_;
  uint32_t size_ = 0;
  uint32_t header_ = 0;
  uint32_t count_ = 0;
  bool run_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// The state block

namespace fsfxblock {

void BuildNeutral(uint8_t* block) {
  std::memset(block, 0, kBytes);
  for (uint32_t t : {0u, 4u, 8u, 9u, 13u, 17u}) Identity(block + t * kTableBytes);
  std::memset(block + 18 * kTableBytes, 0xFF, kTableBytes);
  PutU32(block + 4872, 0x00FFFFFF);
  for (uint32_t t : {0u, 4u, 8u}) Identity(block + 4880 + t * kTableBytes);
  PutU32(block + 7212, 64);
  PutFloat(block + 7236, 1.0f);
  PutFloat(block + 7244, 1.0f);
  PutFloat(block + 7248, 1.0f);
  PutU32(block + 7260, 0x00FFFFFF);
  PutU32(block + 7280, 0x00FFFFFF);
}

bool IsActive(const uint8_t* block) {
  for (uint32_t offset : kEnableBytes)
    if (block[offset] != 0) return true;
  return false;
}

}  // namespace fsfxblock

// ---------------------------------------------------------------------------
// FullScreenEffect

FullScreenEffect::FullScreenEffect(const Symbol& name, uint8_t* data, uint32_t size)
    : data_(data), size_(size), name_(name) {}

FullScreenEffect::~FullScreenEffect() { FreeData(data_); }

// ---------------------------------------------------------------------------
// FullScreenEffectManager

FullScreenEffectManager* FullScreenEffectManager::s_instance = nullptr;

void* FullScreenEffectManager::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemVrkSys);
}

void FullScreenEffectManager::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

FullScreenEffectManager::FullScreenEffectManager() : ::ResourceType("fsfx") {
  fsfxblock::BuildNeutral(base_);
  // A unit orthographic view over the whole draw buffer that clears nothing.
  view_.farClip = 100.0f;
  view_.aspect = 1.0f;
  view_.orthoWidth = 1.0f;
  view_.orthoHeight = 1.0f;
  view_.clearKind = 0;
  view_.targetWidth = 0;
  view_.targetHeight = 0;
}

FullScreenEffectManager::~FullScreenEffectManager() {
  // Requests first: they hold references to cached effects.
  for (Active& entry : active_) entry = Active{};
  effects_.clear();
}

void FullScreenEffectManager::Create() {
  if (s_instance == nullptr) s_instance = new FullScreenEffectManager();
}

void FullScreenEffectManager::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

FullScreenEffect* FullScreenEffectManager::Cache(const Symbol& name, uint8_t* data, uint32_t size) {
  auto* effect = new (kMemEffect) FullScreenEffect(name, data, size);
  if (effect == nullptr) {
    FreeData(data);
    return nullptr;
  }
  effects_[name] = effect;
  return effect;
}

FullScreenEffect* FullScreenEffectManager::FindEffect(const Symbol& name) const {
  const auto it = effects_.find(name);
  return it == effects_.end() ? nullptr : it->second.Get();
}

void FullScreenEffectManager::RemoveEffect(const Symbol& name) { effects_.erase(name); }

FullScreenEffect* FullScreenEffectManager::ReadEffect(ResourceInput& input, const Symbol& name) {
  if (FullScreenEffect* cached = FindEffect(name)) return cached;
  if (input.GetLimitRemaining() < 4) {
    ReportError("fsfx %s: chunk cut short\n", name.GetText());
    return nullptr;
  }
  const uint32_t size = static_cast<uint32_t>(input.ReadI32());
  if (size == 0 || size > input.GetLimitRemaining()) {
    ReportError("fsfx %s: %u bytes of data do not fit the chunk\n", name.GetText(), size);
    return nullptr;
  }
  uint8_t* data = AllocData(size);
  if (data == nullptr) return nullptr;
  input.Read(data, size);
  // Checked once here, so drawing never meets a block that does not expand.
  ScratchpadUse work(fsfxblock::kBytes);
  if (work.Data() == nullptr) {
    FreeData(data);
    return nullptr;
  }
  if (!Decompress(static_cast<uint8_t*>(work.Data()), data, size)) {
    ReportError("fsfx %s: the data does not expand to one %u-byte block\n", name.GetText(), fsfxblock::kBytes);
    FreeData(data);
    return nullptr;
  }
  return Cache(name, data, size);
}

FullScreenEffect* FullScreenEffectManager::GetEffect(const Symbol& path) {
  FullScreenEffectManager* self = s_instance;
  if (self == nullptr) return nullptr;
  // Names are paths: a backslash is read as a slash.
  Symbol key = path;
  const char* text = path.GetText();
  if (std::strchr(text, '\\') != nullptr) {
    String copy;
    for (const char* p = text; *p != '\0'; ++p) copy.Append(*p == '\\' ? "/" : p, 1);
    key = Symbol(copy);
  }
  const StreamManager* streams = GetStreamManager();
  RefObject* found = streams ? streams->DemandLoad(key, self) : self->Find(key);
  if (found) return static_cast<FullScreenEffect*>(found);
  // No data of that name: a neutral effect leaves the picture unchanged.
  ScratchpadUse neutral(fsfxblock::kBytes);
  if (neutral.Data() == nullptr) return nullptr;
  fsfxblock::BuildNeutral(static_cast<uint8_t*>(neutral.Data()));
  uint32_t size = 0;
  uint8_t* data = Compress(static_cast<const uint8_t*>(neutral.Data()), &size);
  return data ? self->Cache(key, data, size) : nullptr;
}

void FullScreenEffectManager::AddActive(FullScreenEffect* effect, float weight) {
  FullScreenEffectManager* self = s_instance;
  if (self == nullptr || effect == nullptr || !(weight > 0.0f)) return;
  for (int32_t i = 0; i < self->activeCount_; ++i) {
    if (self->active_[i].effect.Get() == effect) {
      self->active_[i].weight += weight;
      return;
    }
  }
  if (self->activeCount_ >= kMaxActive) return;
  Active& entry = self->active_[self->activeCount_++];
  entry.effect = effect;
  entry.weight = weight;
}

void FullScreenEffectManager::ClearActive() {
  FullScreenEffectManager* self = s_instance;
  if (self == nullptr) return;
  for (int32_t i = 0; i < self->activeCount_; ++i) self->active_[i] = Active{};
  self->activeCount_ = 0;
}

float FullScreenEffectManager::GetActiveWeight(const FullScreenEffect* effect) const {
  for (int32_t i = 0; i < activeCount_; ++i) {
    if (active_[i].effect.Get() == effect) return active_[i].weight;
  }
  return 0.0f;
}

void FullScreenEffectManager::DrawPrePass(PS2RenderDevice* device) {
  if (device == nullptr) return;
  if (base_[fsfxblock::kPrePass] != 0) device->ApplyOverlaySettings(base_ + fsfxblock::kPrePass, 1.0f);
  if (activeCount_ == 0) return;
  ScratchpadUse work(fsfxblock::kBytes);
  auto* block = static_cast<uint8_t*>(work.Data());
  if (block == nullptr) return;
  for (int32_t i = 0; i < activeCount_; ++i) {
    const FullScreenEffect& effect = *active_[i].effect;
    if (Decompress(block, effect.GetData(), effect.GetDataSize()))
      device->ApplyOverlaySettings(block + fsfxblock::kPrePass, active_[i].weight);
  }
}

void FullScreenEffectManager::Draw(PS2RenderDevice* device) {
  if (device == nullptr) return;
  const bool baseActive = fsfxblock::IsActive(base_);
  if (!baseActive && activeCount_ == 0) return;
  device->SetView(view_);
  if (baseActive) device->ApplyRenderSettings(base_, 1.0f);
  {
    ScratchpadUse work(fsfxblock::kBytes);
    if (auto* block = static_cast<uint8_t*>(work.Data())) {
      for (int32_t i = 0; i < activeCount_; ++i) {
        const FullScreenEffect& effect = *active_[i].effect;
        if (Decompress(block, effect.GetData(), effect.GetDataSize()))
          device->ApplyRenderSettings(block, active_[i].weight);
      }
    }
  }
  device->FlushDrawLists();
}

uint8_t* FullScreenEffectManager::Compress(const uint8_t* block, uint32_t* outSize) {
  // Every group of n differences takes at most n + 1 bytes, so twice the
  // block always holds the result.
  ScratchpadUse work(2 * fsfxblock::kBytes);
  auto* out = static_cast<uint8_t*>(work.Data());
  if (out == nullptr) return nullptr;
  GroupWriter writer(out);
  uint8_t previous = 0;
  for (uint32_t i = 0; i < fsfxblock::kBytes; ++i) {
    writer.Add(static_cast<uint8_t>(block[i] - previous));
    previous = block[i];
  }
  const uint32_t size = writer.Finish();
  uint8_t* copy = AllocData(size);
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, out, size);
  if (outSize) *outSize = size;
  return copy;
}

bool FullScreenEffectManager::Decompress(uint8_t* dest, const uint8_t* data, uint32_t size) {
  uint32_t produced = 0, i = 0;
  uint8_t sum = 0;
  while (produced < fsfxblock::kBytes) {
    if (i >= size) return false;
    const uint8_t h = data[i++];
    const bool run = (h & 0x80) != 0;
    const uint32_t count = run ? h - 0x80u : h;
    if (count > fsfxblock::kBytes - produced) return false;
    if (run) {
      if (i >= size) return false;
      const uint8_t d = data[i++];
      for (uint32_t k = 0; k < count; ++k) dest[produced++] = sum = static_cast<uint8_t>(sum + d);
    } else {
      if (count > size - i) return false;
      for (uint32_t k = 0; k < count; ++k) dest[produced++] = sum = static_cast<uint8_t>(sum + data[i++]);
    }
  }
  return true;
}

}  // namespace vrk
