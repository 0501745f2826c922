#include "vrkSound/SoundEmitter.h"

#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"

namespace vrk {
namespace {

SoundEventCallback g_soundEventCallback = nullptr;

}  // namespace

void SetSoundEventCallback(SoundEventCallback callback) { g_soundEventCallback = callback; }

SoundEventCallback GetSoundEventCallback() { return g_soundEventCallback; }

void CallSoundEventCallback(SoundInst* instance, SoundEventPayload* payload, int32_t event) {
  if (g_soundEventCallback != nullptr) g_soundEventCallback(instance, payload, event);
}

namespace {

bool ValidLayer(int32_t layer) { return layer >= 0 && layer < SoundEmitter::kVectorParams; }
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < SoundEmitter::kParams; }

}  // namespace

void SoundEmitter::SetVolumeLayer(SoundEmitter* emitter, SoundNode* node, int32_t layer, float value) {
  if (emitter == nullptr || node == nullptr || !ValidLayer(layer)) return;
  Entry& entry = emitter->entries_[node];
  entry.factors[layer] = value;
  entry.set[layer] = 1;
  ApplyVolume(node, entry);
}

void SoundEmitter::ClearVolumeLayer(SoundEmitter* emitter, SoundNode* node, int32_t layer) {
  if (emitter == nullptr || node == nullptr || !ValidLayer(layer)) return;
  auto it = emitter->entries_.find(node);
  if (it == emitter->entries_.end()) return;
  it->second.factors[layer] = DefaultFactor(layer);
  it->second.set[layer] = 0;
  ApplyVolume(node, it->second);
}

void SoundEmitter::ClearLayerEverywhere(SoundEmitter* emitter, int32_t layer) {
  if (emitter == nullptr || !ValidLayer(layer)) return;
  for (auto& [node, entry] : emitter->entries_) {
    if (!entry.set[layer]) continue;
    entry.factors[layer] = DefaultFactor(layer);
    entry.set[layer] = 0;
    ApplyVolume(const_cast<SoundNode*>(node), entry);
  }
}

void SoundEmitter::ResetAll(SoundEmitter* emitter) {
  if (emitter == nullptr) return;
  for (auto& [node, entry] : emitter->entries_) const_cast<SoundNode*>(node)->SetVolume(1.0f);
  emitter->entries_.clear();
}

// Factors 0 and 1 always multiply; of the layers above them only the
// highest one set counts.
void SoundEmitter::ApplyVolume(SoundNode* node, const Entry& entry) {
  float volume = entry.factors[0] * entry.factors[1];
  for (int32_t k = kVectorParams - 1; k >= 2; --k) {
    if (entry.set[k]) {
      volume *= entry.factors[k];
      break;
    }
  }
  node->SetVolume(volume);
}

void SoundEmitter::SetReverbRequest(SoundEmitter* emitter, int32_t slot, float level) {
  if (emitter == nullptr || !ValidSlot(slot)) return;
  emitter->params_[slot] = level;
  emitter->paramSet_[slot] = 1;
  emitter->ApplyReverb();
}

void SoundEmitter::ClearReverbRequest(SoundEmitter* emitter, int32_t slot) {
  if (emitter == nullptr || !ValidSlot(slot)) return;
  emitter->params_[slot] = 0.0f;
  emitter->paramSet_[slot] = 0;
  emitter->ApplyReverb();
}

void SoundEmitter::ApplyReverb() const {
  float target = 0.0f;
  for (int32_t i = kParams - 1; i >= 0; --i) {
    if (paramSet_[i]) {
      target = params_[i];
      break;
    }
  }
  if (SoundManager* manager = GetSoundManager()) manager->SetReverbVolume(target);
}

float SoundEmitter::GetVectorParam(const SoundNode* node, int32_t index) const {
  if (index < 0 || index >= kVectorParams) return 0.0f;
  auto it = entries_.find(node);
  return it == entries_.end() ? DefaultFactor(index) : it->second.factors[index];
}

bool SoundEmitter::IsVectorParamSet(const SoundNode* node, int32_t index) const {
  if (index < 0 || index >= kVectorParams) return false;
  auto it = entries_.find(node);
  return it != entries_.end() && it->second.set[index] != 0;
}

float SoundEmitter::GetParam(int32_t index) const { return index < 0 || index >= kParams ? 0.0f : params_[index]; }

bool SoundEmitter::IsParamSet(int32_t index) const { return index >= 0 && index < kParams && paramSet_[index]; }

SoundEmitter* GetSoundEmitter() {
  const SoundManager* manager = GetSoundManager();
  return manager ? manager->GetEmitter() : nullptr;
}

}  // namespace vrk
