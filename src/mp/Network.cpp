#include "mp/Network.h"

#include <new>

#include "foundation/Alloc.h"
#include "kit/Core/Thread.h"
#include "kit/Product/KitGlue.h"

Network* Network::s_instance = nullptr;

void Network::Create(bool frontEnd) {
  if (s_instance) return;
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(Network), kCategory);
  if (p) s_instance = ::new (p) Network(frontEnd);
  StartKit();
}

// The kit runs on the game's main thread only: no worker or transport
// thread, and no locks (it is serviced once a frame from Update).
void Network::StartKit() {
  Kit::g_useThreads = 0;
  Kit::g_threadSafeOperation = 0;
  NetKitGlue::StartKit();  // a failure is traced by the glue; the game runs on
}

void Network::Destroy() {
  if (!s_instance) return;
  NetKitGlue::StopKit();
  s_instance->~Network();
  vrk::Alloc::s_defAllocator->Free(s_instance);
  s_instance = nullptr;
}

void Network::Update(float) { NetKitGlue::Service(0); }
void Network::DrawOverlay() {}
