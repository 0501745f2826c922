#include "anim/LayerFilterTable.h"

#include <cstring>
#include <new>

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "anim/LayerAnimFilter.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/Scratchpad.h"

namespace vrk {

bool LayerFilterTable::Init(AnimClass* cls, const Skeleton* skeleton) {
  class_ = cls;
  skeleton_ = skeleton != nullptr ? skeleton : &Skeleton::GetDefault();
  owners_.Clear();
  return owners_.Resize(skeleton_->GetBoneCount(), 0);
}

void LayerFilterTable::Destroy() {
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    DeleteFilter(layer);
    ReleaseHolder(layer);
  }
  installed_ = 0;
  owners_.Clear();
  FreeSnapshot();
}

AnimFilterBase* LayerFilterTable::GetFilter(int32_t layer) const {
  if (layer < 0 || layer >= kLayerCount || holders_[layer] == 0) return nullptr;
  return static_cast<AnimFilterBase*>(HandleData::Resolve(holders_[layer]));
}

void LayerFilterTable::DeleteFilter(int32_t layer) { delete GetFilter(layer); }

void LayerFilterTable::ReleaseHolder(int32_t layer) {
  HandleData::Release(holders_[layer]);
  holders_[layer] = 0;
}

// The layer of a player without a fixed layer: the one holding filter, or a
// filter of the player.
int32_t LayerFilterTable::FindLayer(AnimLayerPlayer* player, const AnimFilterBase* filter) const {
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    const AnimFilterBase* held = GetFilter(layer);
    if (held != nullptr && (held == filter || held->GetOwner() == player)) return layer;
  }
  return -1;
}

void LayerFilterTable::Install(AnimLayerPlayer* player, AnimFilterBase* filter) {
  int32_t layer = player != nullptr ? player->GetLayer() : -1;
  if (layer < 0) {
    layer = FindLayer(player, filter);
    if (layer < 0) {
      for (int32_t i = 0; i < kLayerCount; ++i) {
        if (GetFilter(i) == nullptr) layer = i;
      }
    }
  }
  if (layer < 0 || layer >= kLayerCount) {
    // The table holds ten layers: a filter that fits none is not kept.
    ReportError("LayerFilterTable: no layer for a %s filter\n", filter ? filter->GetTypeName() : "null");
    delete filter;
    return;
  }
  AnimFilterBase* held = GetFilter(layer);
  if (held != nullptr && held != filter && held->GetOwner() == player) delete held;
  ReleaseHolder(layer);
  if (filter != nullptr) holders_[layer] = HandleData::Acquire(filter, filter->HandleField());
  installed_ = 0;
  for (int32_t i = 0; i < kLayerCount; ++i) installed_ += GetFilter(i) != nullptr ? 1 : 0;
  RebuildOwners();
  NotifyOwnershipChanged();
}

void LayerFilterTable::Remove(AnimLayerPlayer* player) {
  int32_t layer = player != nullptr ? player->GetLayer() : -1;
  if (layer < 0) layer = FindLayer(player, nullptr);
  if (layer >= 0 && layer < kLayerCount && GetFilter(layer) != nullptr) {
    DeleteFilter(layer);
    ReleaseHolder(layer);
    --installed_;
  }
  AnimationInst* instance = player != nullptr ? player->GetInstance() : nullptr;
  if (instance != nullptr && &instance->GetFilterTable() == this) instance->DestroyLayerPlayer(player);
  RebuildOwners();
  NotifyOwnershipChanged();
}

void LayerFilterTable::RebuildOwners() {
  const int32_t count = skeleton_->GetBoneCount();
  if (owners_.GetCount() < count) return;  // SetSkeleton keeps them covering the bones
  ScratchpadUse buffer(static_cast<uint32_t>(count));
  auto* priorities = static_cast<int8_t*>(buffer.Data());
  if (priorities == nullptr) return;
  std::memset(priorities, 0x81, static_cast<size_t>(count));  // -127
  for (int32_t layer = kLayerCount - 1; layer >= 0; --layer) {
    if (const AnimFilterBase* filter = GetFilter(layer)) {
      filter->ClaimBones(priorities, owners_.Data(), *skeleton_, static_cast<uint8_t>(layer));
    }
  }
}

