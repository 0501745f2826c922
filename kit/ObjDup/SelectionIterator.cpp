#include "kit/ObjDup/SelectionIterator.h"

#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/RootDO.h"

namespace Kit {

SelectionIteratorBase::SelectionIteratorBase(Selection* selection, bool validOnly)
    : selection_(selection), validOnly_(validOnly) {}

SelectionIteratorBase::~SelectionIteratorBase() {
  ScopedSchedulerLock hold;
  current_.Release();
  if (filter_ != nullptr) filter_->ReleaseRef();
}

void SelectionIteratorBase::SetFilter(DOFilter* filter) {
  if (filter != filter_) {
    if (filter != nullptr) filter->AcquireRef();
    if (filter_ != nullptr) filter_->ReleaseRef();
    filter_ = filter;
  }
  lower_ = filter_ != nullptr ? filter_->GetLowerBound() : DOHandle(0);
  upper_ = filter_ != nullptr ? filter_->GetUpperBound() : DOHandle(0xFFFFFFFFu);
}

DuplicatedObject* SelectionIteratorBase::GetCurrent() const {
  if (!current_.IsResolved()) {
    SystemError::SignalError(kErrBeyondEnd);
    return nullptr;
  }
  return current_.GetObject();
}

bool SelectionIteratorBase::CurrentPassesFilter() {
  DuplicatedObject* object = current_.GetObject();
  if (object == nullptr) return false;
  if (validOnly_ && !object->HoldsSelfReference()) return false;
  return filter_ == nullptr || filter_->Test(object);
}

// The member at handle becomes current (none for handle 0).
void SelectionIteratorBase::MoveTo(DOHandle handle) {
  DuplicatedObject* object = selection_ != nullptr && !handle.IsNull() ? selection_->Peek(handle) : nullptr;
  current_ = object;
  if (object == nullptr) current_.Release();
}

void SelectionIteratorBase::Advance() {
  while (!CurrentPassesFilter()) {
    if (!current_.IsResolved()) return;
    if (current_.GetHandle() > upper_) {
      current_.Release();
      return;
    }
    MoveTo(selection_->FindNextHandle(current_.GetHandle()));
  }
}

void SelectionIteratorBase::GotoStart() {
  ScopedSchedulerLock hold;
  MoveTo(selection_ != nullptr ? selection_->FindNextHandle(lower_) : DOHandle(0));
  Advance();
}

void SelectionIteratorBase::Next() {
  ScopedSchedulerLock hold;
  if (selection_ == nullptr || !current_.IsResolved()) return;
  MoveTo(selection_->FindNextHandle(current_.GetHandle()));
  Advance();
}

uint32_t SelectionIteratorBase::Count() {
  uint32_t n = 0;
  for (GotoStart(); !EndReached(); Next()) ++n;
  return n;
}

Selection* SelectionIteratorBase::GetStoreSelection(bool masters, bool duplicas) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return nullptr;
  if (masters && duplicas) return &store->GetAllDOs();
  if (masters) return store->GetSelection(DuplicatedObjectStore::kMasters);
  if (duplicas) return store->GetSelection(DuplicatedObjectStore::kDuplicas);
  return nullptr;
}

void TraceAllDOs(uint32_t flags, DOFilter* filter) {
  for (SelectionIterator<RootDO> it(true, true); !it.EndReached(); it.Next()) {
    DuplicatedObject* object = it.GetCurrent();
    if (filter == nullptr || filter->TestHandle(object->GetHandle())) object->Trace(flags);
  }
}

void RemoveStationFromDuplicationSets(DOHandle station) {
  for (SelectionIterator<RootDO> it(true, true); !it.EndReached(); it.Next()) {
    DuplicatedObject* object = it.GetCurrent();
    ScopedSchedulerLock hold;
    if (object->IsADuplicationMaster() && object->DuplicationSetContains(station)) {
      ChangeDupSetOperation op(station, object, station, false, false);
      object->ExecuteOperation(&op);
    }
    if (object->IsInCachedDuplicationSet(station)) object->RemoveFromCachedSet(station);
  }
}

}  // namespace Kit

