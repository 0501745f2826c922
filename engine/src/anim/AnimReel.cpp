#include "anim/AnimReel.h"

#include <algorithm>
#include <cstring>

#include "anim/AnimManager.h"
#include "anim/AnimationInst.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "foundation/SymbolTable.h"

namespace vrk {

namespace {

void* AllocBytes(uint32_t bytes) {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(bytes ? bytes : 1, kMemAnimReel);
}
void FreeBytes(void* p) {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

// The symbol of a 32-bit index into the input's symbol list (empty when it
// lies outside).
Symbol SymbolAt(ResourceInput& input, int32_t index) {
  const SymbolTable* table = input.GetSymbolTable();
  if (table == nullptr || index < 0 || index >= table->GetCount()) return Symbol();
  return table->GetAt(index);
}

int32_t RateAsInt(float rate) {
  if (!(rate >= 1.0f)) return 0;
  return rate >= 65536.0f ? 65536 : static_cast<int32_t>(rate);
}

CellGroupReelFinder g_cellGroupReelFinder = nullptr;

}  // namespace

float ReelChannelEntry::Constant() const {
  float v;
  std::memcpy(&v, &word, 4);
  return v;
}

// ---- AnimReelData ----

AnimReelData::AnimReelData() = default;

AnimReelData::~AnimReelData() {
  if (ownsRaw) FreeRaw(raw.get());
}

uint8_t* AnimReelData::TakeRaw() {
  ownsRaw = 0;
  return raw.get();
}

void AnimReelData::FreeRaw(uint8_t* block) { FreeBytes(block); }

RefPtr<AnimReelData> AnimReelData::Read(ResourceInput& input, int32_t format) {
  if (format == -1) format = input.ReadI32();
  if (format < 4 || format > 7) return nullptr;
  RefPtr<AnimReelData> data(new (kCategory) AnimReelData);
  if (!data) return nullptr;
  data->format = format;
  if (!data->ReadBody(input)) return nullptr;
  return data;
}

bool AnimReelData::ReadEvents(ResourceInput& input) {
  const int32_t count = input.ReadI32();
  if (count < 0 || static_cast<uint32_t>(count) > input.GetLimitRemaining() / 8) {
    ReportError("ERROR: AnimReel data: event count %d does not fit the chunk\n", static_cast<int>(count));
    return false;
  }
  if (!events.Reserve(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    AnimReelEvent event;
    event.name = SymbolAt(input, input.ReadI32());
    event.time = input.ReadFloat();
    events.Add(event);
  }
  return true;
}

bool AnimReelData::ReadBody(ResourceInput& input) {
  if (format == 6) {
    flags = input.ReadI32();
    if (!ReadEvents(input)) return false;
    rate = input.ReadFloat();
    frameCount = input.ReadI32();
    bindingCount = input.ReadI32();
    const int32_t size = input.ReadI32();
    if (bindingCount < 0 || bindingCount > kMaxChannels) {
      ReportError("ERROR: AnimReel data: %d channels (at most 2048)\n", static_cast<int>(bindingCount));
      return false;
    }
    if (size < 0 || static_cast<uint32_t>(size) > input.GetLimitRemaining()) {
      ReportError("ERROR: AnimReel data: raw channel data of %d bytes does not fit the chunk\n",
                  static_cast<int>(size));
      return false;
    }
    rawSize = static_cast<uint32_t>(size);
    auto* block = static_cast<uint8_t*>(AllocBytes(rawSize));
    if (block == nullptr) return false;
    raw = block;
    ownsRaw = 1;
    input.Read(block, rawSize);
    if (static_cast<uint32_t>(bindingCount) > input.GetLimitRemaining() / 8) {
      ReportError("ERROR: AnimReel data: %d bindings do not fit the chunk\n", static_cast<int>(bindingCount));
      return false;
    }
    if (!bindings.Reserve(bindingCount)) return false;
    for (int32_t i = 0; i < bindingCount; ++i) {
      AnimReelBinding b;
      b.target = input.ReadU16();
      b.group = input.ReadU8();
      b.axis = input.ReadU8();
      b.type = static_cast<uint32_t>(input.ReadI32());
      bindings.Add(b);
    }
    return true;
  }
  // Formats 4, 5 and 7: channel records and bindings stop where the chunk
  // ends; the records are kept so that the data parses.
  const int32_t channelCount = input.ReadI32();
  for (int32_t i = 0; i < channelCount && input.GetLimitRemaining() > 0; ++i) {
    channels.Add(AnimChannel());
    channels.Data()[channels.GetCount() - 1].Read(input, 4);
  }
  const int32_t shortCount = input.ReadI32();
  for (int32_t i = 0; i < shortCount && input.GetLimitRemaining() > 0; ++i) {
    AnimReelBinding b;
    b.target = input.ReadU16();
    b.group = input.ReadU8();
    b.axis = input.ReadU8();
    bindings.Add(b);
  }
  rate = input.ReadFloat();
  frameCount = input.ReadI32();
  if (!ReadEvents(input)) return false;
  if (format >= 5) flags = input.ReadI32();
  if (format == 7 && (flags & 2) != 0) {
    extraInt = input.ReadI32();
    extraA = input.ReadFloat();
    extraB = input.ReadFloat();
  }
  return true;
}

// ---- AnimReel ----

AnimReel::AnimReel(AnimReelData* data, const Symbol& name, AnimManager* manager)
    : name_(name), rate_(data->rate) {
  frameCount_ = static_cast<uint16_t>(data->frameCount);
  events_ = data->events;
  if (data->raw && data->ownsRaw) {
    raw_ = data->TakeRaw();
    valid_ = BuildChannels(*data);
    if (!valid_) {
      // BuildChannels said why; whoever read the reel names it.
      FreeBytes(table_.get());
      table_ = nullptr;
      channelCount_ = 0;
    }
  }
  CountAnimated();
  if (valid_) Register(manager);
}

AnimReel::AnimReel(const Symbol& name, float rate, uint16_t frameCount, const Array<AnimReelEvent>& events)
    : name_(name), frameCount_(frameCount), rate_(rate), events_(events) {}

AnimReel::~AnimReel() {
  AnimManager* manager = AnimManager::Get();
  if (manager != nullptr) {
    if ((usage_ & kQueued) != 0) manager->CancelReelRelease(this);
    manager->RemoveAnimReel(this);
  }
  FreeFrameCache();
  AnimReelData::FreeRaw(raw_.get());
  FreeBytes(table_.get());
}

void AnimReel::Register(AnimManager* manager) {
  if (manager != nullptr) manager->AddAnimReel(this);
}

bool AnimReel::BuildChannels(AnimReelData& data) {
  const int32_t count = data.bindingCount;
  uint32_t objectBytes = 0;
  bool needsTiming = false;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t word = data.bindings.Data()[i].type;
    if (!IsKnownChannelWord(word)) {
      ReportError("ERROR: AnimReel data: channel %d has the unknown channel word %u\n", static_cast<int>(i), word);
      return false;
    }
    objectBytes += GetReelChannelWords(word) * 4;
    needsTiming = needsTiming || GetReelChannelWords(word) != 0;
  }
  if (needsTiming && (data.frameCount < 1 || data.frameCount > 0xFFFF || RateAsInt(data.rate) == 0)) {
    ReportError("ERROR: AnimReel data: %d frames at rate %g cannot be sampled\n", static_cast<int>(data.frameCount),
                static_cast<double>(data.rate));
    return false;
  }
  auto* block = static_cast<uint8_t*>(AllocBytes(static_cast<uint32_t>(count) * sizeof(ReelChannelEntry) + objectBytes));
  if (block == nullptr) return false;
  table_ = reinterpret_cast<ReelChannelEntry*>(block);
  channelCount_ = static_cast<uint16_t>(count);
  uint8_t* objects = block + count * sizeof(ReelChannelEntry);
  const uint8_t* cursor = raw_.get();
  const uint8_t* end = cursor + data.rawSize;
  const uint32_t rate = static_cast<uint32_t>(RateAsInt(rate_));
  for (int32_t i = 0; i < count; ++i) {
    const AnimReelBinding& b = data.bindings.Data()[i];
    ReelChannel* made = nullptr;
    const ReelChannelBuild built = CreateReelChannel(b.type, objects, cursor, end, frameCount_, rate, &made);
    if (built == ReelChannelBuild::kPastData) {
      ReportError("ERROR: AnimReel data: channel %d reaches past the raw channel data\n", static_cast<int>(i));
      return false;
    }
    if (built == ReelChannelBuild::kBadRuns) {
      ReportError("ERROR: AnimReel data: the segments of channel %d do not cover its %d frames\n",
                  static_cast<int>(i), static_cast<int>(data.frameCount));
      return false;
    }
    ReelChannelEntry& e = table_.get()[i];
    e.axis = b.axis;
    e.group = b.group;
    e.target = b.target;
    e.word = made != nullptr ? console::ToAddr(made) : b.type;
  }
  std::stable_sort(table_.get(), table_.get() + count,
                   [](const ReelChannelEntry& x, const ReelChannelEntry& y) { return x.Key() < y.Key(); });
  return true;
}

void AnimReel::SetTable(ReelChannelEntry* table, uint16_t count) {
  table_ = table;
  channelCount_ = count;
  CountAnimated();
}

void AnimReel::CountAnimated() {
  uint16_t n = 0;
  for (int32_t i = 0; i < channelCount_; ++i) n += GetEntry(i).IsConstant() ? 0 : 1;
  animatedCount_ = n;
}

int32_t AnimReel::FindChannel(uint16_t target, uint8_t group, uint8_t axis, int32_t* hint) const {
  if (channelCount_ == 0) return -1;
  const uint32_t key = ChannelKey(target, group, axis);
  if (hint != nullptr && *hint >= 0) {
    for (int32_t i = *hint; i < channelCount_; ++i) {
      const uint32_t k = GetEntry(i).Key();
      if (k == key) {
        *hint = i + 1;
        return i;
      }
      if (k > key) return -1;
    }
    return -1;
  }
  const ReelChannelEntry* first = table_.get();
  const ReelChannelEntry* last = first + channelCount_;
  const ReelChannelEntry* at =
      std::lower_bound(first, last, key, [](const ReelChannelEntry& e, uint32_t k) { return e.Key() < k; });
  if (at == last || at->Key() != key) return -1;
  const int32_t index = static_cast<int32_t>(at - first);
  if (hint != nullptr) *hint = index + 1;
  return index;
}

float AnimReel::Evaluate(int32_t index, const ChannelSamplePos* pos, float time) const {
  const ReelChannelEntry& e = GetEntry(index);
  if (e.IsConstant()) return e.Constant();
  void* state = nullptr;
  if (pos != nullptr && pos->states) state = console::FromAddr<void>(pos->states.get()[index]);
  return e.Channel()->Evaluate(state, pos, time, rate_);
}

float AnimReel::Sample(uint16_t target, uint8_t group, uint8_t axis, const ChannelSamplePos* pos, float time) const {
  const int32_t index = FindChannel(target, group, axis);
  return index < 0 ? kNoChannelValue : Evaluate(index, pos, time);
}

float AnimReel::SampleDelta(uint16_t target, uint8_t group, uint8_t axis, float t0, float t1,
                            const ChannelSamplePos* pos) const {
  return SampleDeltaAt(FindChannel(target, group, axis), t0, t1, pos);
}

float AnimReel::SampleDeltaAt(int32_t index, float t0, float t1, const ChannelSamplePos* pos) const {
  if (index < 0 || index >= channelCount_) return kNoChannelValue;
  if (GetEntry(index).IsConstant()) return 0.0f;
  const float a = Evaluate(index, pos, t0);
  return Evaluate(index, pos, t1) - a;
}

bool AnimReel::IsFlagOn(uint16_t target, float time, const ChannelSamplePos* pos) const {
  const int32_t index = FindChannel(target, 0, 8);
  return index >= 0 && Evaluate(index, pos, time) > 0.001f;
}

float AnimReel::LongestChannel() const {
  float longest = 0.0f;
  for (int32_t i = 0; i < channelCount_; ++i) {
    if (const ReelChannel* c = GetEntry(i).Channel()) longest = std::max(longest, c->GetDuration(this, rate_));
  }
  return std::max(longest, kMinDuration);
}

float AnimReel::GetDuration() const { return channelCount_ == 0 ? 0.0f : LongestChannel(); }

void AnimReel::GetUsageBits(uint32_t& bits, bool includeBones) const {
  bool allConstant = true;
  for (int32_t i = 0; i < channelCount_; ++i) {
    const ReelChannelEntry& e = GetEntry(i);
    const uint32_t kind = (e.target >> 12) & 7u;
    const uint32_t id = e.target & 31u;
    if (kind == 1 && id < 8) bits |= 1u << id;
    if (kind == 3 && id < 20) bits |= 1u << (id + 8);
    if (!includeBones) continue;
    if (kind == 2) bits |= 1u << 28;
    if (kind == 0 && e.group == 20) {
      bits |= 1u << 29;
      if (!e.IsConstant()) allConstant = false;
    }
    if (kind == 0 && e.axis == 8) bits |= 1u << 31;
  }
  if (includeBones && (bits & (1u << 29)) != 0 && allConstant) bits |= 1u << 30;
}

void AnimReel::BuildBoneMap(const Skeleton& skeleton, Array<uint32_t>& table, bool drive) const {
  const int32_t bones = skeleton.GetBoneCount();
  if (table.GetCount() != bones) {
    table.Clear();
    table.Resize(bones, 1u << 29);
  } else {
    for (int32_t i = 0; i < bones; ++i) table.Data()[i] = static_cast<uint32_t>(drive) << 29;
  }
  int32_t i = 0;
  while (i < channelCount_) {
    const uint16_t id = GetEntry(i).target;
    const int32_t first = i;
    uint32_t mask = 0;
    for (; i < channelCount_ && GetEntry(i).target == id; ++i) {
      const ReelChannelEntry& e = GetEntry(i);
      const uint32_t bit = static_cast<uint32_t>(e.axis) + 3u * e.group;
      if (e.group < 3 && bit < 13) mask |= 1u << bit;
    }
    if (((id >> 12) & 7u) != 0) continue;  // not a bone
    int32_t bone = -1;
    for (int32_t b = 0; b < bones; ++b) {
      if (skeleton.GetBoneAt(b)->ref.nodeId == id) {
        bone = b;
        break;
      }
    }
    if (bone < 0 || bone >= table.GetCount()) continue;
    uint32_t& entry = table.Data()[bone];
    entry = entry | static_cast<uint32_t>(first) | mask << 16 | static_cast<uint32_t>(mask != 0 ? 1 : drive) << 29;
  }
}

bool AnimReel::GatherChannelStates(Array<uint32_t>& sizes) const {
  sizes.Clear();
  if (cache_) return false;
  bool any = false;
  Array<uint32_t> found(kMemAnimReel);
  if (!found.Reserve(channelCount_)) return false;
  for (int32_t i = 0; i < channelCount_; ++i) {
    const ReelChannel* c = GetEntry(i).Channel();
    const uint32_t size = c != nullptr ? c->GetChannelStateSize() : 0;
    any = any || size != 0;
    found.Add(size);
  }
  if (!any) return false;
  sizes = found;
  return true;
}

void AnimReel::AcquireFrameCache() {
  if ((usage_ & kUsersMask) != kUsersMask) ++usage_;
  if ((usage_ & kQueued) != 0 || cache_) return;
  // A stream reel's values are in its stream, not in the reel: a cache of
  // them would hold nothing but zeros.
  if (frameCount_ > kMaxCachedFrames || !cellGroup_.IsEmpty() || IsType16Reel()) return;
  BuildFrameCache();
}

void AnimReel::BuildFrameCache() {
  const uint32_t values = static_cast<uint32_t>(animatedCount_) * frameCount_;
  const uint32_t words = channelCount_ + values;
  auto* cache = static_cast<float*>(AllocBytes(words * 4));
  if (cache == nullptr) return;
  std::memset(cache, 0, words * 4);
  auto* pointers = reinterpret_cast<uint32_t*>(cache + values);
  uint32_t column = 0;
  for (int32_t i = 0; i < channelCount_; ++i) {
    const ReelChannelEntry& e = GetEntry(i);
    if (const ReelChannel* c = e.Channel()) {
      c->Decode(cache + column, frameCount_, animatedCount_);
      pointers[i] = console::ToAddr(cache + column);
      ++column;
    } else {
      pointers[i] = e.word;
    }
  }
  cache_ = cache;
}

void AnimReel::ReleaseFrameCache() {
  if ((usage_ & kUsersMask) == 0) return;
  --usage_;
  if ((usage_ & kUsersMask) != 0 || (usage_ & kQueued) != 0) return;
  AnimManager* manager = AnimManager::Get();
  if (manager == nullptr) {
    FreeFrameCache();
    return;
  }
  usage_ = kQueued;
  manager->QueueReelRelease(this);
}

void AnimReel::FreeFrameCache() {
  FreeBytes(cache_.get());
  cache_ = nullptr;
  usage_ = 0;
}

uint32_t AnimReel::GetCacheEntry(int32_t index) const {
  if (!cache_ || index < 0 || index >= channelCount_) return 0;
  const auto* pointers = reinterpret_cast<const uint32_t*>(cache_.get() + animatedCount_ * frameCount_);
  return pointers[index];
}

void AnimReel::SetNames(const Symbol& name, const Symbol& cellGroup) {
  name_ = name;
  cellGroup_ = cellGroup;
}

bool AnimReel::IsType16Reel() const {
  for (int32_t i = 0; i < channelCount_; ++i) {
    if (const ReelChannel* c = GetEntry(i).Channel()) return c->GetChannelType() == kChannelStm;
  }
  return false;
}

// ---- CombinedAnimReel ----

CombinedAnimReel::CombinedAnimReel(AnimReel* a, AnimReel* b, AnimManager* manager)
    : AnimReel(Symbol(a->GetName() + "+" + String(b->GetName())), a->GetRate(),
               std::min(a->GetFrameCount(), b->GetFrameCount()), a->GetEvents()),
      a_(a),
      b_(b) {
  const int32_t na = a->GetChannelCount();
  const int32_t nb = b->GetChannelCount();
  auto* table = static_cast<ReelChannelEntry*>(AllocBytes(static_cast<uint32_t>(na + nb) * sizeof(ReelChannelEntry)));
  if (table != nullptr) {
    int32_t ia = 0, ib = 0, n = 0;
    while (ia < na || ib < nb) {
      if (ib >= nb || (ia < na && a->GetEntry(ia).Key() < b->GetEntry(ib).Key())) {
        table[n++] = a->GetEntry(ia++);
      } else {
        if (ia < na && a->GetEntry(ia).Key() == b->GetEntry(ib).Key()) ++ia;
        table[n++] = b->GetEntry(ib++);
      }
    }
    SetTable(table, static_cast<uint16_t>(std::min(n, 0xFFFF)));
  }
  Register(manager);
}

CombinedAnimReel::~CombinedAnimReel() {
  b_ = nullptr;
  a_ = nullptr;
}

float CombinedAnimReel::GetDuration() const {
  const float frames = static_cast<float>(GetFrameCount()) / GetRate();
  return std::min(frames, AnimReel::GetDuration());
}

// ---- AnimReelResource ----

AnimReelResource::AnimReelResource(AnimManager* manager) : ::ResourceType("animreel"), manager_(manager) {}

void* AnimReelResource::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void AnimReelResource::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

// A reel that does not read is reported once, by the resource's name, and
// dropped.
RefObject* AnimReelResource::Read(ResourceInput& input, const Symbol& name) {
  ChunkHeader header;
  if (!input.ReadAndBeginChunk(&header) || header.tag != ChunkTag("animreel")) {
    input.EndChunk();
    ReportError("animreel %s: the reel's header is cut short or wrong; the reel is dropped\n", name.GetText());
    return nullptr;
  }
  AnimReel* reel = nullptr;
  switch (header.version) {
    case 1:
    case 0x10001:
    case 0x20001: {
      Symbol own(input.ReadSymbolRaw());
      reel = ReadReel(input, own, static_cast<int32_t>(header.version));
      break;
    }
    case 3: {
      Symbol own(input.ReadSymbolRaw());
      const int32_t format = input.ReadU16();
      reel = ReadReel(input, own, format);
      break;
    }
    case 4:
      reel = ReadReel(input, name, -1);
      break;
    default:
      ReportError("animreel %s: version %u is not supported; the reel is dropped\n", name.GetText(),
                  static_cast<unsigned>(header.version));
      input.EndChunk();
      return nullptr;
  }
  input.EndChunk();
  if (reel == nullptr) ReportError("animreel %s: the reel is cut short or corrupt; the reel is dropped\n", name.GetText());
  return reel;
}

RefObject* AnimReelResource::Find(const Symbol& name) {
  AnimManager* manager = manager_.get();
  return manager != nullptr ? manager->FindAnimReel(name).Get() : nullptr;
}

AnimReel* AnimReelResource::ReadReel(ResourceInput& input, const Symbol& name, int32_t format) {
  AnimManager* manager = manager_.get();
  if (manager != nullptr) {
    if (AnimReel* existing = manager->FindAnimReel(name).Get()) return existing;
  }
  RefPtr<AnimReelData> data = AnimReelData::Read(input, format);
  if (!data) return nullptr;
  auto* reel = new (AnimReel::kCategory) AnimReel(data.Get(), name, manager);
  if (reel != nullptr && !reel->IsValid()) {
    RefObject::Delete(reel);
    return nullptr;
  }
  return reel;
}

// ---- reel references ----

void SetCellGroupReelFinder(CellGroupReelFinder finder) { g_cellGroupReelFinder = finder; }

RefPtr<AnimReel> ReadReelReference(ResourceInput& input) {
  Symbol reel(input.ReadSymbolRaw());
  Symbol cellGroup(input.ReadSymbolRaw());
  if (cellGroup.IsEmpty()) {
    AnimManager* manager = AnimManager::Get();
    return manager != nullptr ? manager->GetAnimReel(reel) : nullptr;
  }
  return g_cellGroupReelFinder != nullptr ? g_cellGroupReelFinder(cellGroup, reel) : nullptr;
}

}  // namespace vrk
