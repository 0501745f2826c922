// The cell proxy of a creature: its entry in the cell system. It stands at
// the creature's proxy anchor and knows the loaded cell that holds that
// point; the per-tick pass moves it only after the creature has gone more
// than 36 units from the anchor. Culled and out-of-world creatures have none.
#pragma once
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {

class Cell;
class Creature;

class CreatureCellProxy {
 public:
  explicit CreatureCellProxy(Creature* owner) : owner_(owner) {}
  CreatureCellProxy(const CreatureCellProxy&) = delete;
  CreatureCellProxy& operator=(const CreatureCellProxy&) = delete;

  // Category Creature from the default allocator.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Stands at point: the loaded cell holding it becomes the proxy's cell.
  void Place(const Vector3& point);
  Creature* GetOwner() const { return owner_; }
  // The cell the proxy stands in; null outside every loaded cell or once
  // that cell has gone.
  Cell* GetCell() const { return cell_.Get<Cell>(); }

 private:
  Creature* owner_;
  WeakRef cell_;
};

}  // namespace vrk
