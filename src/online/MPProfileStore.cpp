#include "online/MPProfileStore.h"

void OnMemoryCardRemoved(int32_t port) {
  MPProfileStore* store = MPProfileStore::Get();
  if (store && port >= 0 && port < 2) store->removed_ |= 1u << port;
}
