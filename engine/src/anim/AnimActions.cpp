#include "anim/AnimActions.h"

#include "anim/AnimClass.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimManager.h"
#include "anim/AnimStream.h"
#include "anim/AnimationInst.h"
#include "anim/LayerFilterTable.h"

namespace vrk {

const AnimTypedValue* GetActionValue(const void* argument, const AnimLayerPlayer* player, int32_t k) {
  const auto* first = static_cast<const AnimTypedValue*>(argument);
  if (first == nullptr || k < 0) return nullptr;
  const AnimClassData* data = player != nullptr ? player->GetClassData() : nullptr;
  if (data == nullptr) return k == 0 ? first : nullptr;
  return GetClassValue(argument, data, k);
}

const AnimTypedValue* GetClassValue(const void* argument, const AnimClassData* data, int32_t k) {
  const auto* first = static_cast<const AnimTypedValue*>(argument);
  if (first == nullptr || data == nullptr || k < 0) return nullptr;
  // The values follow one another in the class; a record that would run
  // past the class's last value names nothing there.
  const AnimTypedValue* begin = data->values.Data();
  const AnimTypedValue* end = begin + data->values.GetCount();
  if (first < begin || first >= end || k >= end - first) return nullptr;
  return first + k;
}

namespace {

void KeepTime(AnimLayerPlayer* player, uint32_t offsets, float in, float out) {
  AnimLayerPlayer::Override* o = player->GetOverride();
  if (o == nullptr) return;
  o->start = player->GetTime();
  o->inOffset = in;
  o->outOffset = out;
  o->flags = AnimLayerPlayer::Override::kPending | offsets;
}

}  // namespace

void KeepClipTime(const void*, AnimLayerPlayer* player, void*) {
  if (player != nullptr) KeepTime(player, 0, 0.0f, 0.0f);
}

void KeepClipTimeWithOffsets(const void* argument, AnimLayerPlayer* player, void*) {
  const AnimTypedValue* in = GetActionValue(argument, player, 0);
  const AnimTypedValue* out = GetActionValue(argument, player, 1);
  if (in == nullptr || out == nullptr) return;
  KeepTime(player, AnimLayerPlayer::Override::kInOffset | AnimLayerPlayer::Override::kOutOffset, in->AsFloat(),
           out->AsFloat());
}

void SetLayerTableOption(const void* argument, AnimLayerPlayer* player, void*) {
  const AnimTypedValue* mode = GetActionValue(argument, player, 0);
  AnimationInst* instance = player != nullptr ? player->GetInstance() : nullptr;
  if (mode != nullptr && instance != nullptr) instance->GetFilterTable().SetSnapshotMode(mode->raw);
}

void SetMotionLayer(const void* argument, AnimLayerPlayer* player, void*) {
  const AnimTypedValue* layer = GetActionValue(argument, player, 0);
  AnimationInst* instance = player != nullptr ? player->GetInstance() : nullptr;
  if (layer != nullptr && instance != nullptr) instance->SetMotionLayer(layer->raw);
}

void AttachStreamByName(const void* argument, AnimLayerPlayer* player, void*) {
  const AnimTypedValue* name = GetActionValue(argument, player, 0);
  AnimationInst* instance = player != nullptr ? player->GetInstance() : nullptr;
  AnimManager* manager = AnimManager::Get();
  if (name == nullptr || name->type != 3 || name->pointer == nullptr || instance == nullptr || manager == nullptr) {
    return;
  }
  const auto* text = static_cast<const char*>(name->pointer);
  RefPtr<AnimStream> stream = manager->OpenAnimStream(Symbol(text), AnimManager::kDefaultStreamUnits);
  instance->AttachStream(stream.Get());
}

void DetachStream(const void*, AnimLayerPlayer* player, void*) {
  AnimationInst* instance = player != nullptr ? player->GetInstance() : nullptr;
  if (instance != nullptr) instance->AttachStream(nullptr);
}

}  // namespace vrk
