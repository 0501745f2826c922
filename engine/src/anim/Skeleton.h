// The bone hierarchy of a model: one record per bone (bind position, node id,
// parent and children) and a table from node id to bone index. Built once
// from the model's node list and shared by every instance of the model.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

// Node ids: bits 0-11 number the node, bits 12-14 give the target kind and
// bit 15 marks a node kept out of the node-id table. As a key an id is masked
// with kNodeIdMask and read as signed, so a bit-15 id never matches a slot.
inline constexpr uint16_t kNodeIdMask = 0x8FFF;
inline int16_t NodeKey(uint16_t nodeId) { return static_cast<int16_t>(nodeId & kNodeIdMask); }

// A bone of a skeleton by node id and index; {0xFFFF, -1} names none.
struct BoneRef {
  uint16_t nodeId = 0xFFFF;
  int16_t index = -1;
};
inline constexpr BoneRef kNoBoneRef{0xFFFF, -1};

// One record of a model's node list, as the skeleton is built from it.
struct SkeletonNode {
  Vector3 bindPosition;
  uint16_t nodeId = 0;
  int32_t index = 0;   // the node's own index
  int32_t parent = -1;  // index of the parent node, negative for a root
  Symbol name;          // the bone's name in the model data; may be empty
};

class Skeleton : public CategoryAllocated<Skeleton> {
 public:
  static constexpr MemCategory kCategory = kMemModel;
  // Bone indices are 16-bit in a BoneRef.
  static constexpr int32_t kMaxBones = 0x7FFF;

  struct Bone {
    Vector3 bindPosition;  // model space
    BoneRef ref;
    const Bone* parent = nullptr;
    const Bone* firstChild = nullptr;
    const Bone* nextSibling = nullptr;
  };

  // The skeleton of a node list; null for a rigid model (one node with id 0,
  // index 0 at the origin). A list whose indices are out of order, whose
  // parents lie outside it or form a loop is reported and also gives null.
  static Skeleton* Build(const SkeletonNode* nodes, int32_t count);
  // The one-bone skeleton that instances without a skeleton use.
  static const Skeleton& GetDefault();

  ~Skeleton();
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

  int32_t GetBoneCount() const { return count_; }
  // Bone i, or null outside the skeleton.
  const Bone* GetBoneAt(int32_t i) const { return i >= 0 && i < count_ ? &bones_[i] : nullptr; }
  // The bone carrying nodeId: null for an id beyond the table; the first bone
  // when the skeleton has no table; else the table's bone (null for none).
  const Bone* GetBone(uint16_t nodeId) const;
  // The first bone of that name; null for the empty name or none. Tune
  // records name bones, the animation code works by node id.
  const Bone* FindBone(const Symbol& name) const;
  int32_t GetTableSize() const { return tableSize_; }
  bool HasTable() const { return table_ != nullptr; }

 private:
  Skeleton(Bone* bones, int32_t count, bool owned) : bones_(bones), count_(count), owned_(owned) {}
  void Link(const SkeletonNode* nodes);
  bool BuildTable();

  Bone* bones_;
  int32_t count_;
  bool owned_;  // the default skeleton's one bone is static
  int32_t tableSize_ = 1;
  int16_t* table_ = nullptr;
  Array<Symbol> names_{kMemModel};  // one per bone; empty when no node is named
};

// The skeleton of a model's node list (see Skeleton::Build).
inline Skeleton* BuildSkeleton(const SkeletonNode* nodes, int32_t count) { return Skeleton::Build(nodes, count); }

}  // namespace vrk
