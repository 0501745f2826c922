// Well-known DO handles: handles that every station gives the same DO
// without asking anyone (the session, the kit's singletons, the game's
// singletons). Each is bound to a class ID and the next well-known serial
// when its declaration set is initialised, so stations that initialise the
// same sets in the same order bind the same values. A kit teardown unbinds
// them all and starts the serials again at 1.
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOHandle.h"

namespace Kit {

class WKHandle {
 public:
  WKHandle() = default;
  WKHandle(const WKHandle&) = delete;
  WKHandle& operator=(const WKHandle&) = delete;
  // The list is not touched: handles live as long as the program.
  ~WKHandle() = default;

  // Binds the handle to classId and the next serial and lists it. A handle
  // that is already bound stays as it is.
  void Register(uint32_t classId);
  // Unbinds every listed handle and empties the list; the next serial is 1.
  static void ResetAll();
  // Some listed handle names a DO in the local store (false for none).
  static bool AnyInDOS();
  // Every listed handle names a DO in the local store (true for none).
  static bool AllInDOS();
  // Every listed handle whose class has a descriptor names a DO in the
  // local store: a handle of a class this kit does not build is not waited
  // for.
  static bool AllDeclaredInDOS();
  static bool IsWellKnown(DOHandle handle);

  DOHandle GetHandle() const { return handle_; }
  operator DOHandle() const { return handle_; }
  bool IsRegistered() const { return registered_ != 0; }
  bool IsCreated() const { return created_ != 0; }
  void SetCreated() { created_ = 1; }

 private:
  DOHandle handle_;
  uint8_t registered_ = 0;
  uint8_t created_ = 0;
  WKHandle* next_ = nullptr;
};

}  // namespace Kit
