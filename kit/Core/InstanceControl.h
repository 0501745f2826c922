// Kit instances: each has a table of eight registered objects (slot 1 the
// network object, 2 the DO store, 4 the kit core with the scheduler, 5 the
// safety executive, 6 the DO core component). This system runs one instance,
// context 0. One lock guards the table; lookups read it without the lock.
#pragma once
#include <cstdint>

namespace Kit {

class InstanceControl {
 public:
  static constexpr uint32_t kSlots = 8;
  // A slot that already holds another object.
  static constexpr uint32_t kErrSlotTaken = 0xE000000Fu;

  // Always 0: one kit instance.
  static uint32_t GetCurrentContext() { return 0; }
  // The object in slot of the current instance, null when empty; a slot of
  // 8 or more records 0xE0000003 and yields -1.
  static InstanceControl* GetInstance(uint32_t slot);
  // Registers object in slot: false for a slot of 8 or more (0xE0000003)
  // or one that holds another object (0xE000000F).
  static bool Register(uint32_t slot, InstanceControl* object);
  // Clears slot; false for a slot of 8 or more (0xE0000003).
  static bool Unregister(uint32_t slot);

  InstanceControl() = default;
  // Registers the object in slot of the current context; IsRegistered
  // tells whether that worked.
  explicit InstanceControl(uint32_t slot);
  InstanceControl(const InstanceControl&) = delete;
  InstanceControl& operator=(const InstanceControl&) = delete;
  // Unregisters an object that registered itself.
  virtual ~InstanceControl();

  bool IsRegistered() const { return registered_; }
  uint32_t GetSlot() const { return slot_; }

 private:
  uint32_t slot_ = kSlots;
  uint32_t context_ = 0;
  bool registered_ = false;
};

}  // namespace Kit
