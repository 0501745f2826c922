#include "platform/RumbleManager.h"

#include <cmath>
#include <cstring>

#include "console/core/Address.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "platform/PS2Pad.h"
#include "platform/PadInput.h"
#include "platform/TuneData.h"
#include "platform/ValueGraph.h"
#include "platform/WorldGate.h"

namespace {

RumbleManager* g_rumble = nullptr;

// Gate bits that stop the rumble time of controllers 0 and 1, and of 2.
constexpr int kGateFirstControllers = 3;
constexpr int kGateThirdController = 4;

using console::wire::GetF32;
using console::wire::OffsetInBlock;


vrk::Symbol LowerSymbol(const char* name) {
  vrk::String lower(name);
  vrk::ToLower(lower);
  return vrk::Symbol(lower.CStr());
}

}  // namespace

// ---- the database ----

bool ReadRumbleDatabase(const uint8_t* block, uint32_t size, vrk::Array<RumbleDefinition>& out) {
  const char* name = RumbleManager::kDatabaseName;
  if (block == nullptr || size < 8) {
    vrk::ReportError("Rumble: \"%s\" holds %u bytes, too few for its header\n", name, size);
    return false;
  }
  const uint32_t base = console::ToAddr(block);
  const uint32_t array = console::wire::GetU32(block);
  const int32_t count = console::wire::GetI32(block + 4);
  if (count == 0) return true;
  const int64_t at = count < 0 ? -1
                               : OffsetInBlock(array, base, size,
                                          static_cast<uint64_t>(count) * RumbleManager::kDefinitionSize);
  if (at < 0) {
    vrk::ReportError("Rumble: \"%s\" claims %d definitions that do not lie inside its %u bytes\n", name, count,
                     size);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* d = block + at + static_cast<int64_t>(i) * RumbleManager::kDefinitionSize;
    const uint32_t nameAddr = console::wire::GetU32(d);
    if (nameAddr == 0) continue;  // an unused entry
    const int64_t nameAt = OffsetInBlock(nameAddr, base, size, 1);
    const char* text = nameAt < 0 ? nullptr : reinterpret_cast<const char*>(block + nameAt);
    if (text == nullptr || std::memchr(text, 0, size - static_cast<uint32_t>(nameAt)) == nullptr) {
      vrk::ReportError("Rumble: definition %d of \"%s\" names no text inside the record; skipped\n", i, name);
      continue;
    }
    if (*text == '\0') continue;  // no name
    const int64_t paramsAt = OffsetInBlock(console::wire::GetU32(d + 8), base, size, 8);
    RumbleDefinition def;
    def.name = text;
    def.duration = GetF32(d + 4);
    if (paramsAt >= 0) {
      def.smallMotor = console::wire::GetI32(block + paramsAt);
      def.bigMotor = GetF32(block + paramsAt + 4);
    }
    if (paramsAt < 0 || !std::isfinite(def.duration) || !std::isfinite(def.bigMotor)) {
      vrk::ReportError("Rumble: effect \"%s\" of \"%s\" has parameters outside the record or not numbers; skipped\n",
                       text, name);
      continue;
    }
    out.Add(def);
  }
  return true;
}

// ---- the manager ----

RumbleManager::RumbleManager() = default;

RumbleManager::~RumbleManager() {
  for (auto& [key, effect] : effects_) delete effect;
}

void RumbleManager::RemoveInstances(InstanceList& list, const RumbleEffect* effect) {
  list.remove_if([effect](const Instance& i) { return i.effect == effect; });
}

void RumbleManager::CreateEffects(const vrk::Array<RumbleDefinition>& definitions) {
  for (const RumbleDefinition& def : definitions) {
    if (def.name == nullptr || *def.name == '\0') continue;
    const vrk::Symbol key = LowerSymbol(def.name);
    auto it = effects_.find(key);
    if (it != effects_.end()) {
      for (InstanceList& list : lists_) RemoveInstances(list, it->second);
      delete it->second;
      effects_.erase(it);
    }
    if (RumbleEffect* effect = CreateEffect(key, def)) effects_.emplace(key, effect);
  }
}

