// "detectorscript": raises the level script's events when the player comes
// within range of the owner creature, leaves it, or touches it. The range
// test runs ten times a second on the owner's process hook, and only while
// the script implements one of the range events.
#pragma once
#include <cstdint>

#include "script/NativeType.h"
#include "world/scripts/ScriptObjects.h"

namespace game {

class DetectorScript : public vrk::ScriptedObject {
 public:
  // Declaration indexes of the class's events.
  enum Event : int32_t {
    kPlayerInRange = 0,
    kPlayerLeftRange = 1,
    kPlayerContact = 2,
    kFirstTimePlayerInRange = 3,
    kFirstPlayerContact = 4,
  };
  static constexpr float kTestInterval = 0.1f;

  explicit DetectorScript(vrk::ScriptClass* cls) : vrk::ScriptedObject(cls) {}

  // InitEvents before the script's first code runs (so that a SetRange
  // there is kept), then the base start.
  void Initialise(vrk::StateReader& reader) override;
  // Its own dispatch (process, contacts), then the common game handling.
  bool HandleMessage(const vrk::CreatureMessage& message) override;

  // Clears the state, finds which range events the script implements and
  // switches the owner's process hook accordingly.
  void InitEvents();
  void Tick(float dt);
  void SetRange(float range) { range_ = range; }

  float GetRange() const { return range_; }
  float GetTimer() const { return timer_; }
  bool IsInRange() const { return inRange_; }

 private:
  void OnContacts(const vrk::CreatureMessage& message);
  void Raise(Event event);
  void SetProcessHook(bool on);

  float timer_ = 0.0f;
  float range_ = 0.0f;
  bool inRange_ = false;
  bool hasInRangeHandler_ = false;
  bool hasFirstTimeHandler_ = false;
  bool hasLeftRangeHandler_ = false;
  bool firstTimeDone_ = false;
  bool firstContactDone_ = false;
};

// Natives 0-4 do nothing; 5 SetRange(float).
inline constexpr int32_t kNativeSetRange = 5;

vrk::NativeType* NewDetectorScriptType();

// Calls the handler that the object's current state (else its default
// state) has for the event declared at index by the native class
// className, without arguments; false when there is none.
bool RaiseScriptEvent(vrk::ScriptObject* object, const char* className, int32_t index);

}  // namespace game
