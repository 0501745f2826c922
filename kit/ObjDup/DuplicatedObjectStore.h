// The DO store of a kit instance (instance slot 2): every local DO, masters
// and duplicas alike, in three selections ordered by handle: all DOs, the
// masters (mastered by the local station) and the duplicas. A DO enters all
// DOs and one of the other two when the AddToStore operation runs, moves
// between those two only when its master changes, and leaves the store only
// when it is destroyed. The sets hold no counts: being in the store keeps
// no DO alive.
//
// Callers hold the scheduler lock.
#pragma once
#include <cstdint>

#include "kit/Core/InstanceControl.h"
#include "kit/Core/MemoryManager.h"
#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/Selection.h"

namespace Kit {

class DuplicatedObject;

// The local station's handle in the kit instance: null until the local
// station DO exists.
class LocalStationHandle {
 public:
  static DOHandle Get();
  static void Set(DOHandle station);
};

class DuplicatedObjectStore : public RootObject, public InstanceControl {
 public:
  static constexpr uint32_t kSlot = 2;
  enum Kind : int { kMasters = 0, kDuplicas = 1 };

  // Registers the store in slot 2 and clears the local station's handle.
  DuplicatedObjectStore();
  // DOs that outlive the store no longer count as in it.
  ~DuplicatedObjectStore() override;

  // The current instance's store, or null.
  static DuplicatedObjectStore* GetInstance();

  // Adds object to all DOs, then to the masters or the duplicas by its
  // role; false (nothing changed) when its handle is already there.
  bool Insert(DuplicatedObject* object);
  // Takes object's handle out of all three sets; the sets that do not hold
  // it record 0xA0000006.
  void Remove(DuplicatedObject* object);
  // A DO of the store moves between the masters and the duplicas.
  void PromoteToMaster(DuplicatedObject* object);
  void DemoteToDuplica(DuplicatedObject* object);

  // kMasters or kDuplicas; null for any other kind.
  Selection* GetSelection(int kind);
  Selection& GetAllDOs() { return m_setAllDOs; }
  // The local DO of handle, or null, without a word.
  DuplicatedObject* Find(DOHandle handle) const { return m_setAllDOs.Peek(handle); }

  bool IsClearing() const { return m_bClearing != 0; }
  void SetClearing() { m_bClearing = 1; }
  bool IsTerminating() const { return m_bTerminating != 0; }
  void SetTerminating() { m_bTerminating = 1; }
  bool IsReadyToClear() const { return true; }

  // The call register's check of deadlines runs while the DO layer does.
  static void StartCallChecks();
  static void StopCallChecks();

 private:
  Selection m_setAllDOs{0};
  Selection m_setMasters{0};
  Selection m_setDuplicas{0};
  uint8_t m_bClearing = 0;
  uint8_t m_bTerminating = 0;
};

}  // namespace Kit
