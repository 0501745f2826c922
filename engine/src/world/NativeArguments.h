// Reading the argument slots of native callbacks and writing their results
// (the calling convention is script/NativeType.h's). Slots and results that
// scripts pass lie in EE memory; addresses taken from slots are checked.
#pragma once
#include <cstdint>
#include <cstring>

#include "console/core/Address.h"
#include "foundation/Symbol.h"
#include "foundation/SymbolManager.h"

namespace vrk::native_args {

inline float Float(const int32_t* arguments, int i) {
  float f;
  std::memcpy(&f, &arguments[i], sizeof f);
  return f;
}

inline int32_t Int(const int32_t* arguments, int i) { return arguments[i]; }

// A native value or array passed by address: null for a null or bad address.
template <class T>
T* Value(const int32_t* arguments, int i, uint32_t size = sizeof(T)) {
  return console::CheckedAddr<T>(static_cast<uint32_t>(arguments[i]), size);
}

// A string slot's symbol, held by the returned Symbol for as long as the
// caller keeps it (the empty symbol for 0 or an index without a live entry).
inline Symbol Name(const int32_t* arguments, int i) {
  const auto index = static_cast<uint16_t>(static_cast<uint32_t>(arguments[i]) & 0xFFFF);
  const SymbolManager* manager = SymbolManager::s_instance;
  const SymbolEntry* entry = manager && index != 0 ? manager->GetEntry(index) : nullptr;
  return entry && entry->name ? Symbol(entry->name) : Symbol();
}

inline void PutFloat(void* result, float value) {
  if (result != nullptr) std::memcpy(result, &value, sizeof value);
}
inline void PutInt(void* result, int32_t value) {
  if (result != nullptr) std::memcpy(result, &value, sizeof value);
}
inline void PutBool(void* result, bool value) {
  if (result != nullptr) *static_cast<uint8_t*>(result) = value ? 1 : 0;
}

}  // namespace vrk::native_args
