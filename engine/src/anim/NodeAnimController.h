// The animation controller of a model whose nodes can be pushed (cloth
// flags and banners). Besides the layers of an AnimController it keeps one
// entry per node of the model: where the node stands (from the model's
// pose, loaded by SyncNodes), how far it has been pushed off that and how
// fast it moves. A push displaces nodes; Update lets them swing back on a
// damped spring, so repeated pushes make the cloth wave.
//
// Node groups: group g is the model's bone g with every bone below it, so
// a group is one limb of the cloth with everything it carries.
#pragma once
#include <cstdint>

#include "anim/AnimController.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {

class AnimationInst;

class NodeAnimController : public AnimController, public CategoryAllocated<NodeAnimController> {
 public:
  static constexpr MemCategory kCategory = kMemAnimationInst;
  // The spring that pulls a pushed node back (per second squared per unit
  // of displacement) and its damping (per second).
  static constexpr float kStiffness = 40.0f;
  static constexpr float kDamping = 4.0f;

  struct Node {
    uint16_t nodeId = 0;
    int32_t parent = -1;  // entry index, -1 for a root
    Vector3 rest;     // world position in the model's pose
    Vector3 offset;   // displacement by pushes
    Vector3 velocity;
  };

  // A controller for model (its skeleton instance; may be null: no nodes)
  // playing animations of the class of that name (none known: the class is
  // null and no animation plays).
  NodeAnimController(AnimationInst* model, const Symbol& animClass, int32_t flags);
  // Takes its pose filter off the model.
  ~NodeAnimController();

  // Starts the class's animation of that name on layer 0.
  int32_t PlayAnimation(const Symbol& name, Creature* creature) {
    return AnimController::PlayAnimation(name, creature, 0);
  }
  // Loads the model's node positions as the nodes' rest positions; an entry
  // per node is made on first use (or when the model changed its bones).
  // Pushes already given are kept.
  void SyncNodes();
  // Moves every node of the group by v; false for a group the model does
  // not have.
  bool PushNodes(int32_t group, const Vector3& v);
  // Moves every node away from point by (node - point) * strength /
  // max(1, distance).
  void PushFromPoint(const Vector3& point, float strength);
  // Advances the layers by *remaining (see AnimController::Update) and the
  // nodes' swing by the time used.
  uint32_t Update(float* remaining);

  // Shows the pushes on the drawn model: a pose filter on layer of the
  // model, claiming every bone but the root with priority, fed after every
  // push and update. False without a model, for a layer the model lacks or
  // without memory.
  bool ShowOnModel(int32_t layer, int8_t priority);

  int32_t GetFlags() const { return flags_; }
  AnimationInst* GetModel() const { return model_; }
  int32_t GetNodeCount() const { return nodes_.GetCount(); }
  const Node* GetNode(int32_t i) const { return i >= 0 && i < nodes_.GetCount() ? &nodes_[i] : nullptr; }
  // Where node i stands now: its rest position plus its displacement.
  Vector3 GetNodePosition(int32_t i) const;
  // Whether entry i lies in group (bone group or one of its descendants).
  bool InGroup(int32_t i, int32_t group) const;

 private:
  void Swing(float dt);
  // Hands the displacements to the pose filter (while it lives) and marks
  // the model's bones stale so the next draw takes them.
  void Publish();

  AnimationInst* model_;
  int32_t flags_;
  Array<Node> nodes_{kMemAnimationInst};
  WeakRef pose_;  // the pose filter, owned by the model's layer table
};

}  // namespace vrk