void LayerFilterTable::NotifyOwnershipChanged() {
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    if (AnimFilterBase* filter = GetFilter(layer)) filter->OnOwnershipChanged();
  }
}

uint8_t LayerFilterTable::GetBestLayer(BoneRef bone) const {
  int32_t best = -999;
  uint8_t bestLayer = kNoLayer;
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    const AnimFilterBase* filter = GetFilter(layer);
    if (filter == nullptr) continue;
    const int32_t priority = filter->GetBoneWeight(bone);
    if (priority > best) {
      best = priority;
      bestLayer = static_cast<uint8_t>(layer);
    }
  }
  return bestLayer;
}

AnimFilterBase* LayerFilterTable::GetOwnerFilter(const Skeleton::Bone& bone, bool useOwners) const {
  if (!useOwners) return GetFilter(GetBestLayer(bone.ref));
  if (bone.ref.index < 0 || bone.ref.index >= owners_.GetCount()) return nullptr;
  return GetFilter(owners_[bone.ref.index]);
}

void LayerFilterTable::SnapshotPose(AnimLayerPlayer* player) {
  if (snapshotMode_ == kNoSnapshots || player == nullptr || player->GetInstance() == nullptr) return;
  AnimationInst& instance = *player->GetInstance();
  const Skeleton& skeleton = instance.GetSkeleton();
  const int32_t count = skeleton.GetBoneCount();
  Alloc::EnsureInit();
  void* block = Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(count * sizeof(BoneTransform)), kMemAnimationInst);
  if (block == nullptr) return;  // the old snapshot stays
  auto* pose = static_cast<BoneTransform*>(block);
  if (installed_ == 0) {
    for (int32_t layer = 0; layer < kLayerCount; ++layer) installed_ += GetFilter(layer) != nullptr ? 1 : 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    new (&pose[i]) BoneTransform;
    const Skeleton::Bone& bone = *skeleton.GetBoneAt(i);
    AnimFilterBase* filter = installed_ != 0 ? GetOwnerFilter(bone, true) : nullptr;
    if (filter != nullptr) filter->GetBoneTransform(bone, pose[i], instance);
  }
  FreeSnapshot();
  snapshot_ = pose;
}

void LayerFilterTable::FreeSnapshot() {
  FreePose(snapshot_);
  snapshot_ = nullptr;
}

void LayerFilterTable::FreePose(BoneTransform* pose) {
  if (pose != nullptr) Alloc::s_defAllocator->Free(pose);
}

BoneTransform* LayerFilterTable::TakeSnapshot() {
  BoneTransform* pose = snapshot_;
  snapshot_ = nullptr;
  return pose;
}

void LayerFilterTable::RestoreSnapshot(BoneTransform* pose) {
  if (pose == snapshot_) return;
  FreeSnapshot();
  snapshot_ = pose;
}

void LayerFilterTable::SetPlayerReel(AnimLayerPlayer* player, float blendTime) {
  if (player == nullptr) return;
  int32_t layer = player->GetLayer();
  if (layer < 0) layer = FindLayer(player, nullptr);
  AnimFilterBase* held = GetFilter(layer);
  if (held != nullptr && held->GetOwner() == player && held->GetKind() == 0) {
    static_cast<ReelFilter*>(held)->Setup(player, blendTime);
    Install(player, held);
    return;
  }
  auto* filter = new ReelFilter(player, blendTime);
  if (filter != nullptr) Install(player, filter);
}

void LayerFilterTable::SetSnapshotMode(int32_t mode) {
  if (mode == 0) FreeSnapshot();
  snapshotMode_ = mode;
}

bool LayerFilterTable::SetSkeleton(const Skeleton* skeleton) {
  const Skeleton* next = skeleton != nullptr ? skeleton : &Skeleton::GetDefault();
  if (owners_.GetCount() < next->GetBoneCount() && !owners_.Resize(next->GetBoneCount(), 0)) return false;
  skeleton_ = next;
  return true;
}

}  // namespace vrk
