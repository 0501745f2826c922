// Duplicated objects (DOs): the base of every networked object. A DO exists
// as a master on exactly one station of a session, its duplication master,
// and as duplicas on other stations. It carries its handle, its master
// station with the migration sequence of that assignment, its state flags,
// the stations that hold duplicas (on the master) and the stations known to
// (on a duplica), and the reference counts that DORefs and counting
// selections keep on it. The object holds one reference on itself from its
// construction until it is deleted; it is destroyed only when the last
// reference goes.
//
// Every change of a DO's place in the session runs as an operation through
// ExecuteOperation: the safety executive approves it, the DO may cancel it,
// the operation callbacks and the DO's hooks see it before and after, and
// its type decides what it does to the DO.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/CriticalSection.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/Selection.h"

namespace Kit {

class DOOperation;
class Message;
class Operation;
class WKHandle;

class DuplicatedObject : public RootObject {
 public:
  // State flags.
  static constexpr uint16_t kSelfReference = 0x01;
  static constexpr uint16_t kCreatedByClass = 0x04;
  static constexpr uint16_t kBeingDestroyed = 0x08;
  static constexpr uint16_t kAwaitingMasterState = 0x10;
  static constexpr uint16_t kInStore = 0x20;
  // Migration sequence of a master that got its ID here.
  static constexpr uint8_t kFirstMigrationSequence = 2;

  static constexpr uint32_t kErrOnDuplica = 0xE0030000u;
  static constexpr uint32_t kErrOnMaster = 0xE0030001u;
  static constexpr uint32_t kErrInvalidConstruction = 0xE0030007u;
  static constexpr uint32_t kErrAlreadyPublished = 0xE0030008u;
  static constexpr uint32_t kErrWellKnownCreated = 0xE003000Du;
  static constexpr uint32_t kErrNoSession = 0xE0030015u;

  // The reference-count lock: the one lock of every DO's two counters.
  static CriticalSection s_csRefCount;

  // --- the DO's operations, in the order of their slots
  virtual ~DuplicatedObject();
  virtual bool IsAGlobalDO() const { return false; }
  // Whether the DO survives the failure of its master station.
  virtual bool ApproveFaultRecovery() { return false; }
  // Whether the DO moves to another station when its station leaves.
  virtual bool ApproveEmigration(uint32_t reason) { return (void)reason, false; }
  // Just before a locally created DO enters the store.
  virtual void PrepareForStore() {}
  virtual float GetDistanceTo(DuplicatedObject* other) { return (void)other, -1.0f; }
  // Before (after = false) and after an operation that concerns datasets.
  virtual void NotifyDataSetOperation(DOOperation* operation, bool after) { (void)operation, (void)after; }
  // The pre-operation check, first for every operation on the DO.
  virtual void CheckOperation(DOOperation* operation);
  virtual void OnOperationBegin(DOOperation* operation) { (void)operation; }
  virtual void OnOperationEnd(DOOperation* operation) { (void)operation; }
  virtual float ReservedQueryB() { return 0.0f; }
  virtual void Trace(uint32_t flags);
  virtual void OnOperationExecuted(DOOperation* operation) { (void)operation; }
  virtual bool IsACoreDO() const = 0;
  virtual bool IsDuplicatedDuringJoin() const { return false; }
  virtual void ReservedHookC() {}

  // --- identity and roles
  DOHandle GetHandle() const { return m_hSelf; }
  bool IsA(uint32_t classId) const { return m_hSelf.IsA(classId); }
  bool IsAKindOf(uint32_t classId) const;
  const char* GetClassName() const;
  bool IsAWellKnownDO() const { return m_hSelf.IsAWellKnown(); }
  // False without a master station; true while there is no local station;
  // else whether the master is the local station. Takes no lock.
  bool IsADuplicationMaster() const;
  bool IsADuplica() const { return !m_refMasterStation.GetHandle().IsNull() && !IsADuplicationMaster(); }
  bool IsGlobalOrWellKnown() const { return IsAWellKnownDO() || IsAGlobalDO(); }
  bool CanRecoverFromFault() { return IsAWellKnownDO() || ApproveFaultRecovery(); }
  bool CanEmigrate(uint32_t reason);

