#include "kit/ObjDup/DOFilter.h"

#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/RootDO.h"

namespace Kit {

bool IsADOFilter::Test(DuplicatedObject* object) {
  return object != nullptr && object->GetHandle().GetClassID() == classId_;
}

IsAKindOfDOFilter::IsAKindOfDOFilter(uint32_t classId) : classId_(classId), lower_(0xFFFFFFFFu), upper_(0) {
  const DOClassesTable* table = DOClassesTable::Get(false);
  const uint32_t n = table != nullptr ? table->GetCapacity() : 0;
  for (uint32_t c = 0; c < n; ++c) {
    const DOClass* d = table->GetClass(c);
    if (d == nullptr || !d->IsAKindOf(classId)) continue;
    const DOHandle low = DOHandle::Make(c, 0);
    const DOHandle high = DOHandle::Make(c + 1, 0).GetValue() - 1u;
    if (low < lower_) lower_ = low;
    if (high > upper_) upper_ = high;
  }
}

bool IsAKindOfDOFilter::Cached(uint32_t classId, bool (*ask)(uint32_t, uint32_t)) {
  if (classId != lastClassId_) {
    lastClassId_ = classId;
    lastAnswer_ = ask(classId, classId_);
  }
  return lastAnswer_;
}

bool IsAKindOfDOFilter::Test(DuplicatedObject* object) {
  if (object == nullptr) return false;
  const uint32_t c = object->GetHandle().GetClassID();
  if (c != lastClassId_) {
    lastClassId_ = c;
    lastAnswer_ = object->IsAKindOf(classId_);
  }
  return lastAnswer_;
}

bool IsAKindOfDOFilter::TestHandle(DOHandle handle) {
  return Cached(handle.GetClassID(),
                [](uint32_t c, uint32_t kind) { return DOHandle::Make(c, 0).IsAKindOf(kind); });
}

AndDOFilter::~AndDOFilter() {
  delete first_;
  delete second_;
}

DOHandle AndDOFilter::GetLowerBound() {
  const DOHandle a = first_->GetLowerBound(), b = second_->GetLowerBound();
  return a > b ? a : b;
}

DOHandle AndDOFilter::GetUpperBound() {
  const DOHandle a = first_->GetUpperBound(), b = second_->GetUpperBound();
  return a < b ? a : b;
}

NotDOFilter::~NotDOFilter() { delete operand_; }

namespace {

uint32_t RootDOClass() { return _DO_RootDO::s_uiClassID; }

}  // namespace

bool IsADuplicationMasterDOFilter::Test(DuplicatedObject* object) {
  return object != nullptr && object->IsADuplicationMaster();
}

bool IsADuplicationMasterDOFilter::TestHandle(DOHandle handle) {
  DORef ref(handle);
  DuplicatedObject* object = ref.GetTypedObject(RootDOClass());
  return object != nullptr && object->IsADuplicationMaster();
}

bool IsAWellKnownDOFilter::Test(DuplicatedObject* object) {
  return object != nullptr && object->IsAWellKnownDO() == wanted_;
}

bool IsAWellKnownDOFilter::TestHandle(DOHandle handle) {
  DORef ref(handle);
  return Test(ref.GetTypedObject(RootDOClass()));
}

bool CoreDOFilter::Test(DuplicatedObject* object) { return object != nullptr && object->IsACoreDO(); }

bool UserDOFilter::Test(DuplicatedObject* object) { return object != nullptr && !object->IsACoreDO(); }

}  // namespace Kit
