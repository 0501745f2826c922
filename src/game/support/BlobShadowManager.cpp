#include "game/support/BlobShadowManager.h"

#include <new>

#include "foundation/Alloc.h"

BlobShadowManager* BlobShadowManager::s_instance = nullptr;

void BlobShadowManager::Create() {
  if (s_instance) return;
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(BlobShadowManager), kCategory);
  if (p) s_instance = ::new (p) BlobShadowManager();
}

void BlobShadowManager::Destroy() {
  if (!s_instance) return;
  s_instance->~BlobShadowManager();
  vrk::Alloc::s_defAllocator->Free(s_instance);
  s_instance = nullptr;
}

void BlobShadowManager::Update() {
  if (s_instance) ++s_instance->frames_;
}