  // The local station's role in the session: 0 when no session DO is
  // here, 1 when it masters the session, 2 when it holds a duplica.
  static uint32_t GetLocalSessionRole();
  // The descriptor of classId, or null after logging "DOClass for class ID
  // %x cannot be found.".
  static DOClass* GetDOClass(uint32_t classId);

  // --- flags and counts
  uint16_t GetFlags() const { return m_ui16Flags; }
  void SetFlags(uint16_t bits) { m_ui16Flags |= bits; }
  void ClearFlags(uint16_t bits) { m_ui16Flags &= static_cast<uint16_t>(~bits); }
  bool IsInStore() const { return (m_ui16Flags & kInStore) != 0; }
  bool HoldsSelfReference() const { return (m_ui16Flags & kSelfReference) != 0; }
  uint16_t GetRefCount() const { return m_ui16RefCount; }
  uint16_t GetStrongRefCount() const { return m_ui16StrongRefCount; }
  // The final release: the count drops by one under both locks and, at 0,
  // the DO leaves the store and its class deletes it.
  void ReleaseReference();

  // --- master station
  // Assigns the master with migration sequence v; logs "Incorrect call to
  // SetMasterStation" when v is not newer than the current one (modulo
  // 256), and assigns anyway.
  void SetMasterStation(DOHandle station, uint8_t sequence);
  DOHandle GetMasterStation() const { return m_refMasterStation.GetHandle(); }
  uint8_t GetMigrationSequence() const { return m_byMigrationSequence; }
  void ResolveMasterStation();
  void ReleaseMasterStationReference() { m_refMasterStation.Release(); }
  uint32_t GetMasterStationSerial() const { return m_refMasterStation.GetHandle().GetSerial(); }
  // Stations do not hold each other strongly.
  void UseWeakSystemReferences();
  // Whether v is newer than c in modulo-256 order.
  static bool IsNewerSequence(uint8_t v, uint8_t c);

  // --- duplication sets (callers hold the scheduler lock)
  Selection& GetDuplicationSet() { return m_setDuplicationSet; }
  Selection& GetCachedDuplicationSet() { return m_setCachedDuplicationSet; }
  bool AddToDuplicationSet(DuplicatedObject* station) { return m_setDuplicationSet.Add(station); }
  bool RemoveFromDuplicationSet(DOHandle station) { return m_setDuplicationSet.Remove(station); }
  bool DuplicationSetContains(DOHandle station) const { return m_setDuplicationSet.Contains(station); }
  bool IsInCachedDuplicationSet(DOHandle station) const { return m_setCachedDuplicationSet.Contains(station); }
  bool RemoveFromCachedSet(DOHandle station) { return m_setCachedDuplicationSet.Remove(station); }
  // Under the scheduler lock: the duplication set on the master, the cached
  // set elsewhere.
  bool IsInDuplicationSet(DOHandle station) const;
  // The handles of the duplication set's stations, ascending.
  void CollectDuplicationSet(std::vector<uint32_t>& stations) const;
  // message to every station of selection, in ascending handle order.
  void SendToSelection(Selection& selection, Message* message, bool reliable);
  void SendToDuplicationSet(Message* message, bool reliable) { SendToSelection(m_setDuplicationSet, message, reliable); }

  // --- core actions (the RootDO core methods, in ACTION messages)
  // An ACTION for the DO and methodId; the caller appends the arguments.
  Message* CreateActionMessage(uint32_t methodId);
  // Under the scheduler lock, to the duplicas (on the master: 0xE0030000
  // on a duplica) or to the master (0xE0030001 on the master); message is
  // deleted in every case.
  bool SendAction(bool toDuplicas, Message* message);

  // --- emigration
  bool IsMigrationInProgress();
  // Hands the master role to station (the migration runs on).
  bool StartMigration(DOHandle station);
  // Fetches the DO's state from its master (within 30 s); with
  // removeOnFailure a fetch that fails takes the waiting copy out of the
  // store. False when either station is leaving or the fetch cannot go.
  bool FetchFromMaster(bool removeOnFailure);
  // When the local station leaves: the DO moves to another station when
  // it may and one can take it, else it is deleted.
  void EmigrateOrDelete();
  // The same move without the deletion: true while a migration is under way.
  bool Emigrate();

