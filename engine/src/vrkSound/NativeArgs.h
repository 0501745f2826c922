// Reading the argument slots of the sound natives and writing their results
// (the calling convention is script/NativeType.h's).
#pragma once
#include <cstdint>
#include <cstring>

#include "console/core/Address.h"

namespace vrk::sound_native_args {

inline float Float(const int32_t* arguments, int i) {
  float f;
  std::memcpy(&f, &arguments[i], sizeof f);
  return f;
}

inline int32_t Int(const int32_t* arguments, int i) { return arguments[i]; }

inline bool Bool(const int32_t* arguments, int i) { return (arguments[i] & 0xFF) != 0; }

// A native value or object passed by address: null for a null or bad
// address.
template <class T>
T* Value(const int32_t* arguments, int i, uint32_t size = sizeof(T)) {
  return console::CheckedAddr<T>(static_cast<uint32_t>(arguments[i]), size);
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

}  // namespace vrk::sound_native_args
