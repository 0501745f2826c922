#include "game/objects/Dispatcher.h"

#include <cstring>

#include "console/core/Address.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"

namespace game {

namespace {

constexpr int32_t kKindGameEvent = 4;
constexpr int32_t kKindGameEventToo = 22;
constexpr int32_t kKindSecondEvent = 23;
constexpr int32_t kKindDominated = 35;
constexpr const char kDominatedPrefix[] = "Dominated ";
constexpr size_t kDominatedPrefixLength = sizeof(kDominatedPrefix) - 1;  // 10

const vrk::Symbol& EndOfTickHook() {
  static const vrk::Symbol hook("end_of_tick_process_msg");
  return hook;
}

vrk::Symbol NameOf(const vrk::WeakRef& handle) {
  vrk::Creature* c = HandleCreature(handle);
  return c != nullptr ? c->GetName() : vrk::Symbol();
}

// The name with a leading "Dominated " removed.
vrk::Symbol WithoutDominatedPrefix(const vrk::Symbol& name) {
  const char* text = name.GetText();
  if (std::strncmp(text, kDominatedPrefix, kDominatedPrefixLength) != 0) return name;
  return vrk::Symbol(text + kDominatedPrefixLength);
}

int32_t Word(const vrk::Symbol& name) { return name.GetIndex(); }

}  // namespace

bool CallScriptEvent(vrk::ScriptObject* object, const char* className, int32_t index, int32_t argument) {
  return CallScriptEvent(object, className, index, 1, &argument);
}

bool CallScriptEvent(vrk::ScriptObject* object, const char* className, int32_t index, int32_t argc,
                     int32_t* args) {
  if (object == nullptr || index < 0) return false;
  const vrk::Symbol wanted(className);
  int depth = 0;
  for (const vrk::ScriptClass* cls = object->GetClass(); cls != nullptr && depth < vrk::ScriptClass::kMaxChainDepth;
       cls = cls->GetParent(), ++depth) {
    if (cls->GetName().GetKey() != wanted) continue;
    if (index >= cls->Declarations().GetCount()) return false;
    const uint32_t slot = cls->Declarations()[index].slot;
    vrk::ScriptFunction* function = object->GetFunction(object->GetState(), slot);
    if (function == nullptr || function->declaration.get() == nullptr) return false;
    vrk::CallScriptFunction(object, function, argc, args, nullptr);
    return true;
  }
  return false;
}

vrk::String Dispatcher::GetTypeName() const { return vrk::String("dispatcher"); }

vrk::ScriptObject* Dispatcher::Script() const {
  vrk::Creature* owner = GetOwner();
  vrk::ScriptObject* script = owner != nullptr ? owner->GetScriptObject() : nullptr;
  return script != nullptr && script->IsA(vrk::Symbol(kScriptClass)) ? script : nullptr;
}

void Dispatcher::CallHook(vrk::ScriptObject* script, int32_t hook, int32_t argument) {
  CallScriptEvent(script, kScriptClass, hook, argument);
}

template <class T>
bool Dispatcher::Append(std::vector<T>& queue, T entry) {
  if (static_cast<int32_t>(queue.size()) >= kMaxQueued) {
    vrk::ReportError("dispatcher: queue full (%d entries); event dropped\n", kMaxQueued);
    return true;
  }
  queue.push_back(std::move(entry));
  if (vrk::Creature* owner = GetOwner()) owner->EnableMessageHook(EndOfTickHook());
  return true;
}

bool Dispatcher::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case 2:
      return true;
    case vrk::kMsgEndOfTick:
      Flush();
      return true;
    case kMsgNullQuery:
      if (message.payload != nullptr) *static_cast<console::Ptr32<void>*>(message.payload) = nullptr;
      return true;
    default:
      break;
  }
  vrk::ScriptObject* script = Script();
  if (script == nullptr) return false;
  return Queue(message, script);
}

// The messages that need the dispatcher script.
bool Dispatcher::Queue(const vrk::CreatureMessage& message, vrk::ScriptObject* script) {
  switch (message.GetId()) {
    case kMsgCinematicStarted:
      CallHook(script, kHookCinematicStarted, Word(message.Payload<CinematicNotice>()->name));
      return true;
    case kMsgCinematicEnded:
      CallHook(script, kHookCinematicEnded, Word(message.Payload<CinematicNotice>()->name));
      return true;
    case kMsgCinematicCommand:
      if (message.Payload<CinematicCommand>()->skip == 0)
        CallHook(script, kHookCinematicCommand, message.Payload<CinematicCommand>()->command);
      return true;
    case StateNotice::kId:
      return Append(queueC_, message.Payload<StateNotice>()->state);
    case CreatureNoticeA::kId:
      return Append(queueA_, NameOf(message.Payload<CreatureNoticeA>()->creature));
    case CreatureNoticeE::kId:
      return Append(queueE_, NameOf(message.Payload<CreatureNoticeE>()->creature));
    case GameEvent::kId: {
      const GameEvent* event = message.Payload<GameEvent>();
      return Append(queueB_, EventEntry{event->kind, NameOf(event->creature)});
    }
    case DestroyedNotification::kId:
      return Append(queueD_, message.Payload<DestroyedNotification>()->name);
    case PickupAnnouncementCue::kId:
      CallHook(script, kHookPlayerEvent, message.Payload<PickupAnnouncementCue>()->cue);
      return true;
    default:
      return false;
  }
}

