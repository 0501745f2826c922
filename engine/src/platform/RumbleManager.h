// Rumble: effects named by designers in the tune record "rumbledatabase",
// played on one of three controllers for their duration (or until stopped),
// aged once a frame by the game's scaled time, and turned into the pad's
// motor settings.
//
// The record's data block (relocated 32-bit addresses into the block):
//   0  pointer to the definition array
//   4  int32 number of definitions
// Definition (24 bytes): pointer to the name (NUL-terminated; null: unused
// entry), float duration in seconds (0: until stopped), pointer to this
// console's parameters {int32 small motor (1 = on), float big-motor level
// 0 ... 1}, 12 bytes for other consoles. The block is outside data: an array,
// name or parameter block that does not lie wholly inside the block, or a
// count that does not fit, is reported and skipped.
//
// Effect names are matched in lower case.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/Symbol.h"
#include "platform/ControllerDevice.h"

namespace vrk {
class TuneData;
}

class RumbleEffect : public InputHeapObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  RumbleEffect(const vrk::Symbol& name, float duration) : name_(name), duration_(duration) {}
  virtual ~RumbleEffect() = default;

  const vrk::Symbol& GetName() const { return name_; }
  float GetDuration() const { return duration_; }

 private:
  vrk::Symbol name_;
  float duration_;
};

class PS2RumbleEffect : public RumbleEffect {
 public:
  PS2RumbleEffect(const vrk::Symbol& name, float duration, bool small, float big)
      : RumbleEffect(name, duration), small_(small), big_(big) {}
  bool GetSmallMotor() const { return small_; }
  float GetBigMotor() const { return big_; }

 private:
  bool small_;
  float big_;
};

// One definition of the database, checked and decoded.
struct RumbleDefinition {
  const char* name = nullptr;  // inside the record's block
  float duration = 0.0f;
  int32_t smallMotor = 0;
  float bigMotor = 0.0f;
};

// Decodes the definitions of a "rumbledatabase" block; entries that are
// unused are skipped, bad ones are reported (naming the record) and skipped.
// False when the header itself is bad (nothing decoded).
bool ReadRumbleDatabase(const uint8_t* block, uint32_t size,
                        vrk::Array<RumbleDefinition>& out);

class RumbleManager : public InputHeapObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr int32_t kNumControllers = 3;
  static constexpr const char* kDatabaseName = "rumbledatabase";
  static constexpr int32_t kDefinitionSize = 24;

  struct Instance {
    RumbleEffect* effect;
    float remaining;
    bool infinite;
  };
  using InstanceList = vrk::List<Instance>;

  RumbleManager();
  virtual ~RumbleManager();

  virtual RumbleEffect* CreateEffect(const vrk::Symbol& name, const RumbleDefinition& definition) = 0;
  virtual void Output(const InstanceList& list) = 0;
  virtual void AllOff() = 0;

  // Registers an effect per named definition under its lower-cased name (a
  // name defined twice keeps the later definition).
  void CreateEffects(const vrk::Array<RumbleDefinition>& definitions);
  RumbleEffect* FindEffect(const char* name) const;
  // Restarts the effect on the controller (0 ... 2); false for an unknown
  // effect or controller.
  bool Play(const char* name, int32_t controller);
  bool Stop(const char* name, int32_t controller);
  // Every list emptied, the motors off at once.
  void StopAll();
  void Enable() { enabled_ = true; }
  void Disable() { enabled_ = false; }
  bool IsEnabled() const { return enabled_; }
  // Once a frame.
  void Update(float dt);
  // StopAll, then every effect deleted.
  void Shutdown();

  const InstanceList& GetInstances(int32_t controller) const { return lists_[controller]; }
  int32_t GetEffectCount() const { return static_cast<int32_t>(effects_.size()); }

 private:
  static bool IsController(int32_t controller) { return controller >= 0 && controller < kNumControllers; }
  static void RemoveInstances(InstanceList& list, const RumbleEffect* effect);

  bool enabled_ = true;
  vrk::Map<vrk::Symbol, RumbleEffect*, vrk::SymbolIndexLess> effects_{kCategory};
  InstanceList lists_[kNumControllers] = {InstanceList(vrk::kMemStlList), InstanceList(vrk::kMemStlList),
                                          InstanceList(vrk::kMemStlList)};
};

class PS2RumbleManager : public RumbleManager {
 public:
  RumbleEffect* CreateEffect(const vrk::Symbol& name, const RumbleDefinition& definition) override;
  // Small motor on when any instance has it on; big motor the largest level.
  // Every controller's list drives pad 0.
  void Output(const InstanceList& list) override;
  void AllOff() override;
};

// The global manager: created with the effects of "rumbledatabase" when that
// record is loaded (start-up), destroyed at shutdown.
void CreateRumbleManager();
void DestroyRumbleManager();
RumbleManager* GetRumbleManager();
