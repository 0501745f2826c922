// The filters of up to ten layers and, bone by bone, which layer's filter
// poses the bone. Filters claim bones with signed priorities; the highest
// wins. Ownership is recomputed whenever a filter comes or goes. The table
// also keeps a snapshot of the whole pose for cross-fades.
#pragma once
#include <cstdint>

#include "anim/AnimFilter.h"
#include "anim/Skeleton.h"
#include "foundation/Array.h"
#include "foundation/HandleData.h"

namespace vrk {

class AnimClass;
class AnimLayerPlayer;

class LayerFilterTable {
 public:
  static constexpr int32_t kLayerCount = 10;
  static constexpr uint8_t kNoLayer = 255;
  // Snapshot modes: 2 takes none; 1 keeps a snapshot once it was used.
  static constexpr int32_t kNoSnapshots = 2;

  LayerFilterTable() = default;
  ~LayerFilterTable() { Destroy(); }
  LayerFilterTable(const LayerFilterTable&) = delete;
  LayerFilterTable& operator=(const LayerFilterTable&) = delete;

  // Stores the class and skeleton (the default one for null) and makes one
  // owner byte per bone; false without memory.
  bool Init(AnimClass* cls, const Skeleton* skeleton);
  // Deletes every installed filter and frees the owner bytes and snapshot.
  void Destroy();
  // Puts filter (or nothing, for null) on player's layer, deleting a
  // previous filter of the same player, then recomputes ownership.
  void Install(AnimLayerPlayer* player, AnimFilterBase* filter);
  // Deletes the filter of player's layer and recomputes ownership; a player
  // of this table's own instance is destroyed with it.
  void Remove(AnimLayerPlayer* player);
  // The filter posing bone: by its owner byte, or with useOwners clear by
  // GetBestLayer; null when that layer has none.
  AnimFilterBase* GetOwnerFilter(const Skeleton::Bone& bone, bool useOwners) const;
  // The layer whose filter gives bone the highest priority (the lowest layer
  // on ties); kNoLayer when no layer has a filter.
  uint8_t GetBestLayer(BoneRef bone) const;
  // Records every bone's transform from its owning filter, for player's
  // clip change to fade from.
  void SnapshotPose(AnimLayerPlayer* player);
  // Gives player's layer an animation filter for the player's current clip:
  // its own ReelFilter set up again, or a new one installed.
  void SetPlayerReel(AnimLayerPlayer* player, float blendTime);
  // Hands the snapshot over to the caller (null when none) and forgets it.
  BoneTransform* TakeSnapshot();
  // Keeps pose as the snapshot, freeing the one held.
  void RestoreSnapshot(BoneTransform* pose);
  // Frees a pose of SnapshotPose or AnimFilterBase::GetAllBoneTransforms.
  static void FreePose(BoneTransform* pose);
  void RebuildOwners();
  void NotifyOwnershipChanged();
  // A new skeleton for the owner's instance; the owner bytes grow to cover
  // its bones.
  bool SetSkeleton(const Skeleton* skeleton);

  AnimFilterBase* GetFilter(int32_t layer) const;
  // The layer owning bone i (0 for a bone outside the skeleton).
  uint8_t GetOwner(int32_t bone) const { return bone >= 0 && bone < owners_.GetCount() ? owners_[bone] : 0; }
  int32_t GetInstalledCount() const { return installed_; }
  const Skeleton& GetSkeleton() const { return *skeleton_; }
  AnimClass* GetClass() const { return class_; }
  const BoneTransform* GetSnapshot() const { return snapshot_; }
  int32_t GetSnapshotMode() const { return snapshotMode_; }
  // The layer-table option: stores the mode; 0 first drops the snapshot.
  void SetSnapshotMode(int32_t mode);

 private:
  void DeleteFilter(int32_t layer);
  void ReleaseHolder(int32_t layer);
  int32_t FindLayer(AnimLayerPlayer* player, const AnimFilterBase* filter) const;
  void FreeSnapshot();

  const Skeleton* skeleton_ = &Skeleton::GetDefault();
  AnimClass* class_ = nullptr;
  int32_t installed_ = 0;
  Handle holders_[kLayerCount] = {};
  Array<uint8_t> owners_{kMemAnimationInst};
  BoneTransform* snapshot_ = nullptr;
  int32_t snapshotMode_ = 0;
};

}  // namespace vrk
