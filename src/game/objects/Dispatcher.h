// The dispatcher ("dispatcher"): the bridge from game events to a level's
// script. It sits on a creature whose script object derives from
// "dispatcherscript", listens on broadcast groups 6, 5 and 4, queues what
// concerns scripts (destroyed notices, game events of a few kinds, names
// entering or leaving sets, state notices) and hands them to the script at
// the end of the tick in a fixed order. A few cinematic and player messages
// reach the script at once. Without such a script object nothing is
// handled or queued. Game events and the two name queues survive saving.
//
// The script's hooks are the event functions of "dispatcherscript", by
// declaration index (the argument in brackets): 0 cinematic started
// [symbol], 1 cinematic ended [symbol], 2 game event [symbol], 3 second
// game event [symbol], 4 dominated [symbol], 6 cinematic command [int],
// 7 state [byte], 8 queue A name [symbol], 9 player event cue [int],
// 10 destroyed [symbol], 11 queue E name [symbol].
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Symbol.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class ScriptObject;
}

namespace game {

enum DispatcherHook : int32_t {
  kHookCinematicStarted = 0,
  kHookCinematicEnded = 1,
  kHookGameEvent = 2,
  kHookSecondGameEvent = 3,
  kHookDominated = 4,
  kHookCinematicCommand = 6,
  kHookState = 7,
  kHookQueueA = 8,
  kHookPlayerEvent = 9,
  kHookDestroyed = 10,
  kHookQueueE = 11,
};

// Payloads of the cinematic messages the dispatcher passes on.
struct CinematicNotice {  // 0x3001F and 0x30027
  vrk::Symbol name;
  uint8_t value = 0;
};
struct CinematicCommand {  // 0x30029
  uint8_t skip = 0;
  int32_t command = 0;
};

class Dispatcher : public vrk::Behavior {
 public:
  static constexpr uint32_t kMsgNullQuery = 0x3000D;
  static constexpr uint32_t kMsgCinematicStarted = 0x3001F;
  static constexpr uint32_t kMsgCinematicEnded = 0x30027;
  static constexpr uint32_t kMsgCinematicCommand = 0x30029;
  // Each queue holds at most this many entries; more are reported and
  // dropped, so that a flood of events cannot exhaust memory.
  static constexpr int32_t kMaxQueued = 256;
  static constexpr const char* kScriptClass = "dispatcherscript";

  struct EventEntry {
    int32_t kind;
    vrk::Symbol name;
  };

  vrk::String GetTypeName() const override;  // "dispatcher"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  // Hands every queue to the script in order and empties them.
  void Flush();
  int32_t GetPendingCount() const;

 private:
  vrk::ScriptObject* Script() const;
  bool Queue(const vrk::CreatureMessage& message, vrk::ScriptObject* script);
  template <class T>
  bool Append(std::vector<T>& queue, T entry);
  void CallHook(vrk::ScriptObject* script, int32_t hook, int32_t argument);
  void ReadNames(vrk::StateReader& reader, std::vector<vrk::Symbol>& out);

  std::vector<vrk::Symbol> queueA_;
  std::vector<EventEntry> queueB_;
  std::vector<uint8_t> queueC_;
  std::vector<vrk::Symbol> queueD_;
  std::vector<vrk::Symbol> queueE_;
};

// Calls the event function at the declaration index of the script class
// named className in the object's class chain, for the object's current
// state, with argc argument words; false when there is none to call.
bool CallScriptEvent(vrk::ScriptObject* object, const char* className, int32_t index, int32_t argc,
                     int32_t* args);
// The same with one argument word.
bool CallScriptEvent(vrk::ScriptObject* object, const char* className, int32_t index, int32_t argument);

vrk::Behavior* DispatcherFactory(vrk::Creature* owner);

}  // namespace game
