// Operations on duplicated objects: every change of a DO's place in the
// session is one of these, made by its starter, run once through
// DuplicatedObject::ExecuteOperation and destroyed. Each names its DO and the
// station on whose behalf it runs, the station that must be connected
// before it can run (none by default), and whether it concerns the DO's
// datasets.
//
// The operations here change the store, the duplication set and the master
// station, and recover a DO whose master failed. The safety executive of
// the kit instance approves or denies every operation.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/InstanceControl.h"
#include "kit/Core/Operation.h"
#include "kit/ObjDup/DORef.h"

namespace Kit {

class DuplicatedObject;
class Message;

class DOOperation : public Operation {
 public:
  // origin 0: the local station.
  DOOperation(DOHandle origin, DuplicatedObject* object);
  // origin as given, even 0; the DO resolved from target.
  DOOperation(DOHandle origin, DOHandle target);
  ~DOOperation() override = default;

  // The station that must be connected first; null for none.
  virtual DOHandle GetTargetStation() const { return 0; }
  // A heap copy for an operation that waits for a connection; null when the
  // operation never waits.
  virtual DOOperation* Clone() const { return nullptr; }
  virtual bool IsADataSetOperation() const = 0;
  virtual bool ConcernsDataSet(uint8_t index) const = 0;

  DuplicatedObject* GetAssociatedDO() const { return m_refAssociatedDO.GetObject(); }

 protected:
  DORef m_refAssociatedDO;
};

class FaultRecoveryOperation : public DOOperation {
 public:
  static constexpr uint32_t kType = 1;
  // On behalf of the local station.
  FaultRecoveryOperation(DuplicatedObject* object, DOHandle newMaster, uint8_t sequence);
  uint32_t GetType() const override { return kType; }
  const char* GetName() const override { return "FaultRecovery"; }
  void Trace(int, uint32_t) override {}
  bool IsADataSetOperation() const override { return false; }
  bool ConcernsDataSet(uint8_t) const override { return false; }

  DOHandle GetNewMaster() const { return newMaster_.GetHandle(); }
  uint8_t GetSequence() const { return sequence_; }

 private:
  DORef newMaster_;
  uint8_t sequence_;
};

class AddToStoreOperation : public DOOperation {
 public:
  static constexpr uint32_t kType = 2;
  // master 1: the DO enters the store as a master published here.
  AddToStoreOperation(DOHandle origin, DuplicatedObject* object, int32_t master, Message* dataSets);
  uint32_t GetType() const override { return kType; }
  const char* GetName() const override { return "AddToStore"; }
  void Trace(int, uint32_t) override {}
  bool IsADataSetOperation() const override { return true; }
  bool ConcernsDataSet(uint8_t) const override { return true; }

  int32_t GetMasterFlag() const { return master_; }
  Message* GetDataSets() const { return dataSets_; }

 private:
  int32_t master_;
  Message* dataSets_;
};

class RemoveFromStoreOperation : public DOOperation {
 public:
  static constexpr uint32_t kType = 5;
  // notifyDuplicas: the duplicas are told that the DO is gone.
  RemoveFromStoreOperation(DOHandle origin, DuplicatedObject* object, bool first, bool notifyDuplicas);
  uint32_t GetType() const override { return kType; }
  const char* GetName() const override { return "RemoveFromStore"; }
  void Trace(int, uint32_t) override {}
  bool IsADataSetOperation() const override { return true; }
  bool ConcernsDataSet(uint8_t) const override { return true; }

  bool GetFirstFlag() const { return first_ != 0; }
  bool GetNotifyDuplicas() const { return notify_ != 0; }

 private:
  uint8_t first_;
  uint8_t notify_;
};

class ChangeMasterStationOperation : public DOOperation {
 public:
  static constexpr uint32_t kType = 9;
  // Origin word of a master change made by the DO protocol (0: by fault
  // recovery).
  static constexpr uint32_t kFromProtocol = 4;

  // duplicationSet: the stations that hold duplicas (copied), or null.
  ChangeMasterStationOperation(DOHandle origin, DuplicatedObject* object, DOHandle previous, DOHandle next,
                               uint8_t sequence, const std::vector<uint32_t>* duplicationSet, uint32_t originWord);
  uint32_t GetType() const override { return kType; }
  const char* GetName() const override { return "ChangeMasterStation"; }
  void Trace(int, uint32_t) override {}
  bool IsADataSetOperation() const override { return true; }
  bool ConcernsDataSet(uint8_t) const override { return true; }
  // The new master, unless that is the local station.
  DOHandle GetTargetStation() const override;
  DOOperation* Clone() const override;

  DOHandle GetPreviousMaster() const { return previous_.GetHandle(); }
  DOHandle GetNewMaster() const { return next_.GetHandle(); }
  uint8_t GetSequence() const { return sequence_; }
  // Null when none was given.
  const std::vector<uint32_t>* GetDuplicationSet() const { return hasSet_ ? &set_ : nullptr; }
  uint32_t GetOriginWord() const { return originWord_; }

 private:
  DORef previous_;
  DORef next_;
  uint8_t sequence_;
  bool hasSet_;
  std::vector<uint32_t> set_;
  uint32_t originWord_;
};

class ChangeDupSetOperation : public DOOperation {
 public:
  static constexpr uint32_t kType = 10;
  // add: the station joins the duplication set (else it leaves it);
  // notify: on leaving, the duplicas are told.
  ChangeDupSetOperation(DOHandle origin, DuplicatedObject* object, DOHandle station, bool add, bool notify);
  uint32_t GetType() const override { return kType; }
  const char* GetName() const override { return "ChangeDupSet"; }
  void Trace(int, uint32_t) override {}
  bool IsADataSetOperation() const override { return true; }
  bool ConcernsDataSet(uint8_t) const override { return true; }
  // The station when adding; none when removing.
  DOHandle GetTargetStation() const override { return add_ == 1 ? station_.GetHandle() : DOHandle(0); }
  DOOperation* Clone() const override;

  DOHandle GetStation() const { return station_.GetHandle(); }
  DuplicatedObject* GetStationObject() const { return station_.GetObject(); }
  bool IsAdding() const { return add_ == 1; }
  bool GetNotify() const { return notify_ != 0; }
  // The master role goes with the duplica: the migration call it answers.
  void SetMigrationCallID(uint32_t callId) { migrationCallId_ = callId; }
  uint32_t GetMigrationCallID() const { return migrationCallId_; }

 private:
  DORef station_;
  uint32_t add_;
  uint32_t notify_;
  uint32_t migrationCallId_ = 0;
  uint32_t marker_ = 1;
};

// The kit instance's safety executive (instance slot 5): approves or denies
// every operation. Operations of the local station are approved without
// asking while approve-local is set; others go to the game's approval
// callback, and every operation is approved while there is none.
class SafetyExecutive : public RootObject, public InstanceControl {
 public:
  static constexpr uint32_t kSlot = 5;
  using ApprovalCallback = bool (*)(Operation* operation);

  SafetyExecutive();
  static SafetyExecutive* GetInstance();

  // Installing a callback also sets approve-local.
  void SetApprovalCallback(ApprovalCallback callback);
  void SetApproveLocalOperations(bool approve) { approveLocal_ = approve ? 1 : 0; }
  bool IsApproved(Operation* operation) const;
  // IsApproved; a denial logs "An operation has been denied." and traces
  // the operation's denied event.
  bool Approve(Operation* operation) const;

 private:
  ApprovalCallback callback_ = nullptr;
  uint8_t approveLocal_ = 1;
};

}  // namespace Kit