void Dispatcher::Flush() {
  vrk::ScriptObject* script = Script();
  // Each queue is taken before its hooks run, so that a hook that raises
  // another event queues it for the next tick.
  std::vector<uint8_t> states;
  states.swap(queueC_);
  for (uint8_t state : states) CallHook(script, kHookState, state == 0 ? 1 : 0);
  std::vector<EventEntry> events;
  events.swap(queueB_);
  for (const EventEntry& e : events) {
    if (e.kind == kKindGameEvent || e.kind == kKindGameEventToo) CallHook(script, kHookGameEvent, Word(e.name));
    else if (e.kind == kKindSecondEvent) CallHook(script, kHookSecondGameEvent, Word(e.name));
    else if (e.kind == kKindDominated) {
      const vrk::Symbol rest = WithoutDominatedPrefix(e.name);
      CallHook(script, kHookDominated, Word(rest));
    }
  }
  std::vector<vrk::Symbol> names;
  names.swap(queueA_);
  for (const vrk::Symbol& n : names) CallHook(script, kHookQueueA, Word(n));
  names.clear();
  names.swap(queueD_);
  for (const vrk::Symbol& n : names) CallHook(script, kHookDestroyed, Word(n));
  names.clear();
  names.swap(queueE_);
  for (const vrk::Symbol& n : names) CallHook(script, kHookQueueE, Word(n));
  if (vrk::Creature* owner = GetOwner()) owner->DisableMessageHook(EndOfTickHook());
}

int32_t Dispatcher::GetPendingCount() const {
  return static_cast<int32_t>(queueA_.size() + queueB_.size() + queueC_.size() + queueD_.size() + queueE_.size());
}

// A count outside 0..kMaxQueued marks the saved state as damaged: nothing
// more is read from it.
void Dispatcher::ReadNames(vrk::StateReader& reader, std::vector<vrk::Symbol>& out) {
  const int32_t count = reader.ReadInt(0);
  if (count < 0 || count > kMaxQueued) {
    if (count != 0) vrk::ReportError("dispatcher: saved name count %d out of range\n", count);
    return;
  }
  for (int32_t i = 0; i < count && !reader.Failed(); ++i) {
    vrk::String name;
    reader.ReadString(name, vrk::String());
    out.push_back(vrk::Symbol(name));
  }
}

void Dispatcher::RestoreState(const void*, vrk::StateReader& reader) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->ForceProcess();
  for (int group : {6, BroadcastGroups::kDestroyed, BroadcastGroups::kGameEvents}) BroadcastGroups::Push(group, owner);
  const int32_t events = reader.ReadInt(0);
  if (events < 0 || events > kMaxQueued) {
    vrk::ReportError("dispatcher: saved event count %d out of range\n", events);
    return;
  }
  for (int32_t i = 0; i < events && !reader.Failed(); ++i) {
    const int32_t kind = reader.ReadInt(0);
    vrk::String name;
    reader.ReadString(name, vrk::String());
    queueB_.push_back(EventEntry{kind, vrk::Symbol(name)});
  }
  ReadNames(reader, queueA_);
  ReadNames(reader, queueE_);
  if (GetPendingCount() > 0) owner->EnableMessageHook(EndOfTickHook());
}

void Dispatcher::SaveState(vrk::StateWriter& writer) {
  writer.WriteInt(static_cast<int32_t>(queueB_.size()));
  for (const EventEntry& e : queueB_) {
    writer.WriteInt(e.kind);
    writer.WriteString(vrk::String(e.name.GetText()));
  }
  for (const std::vector<vrk::Symbol>* names : {&queueA_, &queueE_}) {
    writer.WriteInt(static_cast<int32_t>(names->size()));
    for (const vrk::Symbol& n : *names) writer.WriteString(vrk::String(n.GetText()));
  }
}

void Dispatcher::Shutdown() { BroadcastGroups::LeaveAll(GetOwner()); }

vrk::Behavior* DispatcherFactory(vrk::Creature*) { return new Dispatcher; }

}  // namespace game
