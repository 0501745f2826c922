// The kit core of a kit instance: the root component group, registered in
// instance slot 4, holding the instance's scheduler (whose lock is the
// scheduler lock) and its call-context register. Service entry points
// acquire it (the first acquisition creates it) and release it; the last
// release destroys it.
#pragma once

#include "kit/Core/InstanceControl.h"
#include "kit/Core/SystemComponent.h"

namespace Kit {

class CallContextRegister;
class Scheduler;

class Core : public SystemComponentGroup, public InstanceControl {
 public:
  static constexpr uint32_t kSlot = 4;

  // The current instance's core, made (and registered in slot 4) on first
  // use; each call takes one reference.
  static Core* Acquire();
  // Gives back one reference taken by Acquire.
  static void Release();
  // The core in slot 4 of the current instance, or null.
  static Core* GetInstance();

  const char* GetType() const override { return "Core"; }
  bool IsAKindOf(const char* type) const override;

  Scheduler* GetScheduler() { return scheduler_; }
  CallContextRegister* GetCallContextRegister() { return register_; }

 private:
  Core();
  ~Core() override;

  Scheduler* scheduler_;
  CallContextRegister* register_;
};

}  // namespace Kit
