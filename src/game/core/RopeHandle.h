// Rope handles: chains of skeleton bones that hang and swing like ropes. The
// handle owns a filter on one layer of an animation instance; for each rope
// it simulates a point chain (RopeChain) whose ends follow two carrying
// bones, then turns every chain bone along the chain and puts its pivot on
// its point. The filter gives those bones the handle's matrices.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "anim/AnimFilter.h"
#include "anim/BoneMask.h"
#include "foundation/Matrix.h"
#include "game/core/RopeChain.h"

namespace vrk {
class AnimationInst;
}

namespace game {

class RopeHandle;

// The rope layer's filter: world matrices for the chain bones, refreshed by
// the handle on every step of the layer.
class RopeLayerFilter : public vrk::WorldFilter {
 public:
  RopeLayerFilter(vrk::AnimLayerPlayer* owner, vrk::BoneMask* mask, RopeHandle* handle)
      : vrk::WorldFilter(owner, mask), handle_(handle) {}
  // Tells the handle that its filter is gone.
  ~RopeLayerFilter() override;
  const char* GetTypeName() const override { return "rope"; }
  uint8_t Update(vrk::AnimLayerPlayer* player, float& step, vrk::BoneTransform* motion, void* context) override;
  void Detach() { handle_ = nullptr; }

 private:
  RopeHandle* handle_;
};

class RopeHandle {
 public:
  // The bones' mask byte and the mask's mode.
  static constexpr int8_t kChainPriority = 10;
  static constexpr uint8_t kMaskMode = 129;

  // A handle with a filter on the instance's layer; without an instance
  // (or a layer outside the instance) it has no filter, and its ropes only
  // mark their bones.
  RopeHandle(int32_t layer, vrk::AnimationInst* instance);
  // Stops the layer's filter.
  ~RopeHandle();
  RopeHandle(const RopeHandle&) = delete;
  RopeHandle& operator=(const RopeHandle&) = delete;

  // Builds one rope; false (nothing added, reported for a definition
  // without carrying bones) when a bone of the chain or an end is missing.
  bool Add(const RopeDefinition& definition);
  // One step of dt seconds for every rope with a chain.
  void Apply(float dt);

  int32_t GetRopeCount() const { return static_cast<int32_t>(ropes_.size()); }
  const RopeChain* GetChain(int32_t rope) const { return ropes_[rope].chain.get(); }
  RopeLayerFilter* GetFilter() const { return filter_; }
  const vrk::BoneMask& GetMask() const { return *mask_; }
  // The matrix the filter gives a bone index, or null.
  const vrk::Matrix* GetOverride(int32_t boneIndex) const;
  // The layer's table deleted the filter (the layer was given another).
  void FilterGone() { filter_ = nullptr; }

  // The rotation of the unit-vector construction (rows as the matrix rows):
  // in row-vector use it turns the direction of w into that of u.
  static vrk::Matrix Rotation(const vrk::Vector3& u, const vrk::Vector3& w);

 private:
  struct Rope {
    std::unique_ptr<RopeChain> chain;
    std::vector<int32_t> bones;  // bone indices, first to last
    int32_t anchors[2] = {-1, -1};
    int32_t endBone = -1;  // the bone after the last one
    vrk::Vector3 endOffsets[2];
    std::vector<vrk::Matrix> references;
  };

  const vrk::Matrix& Current(int32_t boneIndex) const;
  const vrk::Matrix& OverrideOrCurrent(int32_t boneIndex) const;
  void Pose(Rope& rope);

  vrk::AnimationInst* instance_ = nullptr;
  RopeLayerFilter* filter_ = nullptr;
  int32_t layer_ = -1;
  std::unique_ptr<vrk::BoneMask> mask_;
  std::vector<Rope> ropes_;
};

}  // namespace game
