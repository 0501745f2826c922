#include "anim/Skeleton.h"

#include <cstring>
#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

namespace vrk {

namespace {

Skeleton::Bone g_defaultBone{Vector3(0, 0, 0), BoneRef{0, 0}, nullptr, nullptr, nullptr};

// A node list fit to link: each node's index is its position and every
// parent chain ends at a root within the list.
bool CheckNodes(const SkeletonNode* nodes, int32_t count) {
  if (nodes == nullptr || count <= 0 || count > Skeleton::kMaxBones) {
    ReportError("Skeleton: %d nodes is not a bone count\n", count);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (nodes[i].index != i || nodes[i].parent >= count) {
      ReportError("Skeleton: node %d has index %d and parent %d in a list of %d\n", i, nodes[i].index,
                  nodes[i].parent, count);
      return false;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t steps = 0;
    for (int32_t p = nodes[i].parent; p >= 0; p = nodes[p].parent) {
      if (++steps > count) {
        ReportError("Skeleton: the parents of node %d form a loop\n", i);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

const Skeleton& Skeleton::GetDefault() {
  static const Skeleton s_default(&g_defaultBone, 1, false);
  return s_default;
}

Skeleton::~Skeleton() {
  if (!owned_) return;
  if (bones_ != nullptr) Alloc::s_defAllocator->Free(bones_);
  if (table_ != nullptr) Alloc::s_defAllocator->Free(table_);
}

Skeleton* Skeleton::Build(const SkeletonNode* nodes, int32_t count) {
  if (count == 1 && nodes != nullptr && nodes[0].nodeId == 0 && nodes[0].index == 0 && Vector3::IsZero(nodes[0].bindPosition)) {
    return nullptr;  // rigid
  }
  if (!CheckNodes(nodes, count)) return nullptr;
  Alloc::EnsureInit();
  void* block = Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(count * sizeof(Bone)), kMemModel);
  if (block == nullptr) return nullptr;
  Skeleton* skeleton = new Skeleton(static_cast<Bone*>(block), count, true);
  if (skeleton == nullptr) {
    Alloc::s_defAllocator->Free(block);
    return nullptr;
  }
  skeleton->Link(nodes);
  if (!skeleton->BuildTable()) {
    delete skeleton;
    return nullptr;
  }
  return skeleton;
}

// Copies the nodes and links parents and children. Children are pushed on
// the front of their parent's list, so the list runs from the last matching
// node of the list down to the first.
void Skeleton::Link(const SkeletonNode* nodes) {
  tableSize_ = 0;
  for (int32_t i = 0; i < count_; ++i) new (&bones_[i]) Bone;
  for (int32_t i = 0; i < count_; ++i) {
    Bone& bone = bones_[i];
    bone.bindPosition = nodes[i].bindPosition;
    bone.ref = {nodes[i].nodeId, static_cast<int16_t>(nodes[i].index)};
    bone.parent = nodes[i].parent >= 0 ? &bones_[nodes[i].parent] : nullptr;
    for (int32_t j = 0; j < count_; ++j) {
      if (nodes[j].parent != nodes[i].index) continue;
      bones_[j].nextSibling = bone.firstChild;
      bone.firstChild = &bones_[j];
    }
    tableSize_ = NodeKey(nodes[i].nodeId) > tableSize_ ? NodeKey(nodes[i].nodeId) : tableSize_;
  }
  bool named = false;
  for (int32_t i = 0; i < count_ && !named; ++i) named = !nodes[i].name.IsEmpty();
  if (!named || !names_.Reserve(count_)) return;  // without memory the bones stay unnamed
  for (int32_t i = 0; i < count_; ++i) names_.Add(nodes[i].name);
}

// The node-id table, one bone index per masked id, -1 where no bone has the
// id; a later bone with an id replaces an earlier one. None below size 2.
bool Skeleton::BuildTable() {
  tableSize_ += 1;
  if (tableSize_ < 2) return true;
  const uint32_t bytes = static_cast<uint32_t>(tableSize_) * sizeof(int16_t);
  table_ = static_cast<int16_t*>(Alloc::s_defAllocator->Alloc(bytes, kMemAnimation));
  if (table_ == nullptr) return false;
  std::memset(table_, 0xFF, bytes);
  for (int32_t i = 0; i < count_; ++i) {
    const uint16_t id = bones_[i].ref.nodeId;
    if ((id & 0x8000) == 0) table_[NodeKey(id)] = static_cast<int16_t>(i);
  }
  return true;
}

const Skeleton::Bone* Skeleton::GetBone(uint16_t nodeId) const {
  const int16_t key = NodeKey(nodeId);
  if (key >= tableSize_) return nullptr;
  if (table_ == nullptr) return &bones_[0];
  if (key < 0) return nullptr;
  const int16_t index = table_[key];
  return index >= 0 ? &bones_[index] : nullptr;
}

const Skeleton::Bone* Skeleton::FindBone(const Symbol& name) const {
  if (name.IsEmpty()) return nullptr;
  for (int32_t i = 0; i < names_.GetCount(); ++i) {
    if (names_[i] == name) return &bones_[i];
  }
  return nullptr;
}

}  // namespace vrk
