// Kit instances: each has a table of eight registered objects (slot 1 the
// network object, 2 the DO store, 4 the kit core with the scheduler, 5 the
// safety executive, 6 the DO core component). This system runs one instance,
// context 0.
#pragma once
#include <cstdint>

namespace Kit {

class InstanceControl {
 public:
  static constexpr uint32_t kSlots = 8;

  // Always 0: one kit instance.
  static uint32_t GetCurrentContext() { return 0; }
  // The object in slot of the current instance, null when empty; a slot of
  // 8 or more records 0xE0000003 and yields -1.
  static InstanceControl* GetInstance(uint32_t slot);
  // Registers object in slot (false for a slot of 8 or more, 0xE0000003).
  static bool Register(uint32_t slot, InstanceControl* object);
  static void Unregister(uint32_t slot);

  virtual ~InstanceControl() = default;
};

}  // namespace Kit
