// Walks over a selection in ascending handle order, within the handle
// bounds of a filter and skipping what it rejects. Each step takes the
// scheduler lock and releases it, so the selection may change while the
// loop body runs: the next step continues from the current handle, not from
// a position. The current DO is held by a reference while it is current.
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOFilter.h"
#include "kit/ObjDup/DORef.h"

namespace Kit {

class Selection;

class SelectionIteratorBase {
 public:
  // Reading the current DO at the end.
  static constexpr uint32_t kErrBeyondEnd = 0xA0000007u;

  // Walks selection (null: nothing); no filter, bounds 0 and 0xFFFFFFFF.
  explicit SelectionIteratorBase(Selection* selection, bool validOnly = true);
  SelectionIteratorBase(const SelectionIteratorBase&) = delete;
  SelectionIteratorBase& operator=(const SelectionIteratorBase&) = delete;
  virtual ~SelectionIteratorBase();

  // Takes a reference on filter (null: accept every DO) and its bounds.
  void SetFilter(DOFilter* filter);
  void GotoStart();
  void Next();
  bool EndReached() const { return !current_.IsResolved(); }
  // The current DO; at the end 0xA0000007 and null.
  DuplicatedObject* GetCurrent() const;
  // The number of DOs the walk from the start passes (the walk is left at
  // its end).
  uint32_t Count();

  // The store's selection of all DOs (both), its masters or its duplicas;
  // null for neither.
  static Selection* GetStoreSelection(bool masters, bool duplicas);

 private:
  bool CurrentPassesFilter();
  void MoveTo(DOHandle handle);
  void Advance();

  Selection* selection_;
  DORef current_;
  DOFilter* filter_ = nullptr;
  DOHandle lower_{0};
  DOHandle upper_{0xFFFFFFFFu};
  bool validOnly_;
};

// The DOs of type T (T::s_uiClassID and its derived classes) among the
// store's masters, duplicas or both, from the start.
template <class T>
class SelectionIterator : public SelectionIteratorBase {
 public:
  SelectionIterator(bool masters, bool duplicas) : SelectionIteratorBase(GetStoreSelection(masters, duplicas)) {
    auto* filter = new ("../ObjDup/SelectionIteratorTemplate", 128) IsAKindOfDOFilter(T::s_uiClassID);
    SetFilter(filter);
    filter->ReleaseRef();
    GotoStart();
  }
  T* Current() const { return static_cast<T*>(GetCurrent()); }
};

// The kit's own walks over the store.
// Every DO (whose handle filter accepts, when one is given) traces itself.
void TraceAllDOs(uint32_t flags, DOFilter* filter);
// A station that goes away leaves the duplication set of every master that
// is not migrating, and every cached duplication set.
void RemoveStationFromDuplicationSets(DOHandle station);

}  // namespace Kit
