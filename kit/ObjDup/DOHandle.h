// The identity of a duplicated object on every station: one 32-bit word,
// the class ID in the top 10 bits and the serial in the low 22. Value 0 is
// no object, and serial 0 is never a real object. Messages carry handles,
// never pointers.
#pragma once
#include <cstdint>

namespace Kit {

class Message;

class DOHandle {
 public:
  static constexpr uint32_t kClassShift = 22;
  static constexpr uint32_t kSerialMask = (1u << kClassShift) - 1u;
  // Class IDs are 0..1023.
  static constexpr uint32_t kClassLimit = 1u << (32 - kClassShift);
  static constexpr uint32_t kMaxSerial = kSerialMask;

  constexpr DOHandle(uint32_t value = 0) : value_(value) {}
  constexpr operator uint32_t() const { return value_; }

  static constexpr DOHandle Make(uint32_t classId, uint32_t serial) {
    return DOHandle((classId << kClassShift) | (serial & kSerialMask));
  }

  constexpr uint32_t GetValue() const { return value_; }
  void SetValue(uint32_t value) { value_ = value; }
  constexpr uint32_t GetClassID() const { return value_ >> kClassShift; }
  constexpr uint32_t GetSerial() const { return value_ & kSerialMask; }
  constexpr bool IsNull() const { return value_ == 0; }
  // A handle that can name an object: its serial is not 0.
  constexpr bool IsValid() const { return GetSerial() != 0; }

  void SetClassID(uint32_t classId) { value_ = (classId << kClassShift) | (value_ & kSerialMask); }
  // ORs the serial in; callers pass serials below 2^22.
  void SetSerial(const uint32_t& serial) { value_ = serial | (value_ & ~kSerialMask); }

  bool IsA(uint32_t classId) const { return GetClassID() == classId; }
  // The class registered under the handle's class ID is a kind of classId;
  // false when no class is registered there.
  bool IsAKindOf(uint32_t classId) const;
  // The class ID is one of the kit's own classes (below the first user ID).
  bool IsACoreDO() const;
  bool IsAUserDO() const { return !IsACoreDO(); }
  // The handle is one of the bound well-known handles.
  bool IsAWellKnown() const;
  // The registered class's name, or "Invalid DOClass".
  const char* GetClassName() const;

  // One 32-bit word, written as an integer or as a one-element array (the
  // same bytes).
  bool AddToMessage(Message* message) const;
  bool AddToMessageAsArray(Message* message) const;
  bool ExtractFromMessage(Message* message);

 private:
  uint32_t value_;
};

}  // namespace Kit
