// Load requests of the base resource type.
#include "platform/LoadRequest.h"

#include "foundation/Alloc.h"
#include "foundation/ResourceInput.h"
#include "platform/ResourceType.h"

LoadRequest::~LoadRequest() = default;

void* LoadRequest::operator new(size_t size) noexcept { return operator new(size, vrk::kMemMisc); }

void* LoadRequest::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  vrk::Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void LoadRequest::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

void LoadRequest::operator delete(void* p, const vrk::MemCategory&) noexcept { operator delete(p); }

DefaultLoadRequest::DefaultLoadRequest(vrk::ResourceInput& input, const vrk::Symbol& name, ResourceType& type)
    : input_(&input), name_(name), type_(&type) {}

DefaultLoadRequest::~DefaultLoadRequest() = default;

int32_t DefaultLoadRequest::GetStatus() {
  // A synchronous reader must never wait on the disc: hold it back until the
  // whole rest of the chunk is buffered.
  return input_->GetAvailable() < input_->GetLimitRemaining() ? kWaiting : kFinished;
}

vrk::RefObject* DefaultLoadRequest::GetResult() { return type_->Read(*input_, name_); }
