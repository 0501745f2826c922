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

void SoundEmitter::SetVectorParam(SoundEmitter* emitter, SoundNode* node, int32_t index, float value) {
  if (emitter == nullptr || node == nullptr || index < 0 || index >= kVectorParams) return;
  Entry& entry = emitter->entries_[node];
  entry.factors[index] = value;
  entry.set[index] = 1;
  ApplyVolume(node, entry);
}

void SoundEmitter::ApplyVolume(SoundNode* node, const Entry& entry) {
  float volume = entry.factors[0] * entry.factors[1];
  for (int32_t k = kVectorParams - 1; k >= 1; --k) {
    if (entry.set[k]) {
      volume *= entry.factors[k];
      break;
    }
  }
  node->SetVolume(volume);
}

void SoundEmitter::SetParam(SoundEmitter* emitter, int32_t index, float value) {
  if (emitter == nullptr || index < 0 || index >= kParams) return;
  emitter->params_[index] = value;
  emitter->paramSet_[index] = 1;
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