  // --- creation, publication, deletion
  // A new DO of classId with the next serial of its class (waiting up to
  // timeoutMs for one); without a session it has no serial and no master.
  static DuplicatedObject* Create(uint32_t classId, uint32_t timeoutMs);
  // A new DO of classId with serial id (no waiting).
  static DuplicatedObject* CreateWithID(uint32_t classId, uint32_t id);
  static DuplicatedObject* CreateImpl(uint32_t classId, uint32_t id, uint32_t timeoutMs);
  static bool NeedsIDWait(uint32_t classId, uint32_t timeoutMs);
  // The local master of a well-known DO, made once (0xE003000D after).
  static DuplicatedObject* CreateWellKnownDO(WKHandle& handle);
  bool AssignID(uint32_t timeoutMs);
  // Adds a master DO to the store; true when it was published.
  bool Publish(uint32_t timeoutMs);
  // On the master: the DO drops its self reference (and leaves the store
  // when nothing else holds it). On a duplica: 0xE0030000, false.
  bool Delete();
  bool ForceDelete();

  // --- datasets
  bool RequestUpdate(DataSetBase* dataset);
  bool RequestUpdateAllDataSets() { return RequestUpdate(nullptr); }
  bool SendDataSetUpdate(DataSetBase* dataset, const Time& time);
  bool RefreshDataSets();
  bool RefreshDataSet(DataSetBase* dataset, const Time& time);

  // --- operations
  // The pipeline every operation on the DO runs; the per-type result, or
  // false when denied or cancelled. Takes no lock itself.
  bool ExecuteOperation(DOOperation* operation);
  // The operation running on top of the instance's operation stack.
  static Operation* GetCurrentOperation();

  // Operation starters; each takes the scheduler lock for the whole run.
  bool StartAddToStore();
  bool StartAddDuplica(Message* dataSets, DOHandle origin);
  // Gives a deleted DO its self reference back.
  bool Undelete();
  bool StartRemoveFromStore(DOHandle origin, bool first, bool notifyDuplicas);
  bool StartChangeMasterStation(DOHandle origin, DOHandle previous, DOHandle next, uint8_t sequence,
                                const std::vector<uint32_t>* duplicationSet, uint32_t originWord);
  // Takes no lock (fault processing holds it).
  bool StartFaultRecovery(DOHandle newMaster, uint8_t sequence);
  // A received UPDATE of dataset index: applied to a duplica here when it
  // comes from the DO's master; otherwise traced and dropped. Takes no
  // lock (its job holds it).
  static bool StartUpdateDataSet(Message* message, DOHandle handle, uint8_t index);

 protected:
  DuplicatedObject();
  // The handle's class ID (the most derived constructor's wins).
  void SetClassID(uint32_t classId) { m_hSelf.SetClassID(classId); }

 private:
  friend class DORef;
  friend class Selection;
  friend class DOCore;

  // Under the reference-count lock: one reference count and/or one strong
  // count; false (nothing taken) when a counter is full.
  bool TakeCounts(bool reference, bool strong);
  // Gives them back; true when the reference count was the last one and
  // the final release is due (the count is left at 1 for it).
  bool DropCounts(bool reference, bool strong);
  // Gives back one reference count; the DO may be destroyed on return.
  void DropReference();
  bool PerformDelete();
  bool ExecuteByType(DOOperation* operation);
  bool AddDuplicaStation(DOOperation* operation);
  // Tells the duplicas that station holds none any more.
  void NotifyDuplicaRemoved(DOHandle station);

  uint16_t m_ui16RefCount = 0;
  uint16_t m_ui16StrongRefCount = 0;
  DORef m_refMasterStation;
  uint8_t m_byMigrationSequence = 0;
  uint16_t m_ui16Flags = 0;
  Selection m_setDuplicationSet{Selection::kCountsReference | Selection::kCountsStrong};
  DOHandle m_hSelf;
  Selection m_setCachedDuplicationSet{0};
};

}  // namespace Kit
