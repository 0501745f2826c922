// The cell proxy of a creature: its entry in the cell system. It stands at
// the creature's proxy anchor and is linked into the loaded cells that the
// creature's bounds touch there; when the cell drawing draws a cell, every
// proxy linked into it asks its creature to draw (world/CreatureDraw.h).
// The per-tick pass moves it only after the creature has gone more than 36
// units from the anchor. Culled and out-of-world creatures have none.
//
// Every live proxy is on one world list, so a cell can find its creatures;
// a proxy leaves that list when it is destroyed (with its creature or when
// culled), even in the middle of a drawing walk.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {

class Cell;
class Creature;

// Asked by the cells' drawing before a creature draws: false keeps the
// creature out of that pass (the game draws its player's own first-person
// models in a pass of their own, after the world). Null: every creature
// draws.
using CreatureDrawFilter = bool (*)(const Creature& creature);
void SetCellDrawFilter(CreatureDrawFilter filter);
CreatureDrawFilter GetCellDrawFilter();

class CreatureCellProxy {
 public:
  // Links beyond this many cells are not kept (the first ones in the loaded
  // cells' order win).
  static constexpr int32_t kMaxCells = 16;

  explicit CreatureCellProxy(Creature* owner);
  ~CreatureCellProxy();
  CreatureCellProxy(const CreatureCellProxy&) = delete;
  CreatureCellProxy& operator=(const CreatureCellProxy&) = delete;

  // Category Creature from the default allocator.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Links the proxy into the loaded cells that the bounds, placed by world,
  // touch; true when the set of cells changed.
  bool Link(const Matrix& world);
  Creature* GetOwner() const { return owner_; }
  // The first linked cell that is still loaded, or null.
  Cell* GetCell() const;
  // The linked cells that are still alive, in link order, into out (at most
  // max); their number.
  int32_t CollectCells(const Cell** out, int32_t max) const;
  bool IsLinkedTo(const Cell* cell) const;

  // Bounds in the creature's own frame.
  void SetBounds(const Vector3& centre, float radius) {
    centre_ = centre;
    radius_ = radius;
  }
  const Vector3& GetCentre() const { return centre_; }
  float GetRadius() const { return radius_; }

  // Asks the creature to draw, once per pass number, unless the cell draw
  // filter refuses it; true when it drew.
  bool Draw(uint32_t pass);
  // Marks the proxy as drawn (or skipped) in pass.
  void StampPass(uint32_t pass) { drawnPass_ = pass; }
  uint32_t GetDrawnPass() const { return drawnPass_; }

  // Walks every live proxy; a proxy destroyed by f (or by anything f
  // calls, including a nested walk) is skipped safely.
  template <class F>
  static void ForEach(F f) {
    Walk walk;
    for (CreatureCellProxy* p = s_first.get(); p != nullptr; p = walk.next) {
      walk.next = p->next_.get();
      f(*p);
    }
  }

 private:
  Creature* owner_;
  WeakRef cells_[kMaxCells];
  int32_t cellCount_ = 0;
  Vector3 centre_;
  float radius_ = 0.0f;
  uint32_t drawnPass_ = 0xFFFFFFFFu;
  console::Ptr32<CreatureCellProxy> prev_;
  console::Ptr32<CreatureCellProxy> next_;

  // A walk in progress: the proxy it visits next, moved on when that proxy
  // is destroyed. Walks nest (a draw may draw another view).
  struct Walk {
    Walk() : outer(s_walks) { s_walks = this; }
    ~Walk() { s_walks = outer; }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    CreatureCellProxy* next = nullptr;
    Walk* outer;
  };

  static console::Ptr32<CreatureCellProxy> s_first;
  static Walk* s_walks;
};

}  // namespace vrk
