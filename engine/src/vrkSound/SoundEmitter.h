// The mix's parameter table: per sound node, seven volume factors that
// several requests set independently (volume layers: the node's volume
// becomes factor 0 x factor 1 x the highest of factors 2 to 6 that is set),
// and four prioritised reverb requests (the highest one set becomes the
// reverb target). The sound manager owns the global one.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/String.h"

namespace vrk {

class SoundNode;

class SoundEmitter {
 public:
  static constexpr int32_t kVectorParams = 7;
  static constexpr int32_t kParams = 4;

  SoundEmitter() = default;
  SoundEmitter(const SoundEmitter&) = delete;
  SoundEmitter& operator=(const SoundEmitter&) = delete;

  // For layer 0..6 (others are ignored): finds or creates node's record,
  // stores value as its factor, marks it set and applies the record's volume
  // to the node. Null emitter or node: nothing.
  static void SetVolumeLayer(SoundEmitter* emitter, SoundNode* node, int32_t layer, float value);
  // For layer 0..6 of a node that has a record: the factor goes back to its
  // default (1.0 for layers 0 and 1, else 0), its mark is cleared and the
  // volume applied again. The record stays.
  static void ClearVolumeLayer(SoundEmitter* emitter, SoundNode* node, int32_t layer);
  // ClearVolumeLayer on every node whose record has the layer set.
  static void ClearLayerEverywhere(SoundEmitter* emitter, int32_t layer);
  // Every recorded node gets volume 1.0 again; all records are removed.
  static void ResetAll(SoundEmitter* emitter);
  // For slot 0..3 (others are ignored): stores the request, marks it set and
  // hands the highest set request to the sound manager's reverb target.
  static void SetReverbRequest(SoundEmitter* emitter, int32_t slot, float level);
  // For slot 0..3: the request becomes 0 and unset; the target is chosen
  // again (0 with no request set).
  static void ClearReverbRequest(SoundEmitter* emitter, int32_t slot);
  // The names the script natives use for SetVolumeLayer and
  // SetReverbRequest.
  static void SetVectorParam(SoundEmitter* emitter, SoundNode* node, int32_t index, float value) {
    SetVolumeLayer(emitter, node, index, value);
  }
  static void SetParam(SoundEmitter* emitter, int32_t index, float value) { SetReverbRequest(emitter, index, value); }

  // A node being destroyed leaves the table, so no record outlives its node.
  void ForgetNode(const SoundNode* node) { entries_.erase(node); }
  bool HasRecord(const SoundNode* node) const { return entries_.find(node) != entries_.end(); }

  // Parameter index of node's entry (the default when it has none); whether
  // it is set.
  float GetVectorParam(const SoundNode* node, int32_t index) const;
  bool IsVectorParamSet(const SoundNode* node, int32_t index) const;
  float GetParam(int32_t index) const;
  bool IsParamSet(int32_t index) const;

 private:
  struct Entry {
    float factors[kVectorParams] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t set[kVectorParams] = {};
  };
  static float DefaultFactor(int32_t index) { return index < 2 ? 1.0f : 0.0f; }
  static void ApplyVolume(SoundNode* node, const Entry& entry);
  void ApplyReverb() const;

  Map<const SoundNode*, Entry> entries_{kMemStlMap};  // keyed by the node
  float params_[kParams] = {};
  uint8_t paramSet_[kParams] = {};
};

// The global emitter (the sound manager's), or null.
SoundEmitter* GetSoundEmitter();

class SoundInst;

// The payload that goes with a sound event: a zero word and an empty text.
struct SoundEventPayload {
  int32_t zero = 0;
  String text;
};

// The sound-event callback (the HUD installs one): called with the instance
// (or null), the payload and the event number.
using SoundEventCallback = void (*)(SoundInst* instance, SoundEventPayload* payload, int32_t event);
void SetSoundEventCallback(SoundEventCallback callback);
SoundEventCallback GetSoundEventCallback();
// Calls the callback when one is installed.
void CallSoundEventCallback(SoundInst* instance, SoundEventPayload* payload, int32_t event);

}  // namespace vrk
