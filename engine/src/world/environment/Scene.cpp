#include "world/environment/Scene.h"

#include "world/environment/WorldView.h"

namespace vrk {

Scene::Scene() {
  for (int32_t i = 0; i < kMaxCallbacks; ++i) {
    priorities_[i] = kEmptyPriority;
    order_[i] = i;
  }
}

Scene::~Scene() {
  RemoveAllDrawCallbacks();
  ClearMembers();
}

int32_t Scene::AddDrawCallback(SceneDrawFn function, void* argument, int32_t priority) {
  if (!function) return -1;
  int32_t slot = 0;
  while (slot < kMaxCallbacks && callbacks_[slot]) ++slot;
  if (slot == kMaxCallbacks) return -1;
  DrawCallbackHandle* handle = CreateDrawCallbackHandle(function, argument, priority);
  if (!handle) return -1;
  callbacks_[slot] = handle;
  priorities_[slot] = priority;
  // The callbacks' time starts with the first of them.
  if (callbackCount_ == 0) {
    elapsed_ = 0;
    timer_.Lap();
    timerRunning_ = 1;
  }
  ++callbackCount_;
  SortOrder();
  return slot;
}

// Highest priority first; equal priorities keep the lower slot first.
void Scene::SortOrder() {
  int32_t left[kMaxCallbacks];
  for (int32_t i = 0; i < kMaxCallbacks; ++i) left[i] = priorities_[i];
  for (int32_t position = 0; position < kMaxCallbacks; ++position) {
    int32_t best = -1;
    int32_t bestPriority = kEmptyPriority - 1;
    for (int32_t i = 0; i < kMaxCallbacks; ++i) {
      if (left[i] > bestPriority) {
        best = i;
        bestPriority = left[i];
      }
    }
    order_[position] = best;
    left[best] = kEmptyPriority - 1;
  }
}

// The order is not sorted again: its stale positions name empty slots,
// which drawing skips.
void Scene::RemoveDrawCallback(int32_t slot) {
  if (slot < 0 || slot >= kMaxCallbacks || !callbacks_[slot]) return;
  callbacks_[slot]->Release();
  callbacks_[slot] = nullptr;
  priorities_[slot] = kEmptyPriority;
  --callbackCount_;
}

void Scene::RemoveAllDrawCallbacks() {
  for (int32_t slot = 0; slot < kMaxCallbacks; ++slot) {
    if (callbacks_[slot]) callbacks_[slot]->Release();
    callbacks_[slot] = nullptr;
    priorities_[slot] = kEmptyPriority;
  }
  callbackCount_ = 0;
}

void Scene::Draw(int32_t drawKey) {
  DrawCellObjects(members_, drawKey);
  if (callbackCount_ == 0) return;
  if (timerRunning_) elapsed_ += timer_.Lap();
  const float seconds = CyclesToSeconds(elapsed_);
  for (int32_t position = 0; position < kMaxCallbacks; ++position) {
    DrawCallbackHandle* handle = callbacks_[order_[position]];
    if (handle && handle->Query() == 0) handle->Run(seconds);
  }
}

void Scene::AddMember(CellOccupant* occupant) {
  if (occupant) members_.Add(occupant);
}

void Scene::RemoveMember(CellOccupant* occupant) {
  for (CellOccupant*& member : members_) {
    if (member == occupant) {
      members_.Erase(&member, &member + 1);
      return;
    }
  }
}

void Scene::ClearMembers() {
  for (CellOccupant* member : members_) member->scene_ = nullptr;
  members_.Clear();
}

float g_modelLodScale = 1.0f;

void CreateScene() {
  if (Scene* scene = Scene::Create()) scene->worldScene_ = 1;
}

}  // namespace vrk
