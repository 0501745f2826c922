// Creatures riding on others: a child attached to a parent keeps its
// placement relative to the parent. Each frame the manager tells every child
// how its parent moved (0x70063, with the child's new world matrix) and lets
// the child's behaviours apply it; a child whose parent is gone is told it
// was detached (0x70062).
//
// Links are kept with every carrier's own link before the links in which it
// is the parent (by carrier depth, a stable order), so that one update moves
// a chain top down; an attach that would make a creature carry itself is
// refused.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
}

namespace game {

struct MovedWithParent {
  static constexpr uint32_t kId = 0x70063;
  static constexpr int32_t kMode = 0;
  vrk::Matrix matrix;        // the child's new world matrix
  vrk::Vector3 delta;        // the parent's change of position
  vrk::Vector3 angles;       // the parent's change of orientation
  float timeStep = 0.0f;
  vrk::WeakRef child;
};

struct DetachedFromParent {
  static constexpr uint32_t kId = 0x70062;
  static constexpr int32_t kMode = 0;
};

}  // namespace game

class AttachmentManager : public vrk::Singleton<AttachmentManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;

  struct AttachmentLink {
    vrk::WeakRef parent;
    vrk::WeakRef child;
    vrk::Matrix relative;  // the child's matrix in the parent's frame
    vrk::Vector3 parentPosition;
    vrk::Vector3 parentAngles;
  };
  using CreatureList = std::vector<vrk::Creature*>;

  // False (reported) when the pair would close a loop of carriers or a
  // creature would carry itself; attaching a linked pair again is true and
  // changes nothing.
  bool Attach(vrk::Creature* parent, vrk::Creature* child);
  // Drops every link of the child, without a message.
  void Detach(vrk::Creature* child);
  // Detaches every child of the parent, sending each 0x70062.
  void DetachChildren(vrk::Creature* parent);
  void CollectChildren(vrk::Creature* parent, CreatureList& out, const vrk::Creature* excluded) const;
  // The creature and everything it carries, breadth first; the number of
  // levels.
  int32_t CollectCarried(vrk::Creature* creature, CreatureList& out) const;
  void Update(float timeStep);

  // Whether the creature rides on another.
  bool IsAttached(const vrk::Creature* child) const;
  const vrk::List<AttachmentLink>& GetLinks() const { return links_; }

 private:
  bool Carries(const vrk::Creature* carrier, const vrk::Creature* creature) const;
  void Order();
  void SendDetached(const CreatureList& children);

  vrk::List<AttachmentLink> links_;
};
