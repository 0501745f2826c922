#include "kit/ObjDup/WKHandle.h"

#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DORef.h"

namespace Kit {
namespace {

WKHandle* s_list = nullptr;  // the last bound first
uint32_t s_nextSerial = 1;

bool InStore(DOHandle handle) { return DORef(handle).IsResolved(); }

}  // namespace

void WKHandle::Register(uint32_t classId) {
  if (registered_) return;  // listed once: a second link would close the list on itself
  next_ = s_list;
  s_list = this;
  registered_ = 1;
  handle_.SetClassID(classId);
  handle_.SetSerial(s_nextSerial & DOHandle::kSerialMask);
  ++s_nextSerial;
}

void WKHandle::ResetAll() {
  for (WKHandle* h = s_list; h != nullptr;) {
    WKHandle* next = h->next_;
    h->handle_ = 0;  // unbound: it names nothing until it is bound again
    h->registered_ = 0;
    h->created_ = 0;
    h->next_ = nullptr;
    h = next;
  }
  s_list = nullptr;
  s_nextSerial = 1;
}

bool WKHandle::AnyInDOS() {
  for (WKHandle* h = s_list; h != nullptr; h = h->next_) {
    if (InStore(h->handle_)) return true;
  }
  return false;
}

bool WKHandle::AllInDOS() {
  for (WKHandle* h = s_list; h != nullptr; h = h->next_) {
    if (!InStore(h->handle_)) return false;
  }
  return true;
}

bool WKHandle::AllDeclaredInDOS() {
  for (WKHandle* h = s_list; h != nullptr; h = h->next_) {
    if (DOClass::FindDOClass(h->handle_.GetClassID()) != nullptr && !InStore(h->handle_)) return false;
  }
  return true;
}

bool WKHandle::IsWellKnown(DOHandle handle) {
  for (WKHandle* h = s_list; h != nullptr; h = h->next_) {
    if (h->handle_ == handle) return true;
  }
  return false;
}

}  // namespace Kit
