// Handles and class IDs from outside, looked up in a DO store: the input is
// a message payload of records {u32 handle, u16 class ID}. Each record goes
// through the store's lookups, references and typed access, the class
// table, the well-known handles and the filters and walks of selections.
// The store holds a few DOs of the kit's own classes. It is made for each
// input and gone after it: the store is the kit's one instance, and one
// left standing would be the store of every kit started later in the
// process (the replay test runs all targets in one).
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "kit/Core/Log.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOFilter.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/IDGenerator.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/Plugins/Message.h"

namespace {

// The store and its three DOs (null when it could not take the kit's
// instance slot).
Kit::DuplicatedObjectStore* MakeStore() {
  static const bool quiet = [] {
    Kit::EventLog::GetInstance()->SetThreshold(Kit::EventLog::kCritical + 1);  // lookups of unknown classes say so
    Kit::_DO_RootDO::RegisterClass(2);
    Kit::_DO_IDGenerator::RegisterClass(5);
    return true;
  }();
  (void)quiet;
  auto* store = new Kit::DuplicatedObjectStore;
  if (Kit::DuplicatedObjectStore::GetInstance() != store) {
    delete store;
    return nullptr;
  }
  for (Kit::DOHandle h : {Kit::DOHandle::Make(2, 1), Kit::DOHandle::Make(2, 7), Kit::DOHandle::Make(5, 2)}) {
    Kit::DuplicatedObject* o = Kit::DOCore::CreateDuplicaInstance(h, Kit::DOHandle::Make(3, 1), 2);
    if (o != nullptr) o->StartAddDuplica(nullptr, Kit::DOHandle::Make(3, 1));
  }
  return store;
}

void DropStore(Kit::DuplicatedObjectStore* store) {
  std::vector<uint32_t> held;
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) held.push_back(h);
  for (uint32_t h : held)
    if (Kit::DuplicatedObject* o = store->Find(h)) o->ForceDelete();
  if (store->GetAllDOs().GetCount() != 0) __builtin_trap();
  delete store;
}

void LookUp(Kit::DuplicatedObjectStore* store, Kit::DOHandle h, uint32_t classId) {
  Kit::DORef ref(h);
  if (Kit::DuplicatedObject* o = ref.GetTypedObject(classId)) {
    if (o->GetHandle() != h) __builtin_trap();
  }
  (void)h.GetClassName();
  (void)h.IsAKindOf(classId);
  (void)h.IsACoreDO();
  (void)h.IsAWellKnown();
  (void)Kit::DOClass::FindDOClass(classId);
  (void)Kit::DOClass::GetClassPolicy(classId);
  (void)Kit::DuplicatedObject::GetDOClass(h.GetClassID());
  (void)store->Find(h);
  (void)store->GetSelection(static_cast<int>(classId & 3));
  const Kit::DOHandle next = store->GetAllDOs().FindNextHandle(h);
  if (!next.IsNull() && next <= h) __builtin_trap();
  auto* kind = new Kit::IsAKindOfDOFilter(classId);
  (void)kind->TestHandle(h);
  Kit::SelectionIteratorBase walk(&store->GetAllDOs());
  walk.SetFilter(kind);
  kind->ReleaseRef();
  Kit::DOHandle last = 0;
  for (walk.GotoStart(); !walk.EndReached(); walk.Next()) {
    const Kit::DOHandle at = walk.GetCurrent()->GetHandle();
    if (at <= last) __builtin_trap();  // ascending, each once
    last = at;
  }
  Kit::IsADOFilter exact(classId);
  (void)exact.TestHandle(h);
}

}  // namespace

VX_FUZZ_TARGET(do_store) {
  Kit::DuplicatedObjectStore* store = MakeStore();
  if (store == nullptr) __builtin_trap();  // another store holds the slot
  Kit::Message out;
  if (out.AddUInt8Array(data, static_cast<uint32_t>(size))) {
    Kit::Message in(new Kit::Buffer(*out.GetBuffer()));
    Kit::DOHandle h;
    uint16_t classId = 0;
    while (h.ExtractFromMessage(&in) && in.ExtractUInt16(classId)) LookUp(store, h, classId);
    if (store->GetAllDOs().GetCount() != 3) __builtin_trap();
  }
  DropStore(store);
  if (Kit::DuplicatedObjectStore::GetInstance() != nullptr) __builtin_trap();
}
