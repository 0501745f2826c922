// ID generators: the serials of new DOs. Each DO class has one IDGenerator
// DO, whose handle is fixed (IDGenerator's class ID, the served class's ID
// as serial). The station that creates the session creates them all as
// masters with the class's remaining serial space; a generator hands out
// serials from a current block of 16 and keeps the next block pending,
// taken from the master's range; another station asks the master for its
// blocks with "RequestIDRangeFromMaster". Before a class's generator exists on a
// station the class counts serials itself, and a generator's range starts
// after them, so no serial repeats in a session.
#pragma once
#include <cstdint>

#include "kit/Core/String.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/RootDO.h"

namespace Kit {

// Serials from m_uiFirst up to, not including, m_uiLast; empty when equal.
class Range : public DataSetBase {
 public:
  bool IsEmpty() const { return m_uiFirst >= m_uiLast; }
  uint32_t GetSize() const { return IsEmpty() ? 0 : m_uiLast - m_uiFirst; }
  // "m_uiFirst" and "m_uiLast" as "%d"; false for any other name.
  bool FormatVariable(const char* variable, String& text) const;

  uint32_t m_uiFirst = 0;
  uint32_t m_uiLast = 0;
};

class _DO_IDGenerator : public RootDO {
 public:
  // The index of m_rngMaster.
  static constexpr uint8_t kMasterRange = 1;
  static uint32_t s_uiClassID;
  static void RegisterClass(uint32_t classId);

  static bool UpdateDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time);
  static bool RefreshDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time);

  // On the master: the part of the class's serial space not yet handed out.
  Range m_rngMaster;

 protected:
  _DO_IDGenerator() { SetClassID(s_uiClassID); }
};

class IDGenerator : public _DO_IDGenerator {
 public:
  static constexpr uint32_t kBatchSize = 16;
  // No generator hands out this serial or any above it.
  static constexpr uint32_t kSerialLimit = 0x3FFFFE;
  // What a station that becomes the master skips of the master range.
  static constexpr uint32_t kMigrationSkip = 250;

  // A serial, true when one was had (non-zero). Away from the master a
  // block is asked for and, with a time-out, waited for (never while the
  // scheduler lock is held here: its answer could not come in).
  bool GetID(uint32_t& serial, uint32_t timeoutMs);
  // On the master, for another station: a block of count serials off the
  // master range; empty when this is no master, when count is more than a
  // batch or when the range is short.
  Range GrantRange(uint32_t count);
  // On the master: the master range becomes the smaller to the larger of a
  // and b, published as a dataset update; false elsewhere.
  bool SetRange(uint32_t a, uint32_t b);

  const Range& GetCurrentRange() const { return current_; }
  const Range& GetPendingRange() const { return pending_; }

  bool ApproveFaultRecovery() override { return true; }
  bool ApproveEmigration(uint32_t reason) override { return reason != 1; }
  void Trace(uint32_t flags) override;
  bool IsACoreDO() const override { return true; }
  bool IsAGlobalDO() const override { return true; }
  bool IsDuplicatedDuringJoin() const override { return true; }
  void OnOperationEnd(DOOperation* operation) override;

 private:
  bool TakeSerial(uint32_t& serial);
  void RequestRange();
  // A block of n serials off the master range (empty when fewer are left).
  Range TakeBlock(uint32_t n);

  Range current_;
  Range pending_;
  uint32_t batchSize_ = kBatchSize;
  // The block request to the master; its answer fills pending_.
  RMCContext request_{DOHandle(), true};
};

class _DOC_IDGenerator : public DOClassTemplate<_DO_IDGenerator, _DOC_RootDO> {
 public:
  explicit _DOC_IDGenerator(uint32_t classId);

  DuplicatedObject* CreateDO() override;
  bool IsAKindOf(uint32_t classId) const override;
  const char* GetClassName() const override { return "IDGenerator"; }
  void DeclareDataSets(bool release) override;
  bool FormatDataSetVariable(DuplicatedObject* object, const char* dataSet, const char* variable,
                             String& text) override;
  // "RequestIDRangeFromMaster": the count asked for; the block's first and
  // last serial back.
  bool DispatchCallMethod(CallMethodOperation* call) override;
  bool ExtractRMCResponse(RMCContext* context) override;
  uint32_t GetRequestIDRangeFromMasterID() const { return requestIDRange_; }

 private:
  uint32_t requestIDRange_;
};

}  // namespace Kit
