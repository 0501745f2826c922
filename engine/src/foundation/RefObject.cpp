#include "foundation/RefObject.h"

#include "foundation/Alloc.h"

namespace vrk {

RefObject::~RefObject() { HandleData::ObjectDied(handle_); }

void RefObject::Delete() { delete this; }

void RefObject::Delete(RefObject* object) {
  if (object) object->Delete();
}

void* RefObject::operator new(size_t size) noexcept { return operator new(size, kMemMisc); }

void* RefObject::operator new(size_t size, const MemCategory& category) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void RefObject::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

void RefObject::operator delete(void* p, const MemCategory&) noexcept { operator delete(p); }

}  // namespace vrk