RumbleEffect* RumbleManager::FindEffect(const char* name) const {
  if (name == nullptr) return nullptr;
  auto it = effects_.find(LowerSymbol(name));
  return it == effects_.end() ? nullptr : it->second;
}

bool RumbleManager::Play(const char* name, int32_t controller) {
  RumbleEffect* effect = IsController(controller) ? FindEffect(name) : nullptr;
  if (effect == nullptr) return false;
  InstanceList& list = lists_[controller];
  RemoveInstances(list, effect);
  list.push_back(Instance{effect, effect->GetDuration(), !(effect->GetDuration() > 0.0f)});
  return true;
}

bool RumbleManager::Stop(const char* name, int32_t controller) {
  RumbleEffect* effect = IsController(controller) ? FindEffect(name) : nullptr;
  if (effect == nullptr) return false;
  RemoveInstances(lists_[controller], effect);
  return true;
}

void RumbleManager::StopAll() {
  for (InstanceList& list : lists_) list.clear();
  AllOff();
  PadInput::Poll();
}

void RumbleManager::Update(float dt) {
  const float scaled = dt * vrk::ValueGraph::GetTimeGroupScale(0);
  const float firstSteps = vrk::IsWorldGateBitSet(kGateFirstControllers) ? 0.0f : scaled;
  const float thirdStep = vrk::IsWorldGateBitSet(kGateThirdController) ? 0.0f : scaled;
  if (!enabled_) {
    AllOff();
    return;
  }
  bool handled = false;
  for (int i = 0; i < kNumControllers; ++i) {
    const float step = i < 2 ? firstSteps : thirdStep;
    InstanceList& list = lists_[i];
    if (list.empty() || !(step > 0.0f)) continue;
    handled = true;
    Output(list);
    for (auto it = list.begin(); it != list.end();) {
      if (!it->infinite) it->remaining -= step;
      if (it->remaining <= 0.0f && it->effect->GetDuration() != 0.0f) it = list.erase(it);
      else ++it;
    }
  }
  if (!handled) AllOff();
}

void RumbleManager::Shutdown() {
  StopAll();
  for (auto& [key, effect] : effects_) delete effect;
  effects_.clear();
}

// ---- this console ----

RumbleEffect* PS2RumbleManager::CreateEffect(const vrk::Symbol& name, const RumbleDefinition& definition) {
  return new (kCategory) PS2RumbleEffect(name, definition.duration, definition.smallMotor == 1, definition.bigMotor);
}

void PS2RumbleManager::Output(const InstanceList& list) {
  bool small = false;
  float big = 0.0f;
  for (const Instance& i : list) {
    const auto* effect = static_cast<const PS2RumbleEffect*>(i.effect);
    small = small || effect->GetSmallMotor();
    if (effect->GetBigMotor() > big) big = effect->GetBigMotor();
  }
  if (PS2Pad* pad = PadInput::GetPad()) {
    pad->SetSmallMotor(0, small);
    pad->SetBigMotor(0, big);
  }
}

void PS2RumbleManager::AllOff() { Output(InstanceList(vrk::kMemStlList)); }

// ---- the global manager ----

void CreateRumbleManager() {
  if (g_rumble != nullptr) return;
  g_rumble = new (RumbleManager::kCategory) PS2RumbleManager();
  if (g_rumble == nullptr) return;
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  vrk::TuneData* record = type ? vrk::FindTuneData(type, vrk::Symbol(RumbleManager::kDatabaseName)) : nullptr;
  if (record == nullptr || record->GetData() == nullptr) return;
  vrk::Array<RumbleDefinition> definitions(vrk::kMemGame);
  ReadRumbleDatabase(record->GetData(), record->GetSize(), definitions);
  g_rumble->CreateEffects(definitions);
}

void DestroyRumbleManager() {
  if (g_rumble == nullptr) return;
  g_rumble->Shutdown();
  delete g_rumble;
  g_rumble = nullptr;
}

RumbleManager* GetRumbleManager() { return g_rumble; }
