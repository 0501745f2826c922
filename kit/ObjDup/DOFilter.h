// DO filters: reference-counted predicates over DOs and DO handles that also
// know the smallest and largest handle they can accept, so that a walk over
// a selection can skip whole classes (a class's DOs are one run of handles,
// its class ID being the top of the handle).
#pragma once
#include <cstdint>

#include "kit/Core/RefCountedObject.h"
#include "kit/ObjDup/DOHandle.h"

namespace Kit {

class DuplicatedObject;

class DOFilter : public RefCountedObject {
 public:
  virtual bool Test(DuplicatedObject* object) = 0;
  virtual bool TestHandle(DOHandle handle) = 0;
  virtual DOHandle GetLowerBound() { return 0; }
  virtual DOHandle GetUpperBound() { return 0xFFFFFFFFu; }
};

// The DOs of exactly one class.
class IsADOFilter : public DOFilter {
 public:
  explicit IsADOFilter(uint32_t classId) : classId_(classId) {}
  bool Test(DuplicatedObject* object) override;
  bool TestHandle(DOHandle handle) override { return handle.GetClassID() == classId_; }
  DOHandle GetLowerBound() override { return DOHandle::Make(classId_, 0); }
  DOHandle GetUpperBound() override { return DOHandle::Make(classId_ + 1, 0).GetValue() - 1u; }

 private:
  uint32_t classId_;
};

// The DOs of a class and of the classes derived from it. The answer for
// the last class asked is kept, so a run of DOs of one class costs one
// query of the class hierarchy.
class IsAKindOfDOFilter : public DOFilter {
 public:
  explicit IsAKindOfDOFilter(uint32_t classId);
  bool Test(DuplicatedObject* object) override;
  bool TestHandle(DOHandle handle) override;
  // From the lowest to the highest registered class of the kind (classes in
  // between that are not of it are rejected by Test); 0xFFFFFFFF and 0 when
  // no registered class is of it.
  DOHandle GetLowerBound() override { return lower_; }
  DOHandle GetUpperBound() override { return upper_; }

 private:
  bool Cached(uint32_t classId, bool (*ask)(uint32_t, uint32_t));
  uint32_t lastClassId_ = 0;
  bool lastAnswer_ = false;
  uint32_t classId_;
  DOHandle lower_;
  DOHandle upper_;
};

// Both filters (the second asked only when the first accepts); owns both.
class AndDOFilter : public DOFilter {
 public:
  AndDOFilter(DOFilter* first, DOFilter* second) : first_(first), second_(second) {}
  ~AndDOFilter() override;
  bool Test(DuplicatedObject* object) override { return first_->Test(object) && second_->Test(object); }
  bool TestHandle(DOHandle handle) override { return first_->TestHandle(handle) && second_->TestHandle(handle); }
  DOHandle GetLowerBound() override;
  DOHandle GetUpperBound() override;

 private:
  DOFilter* first_;
  DOFilter* second_;
};

// The operand's rejects; owns the operand.
class NotDOFilter : public DOFilter {
 public:
  explicit NotDOFilter(DOFilter* operand) : operand_(operand) {}
  ~NotDOFilter() override;
  bool Test(DuplicatedObject* object) override { return !operand_->Test(object); }
  bool TestHandle(DOHandle handle) override { return !operand_->TestHandle(handle); }

 private:
  DOFilter* operand_;
};

// DOs mastered by the local station.
class IsADuplicationMasterDOFilter : public DOFilter {
 public:
  bool Test(DuplicatedObject* object) override;
  bool TestHandle(DOHandle handle) override;
};

// DOs whose handle is (wanted) or is not a bound well-known handle.
class IsAWellKnownDOFilter : public DOFilter {
 public:
  explicit IsAWellKnownDOFilter(bool wanted) : wanted_(wanted) {}
  bool Test(DuplicatedObject* object) override;
  bool TestHandle(DOHandle handle) override;

 private:
  bool wanted_;
};

// The kit's own DOs.
class CoreDOFilter : public DOFilter {
 public:
  bool Test(DuplicatedObject* object) override;
  bool TestHandle(DOHandle handle) override { return handle.IsACoreDO(); }
};

// The game's DOs.
class UserDOFilter : public DOFilter {
 public:
  bool Test(DuplicatedObject* object) override;
  bool TestHandle(DOHandle handle) override { return !handle.IsACoreDO(); }
};

}  // namespace Kit
