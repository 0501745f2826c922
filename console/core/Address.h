// Converting between host pointers and the console's 32-bit addresses, and
// the 4-byte pointer slot used wherever a structure's layout is fixed at four
// bytes per pointer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "console/core/Memory.h"

namespace console {

// Whether a 32-bit address may be dereferenced as EE memory: main memory
// through any of its views, or the scratchpad.
inline bool IsEeAddress(uint32_t a) { return InEeRange(a, 1); }

[[noreturn]] void BadAddress(const void* p, const char* what);

// A host pointer's 32-bit address. The pointer must lie in EE memory (or be
// null); anything else is a programming error and ends the program.
inline uint32_t ToAddr(const void* p) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  if (p == nullptr) return 0;
  if (!InEeRange(v, 1)) BadAddress(p, "ToAddr");
  return static_cast<uint32_t>(v);
}

// The host pointer for a 32-bit EE address (0 gives null). Unchecked: use
// CheckedAddr for addresses that come from outside.
template <class T = void>
inline T* FromAddr(uint32_t a) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(a));
}

// Whether [a, a + size) meets the guard page below an EE thread's stack:
// the console has none there, but touching it would end the process.
bool TouchesStackGuard(uint32_t a, uint32_t size);

// The host pointer for an address from untrusted data, or null unless the
// size bytes from it lie inside one view of EE memory (InEeRange; size 0
// checks the address alone) and clear of the EE stacks' guard pages.
template <class T = void>
inline T* CheckedAddr(uint32_t a, uint32_t size = 1) {
  return InEeRange(a, size) && !TouchesStackGuard(a, size) ? FromAddr<T>(a) : nullptr;
}

// A pointer held in a 32-bit slot. Its target lives in EE memory; the slot
// stores the real address, so data laid out by the console's rules stays
// byte-exact.
template <class T>
class Ptr32 {
 public:
  Ptr32() = default;
  Ptr32(std::nullptr_t) {}
  Ptr32(T* p) : addr_(ToAddr(p)) {}  // NOLINT: converts like a pointer

  static Ptr32 FromRaw(uint32_t a) { Ptr32 r; r.addr_ = a; return r; }

  T* get() const { return FromAddr<T>(addr_); }
  uint32_t raw() const { return addr_; }
  void set_raw(uint32_t a) { addr_ = a; }

  operator T*() const { return get(); }  // NOLINT: reads like a pointer
  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  U& operator*() const { return *get(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return addr_ != 0; }

  Ptr32& operator=(T* p) { addr_ = ToAddr(p); return *this; }
  Ptr32& operator=(std::nullptr_t) { addr_ = 0; return *this; }
  bool operator==(const Ptr32&) const = default;

 private:
  uint32_t addr_ = 0;
};

static_assert(sizeof(Ptr32<int>) == 4);

}  // namespace console
