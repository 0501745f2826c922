// System components: named, reference-counted parts of the kit with a life
// cycle. States 1 Uninitialized, 2 Initializing, 4 Ready, 8 ReadyInUse,
// 16 Terminating, 32 TerminatingInUse, 64 Terminated; 128 and 256 are free
// states, from which and into which any move is allowed. Other moves follow
// the life cycle: Uninitialized or Terminated -> Initializing -> Ready (or
// back to Uninitialized when initialisation fails); Ready <-> ReadyInUse;
// Ready -> Terminating, ReadyInUse -> TerminatingInUse -> Terminating ->
// Terminated.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/RefCountedObject.h"
#include "kit/Core/String.h"

namespace Kit {

class SystemComponent : public RefCountedObject {
 public:
  enum State : int {
    kUninitialized = 1,
    kInitializing = 2,
    kReady = 4,
    kReadyInUse = 8,
    kTerminating = 16,
    kTerminatingInUse = 32,
    kTerminated = 64,
    kFreeState128 = 128,
    kFreeState256 = 256,
  };

  explicit SystemComponent(const char* name = "<unknown>");

  const String& GetName() const { return name_; }
  // The class's type name, and whether it is of the named kind (its own type
  // or a base's).
  virtual const char* GetType() const { return "SystemComponent"; }
  virtual bool IsAKindOf(const char* type) const;

  int GetState() const { return state_; }
  // Moves to state when the life cycle allows it; otherwise 0xE000000E and
  // false, and nothing changes.
  bool SetState(int state);
  static bool IsAllowed(int from, int to);

  // Drives an Uninitialized or Terminated component through Initializing to
  // Ready; true when it is Ready (or already usable). A failing
  // initialisation hook leaves it Uninitialized and reports the failure.
  bool MakeReady();

  // A Ready component becomes ReadyInUse; every use is counted. False when
  // the component is not usable.
  bool Use();
  // The last release returns ReadyInUse to Ready and TerminatingInUse to
  // Terminating.
  void ReleaseUse();
  uint32_t GetUseCount() const { return useCount_; }

  // Passes text to the error hook.
  void ReportError(const char* text);
  // One trace line under flags with the name, type and state.
  virtual void Trace(uint32_t flags);

 protected:
  // The initialisation hook (true: nothing to do).
  virtual bool Initialize() { return true; }
  // The error hook (empty).
  virtual void OnError(const char* text) { (void)text; }

 private:
  String name_;
  int state_ = kUninitialized;
  uint32_t useCount_ = 0;
};

// Keeps a component in use for a scope when it was usable.
class SystemComponentUse {
 public:
  explicit SystemComponentUse(SystemComponent* component);
  ~SystemComponentUse();
  SystemComponentUse(const SystemComponentUse&) = delete;
  SystemComponentUse& operator=(const SystemComponentUse&) = delete;
  bool IsUsable() const { return usable_; }
  // Ends the use now (the component is about to go); the destructor then
  // leaves it alone.
  void Drop();

 private:
  SystemComponent* component_;
  bool usable_;
};

// A component that holds components (a reference to each) and passes its
// trace to every one of them, indented.
class SystemComponentGroup : public SystemComponent {
 public:
  explicit SystemComponentGroup(const char* name = "<unknown>") : SystemComponent(name) {}
  ~SystemComponentGroup() override;

  const char* GetType() const override { return "SystemComponentGroup"; }
  bool IsAKindOf(const char* type) const override;

  void Add(SystemComponent* component);
  // False when component is not in the group.
  bool Remove(SystemComponent* component);
  uint32_t GetCount() const { return static_cast<uint32_t>(components_.size()); }
  // The first component named name, or null.
  SystemComponent* Find(const char* name) const;

  void Trace(uint32_t flags) override;

 private:
  std::vector<SystemComponent*> components_;
};

}  // namespace Kit
