// The player of one layer of an animation instance, as far as the filters
// and the layer-filter table need it: the instance it poses, the table that
// holds its layer's filter, its layer number and the bone mask of its
// current clip.
#pragma once
#include <cstdint>

namespace vrk {

class AnimationInst;
class BoneMask;
class LayerFilterTable;

class AnimLayerPlayer {
 public:
  AnimLayerPlayer(AnimationInst* instance, LayerFilterTable* table, int32_t layer)
      : instance_(instance), table_(table), layer_(layer) {}

  AnimationInst* GetInstance() const { return instance_; }
  LayerFilterTable* GetTable() const { return table_; }
  int32_t GetLayer() const { return layer_; }  // -1 for a player without a fixed layer
  const BoneMask* GetClipMask() const { return clipMask_; }
  void SetClipMask(const BoneMask* mask) { clipMask_ = mask; }

 private:
  AnimationInst* instance_;
  LayerFilterTable* table_;
  int32_t layer_;
  const BoneMask* clipMask_ = nullptr;
};

}  // namespace vrk
