// Message delivery to a creature, its behaviours and its timed tracks.
#include "world/creatures/CreatureDispatch.h"

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "script/ScriptObject.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureContacts.h"
#include "world/creatures/CreatureDraw.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/scripts/ScriptObjects.h"
#include "world/creatures/StateStream.h"

namespace vrk {

// ---------------------------------------------------------------------------
// Delivery

bool Creature::SendMessage(const CreatureMessage& message) {
  if ((state_ & kInitialised) == 0) return false;
  // Behaviours destroyed by any handler below stay readable until the
  // delivery returns.
  BehaviorDispatchScope scope;
  const bool engineMessage = message.IsEngineMessage();
  if (engineMessage && PreHandleMessage(message)) return true;
  bool handled = false;
  if (Behavior* main = mainBehavior_.get()) handled = DispatchMessageToBehaviors(main, message);
  // The script object gets the message whatever the behaviours answered.
  if (auto* script = dynamic_cast<CreatureScriptObject*>(scriptObject_.get())) {
    if (script->HandleMessage(message)) handled = true;
  }
  if (!handled && engineMessage) handled = HandleEngineMessage(message);
  return handled;
}

bool Creature::PreHandleMessage(const CreatureMessage& message) {
  switch (message.GetId()) {
    case kMsgReset: {
      // New instance parameters first; the reset itself goes on to the
      // behaviours and the default handling.
      const auto* reset = message.Payload<const ResetPayload>();
      if (reset != nullptr && reset->replace != 0) {
        parameters_ = reset->source;
        parametersExtent_ = RecordExtent();  // the sender's record, made by code
      }
      return false;
    }
    case kMsgProcess: {
      const uint32_t frame = GetCreatureFrame();
      if (lastProcessedFrame_ == frame) return true;  // once per frame
      // Stamped first: handlers below may send this creature more messages.
      lastProcessedFrame_ = frame;
      const float step = message.GetStep();
      TickTimedTracks(step);
      CreatureTrail::Update(dynamic_cast<CreatureTrail*>(GetComponent(kComponentTrails)), *this, step);
      if ((state_ & kHasController) != 0)
        if (CreatureController* controller = GetController()) controller->OnProcess(this, step);
      if (ScriptObject* script = scriptObject_.get()) script->ContinueExec(step);
      return false;
    }
    default:
      return false;
  }
}

bool Creature::HandleEngineMessage(const CreatureMessage& message) {
  switch (message.GetId()) {
    case kMsgSetMatrix:
      // A contact report places the creature at its pose.
      if (const Matrix* m = PoseOfSetMatrixPayload(message.payload)) SetMatrix(*m);
      return true;
    case kMsgReset:
      // Behaviours and script object are made anew, as at birth.
      DestroyBehaviors();
      state_ &= ~kInitialised;
      BindScriptObject();
      if (!s_deferInitialisation) Initialise(StateReader::Empty());
      RemoveComponent(kComponentReferenceTransform);
      return true;
    case kMsgOutOfWorld: {
      const auto* payload = message.Payload<const OutOfWorldPayload>();
      SetOutOfWorld(payload != nullptr && payload->outOfWorld != 0);
      return true;
    }
    case kMsgPathTrack: {
      const auto* track = message.Payload<const PathTrackPayload>();
      return track != nullptr && AttachPathTrack(this, *track);
    }
    case kMsgFindAnimation:
      // Another creature's script borrows an animation of this one's class.
      return AnswerFindAnimation(this, message.Payload<FindAnimationPayload>());
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Behaviours

Behavior* Creature::AddBehavior(BehaviorFactory factory, const void* parameters, const void* classData,
                                StateReader* reader, ScriptObject* container, const RecordExtent& parametersExtent,
                                const RecordExtent& classDataExtent) {
  Behavior* behavior = factory ? factory(this) : nullptr;
  if (behavior == nullptr) return nullptr;
  behavior->Link(this, factory, classData, container);
  behavior->SetExtents(parametersExtent, classDataExtent);
  if (container == nullptr && mainBehavior_.get() == nullptr) mainBehavior_ = behavior;
  behavior->Initialise(parameters);
  StateReader& state = reader ? *reader : StateReader::Empty();
  const bool wasCut = state.Failed();
  behavior->RestoreState(parameters, state);
  if (state.Failed() && !wasCut) {
    ReportError("Saved state of behaviour \"%s\" is cut off: the rest of it takes its defaults\n",
                behavior->GetTypeName().CStr());
  }
  return behavior;
}

void Creature::SaveInitialisationState(StateWriter& writer) const {
  writer.WriteBool((state_ & kRespawn) != 0);
  if (Behavior* main = mainBehavior_.get()) main->SaveState(writer);
}

// ---------------------------------------------------------------------------
// Timed tracks

TimedTrack::~TimedTrack() = default;

void* TimedTrack::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemCreature);
}

void TimedTrack::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

Creature::TimedTrackList::~TimedTrackList() {
  walking = 0;
  while (TimedTrack* track = head.get()) Remove(track);
  while (TimedTrack* track = removed.get()) {
    removed = track->nextRemoved_.get();
    delete track;
  }
}

// Unlinks track (which is on the list) and retires it.
void Creature::TimedTrackList::Remove(TimedTrack* track) {
  for (console::Ptr32<TimedTrack>* link = &head; link->get() != nullptr; link = &link->get()->next_) {
    if (link->get() != track) continue;
    *link = track->next_.get();
    Retire(track);
    return;
  }
}

// Frees a track that left the list, or, while the list is being walked,
// keeps it until the walk ends: the walk may stand on it, and its next link
// still leads on into the list.
void Creature::TimedTrackList::Retire(TimedTrack* track) {
  if (walking == 0) {
    delete track;
    return;
  }
  track->removed_ = true;
  track->nextRemoved_ = removed.get();
  removed = track;
}

void Creature::TickTimedTracks(float step) {
  TimedTrackList& list = timedTracks_;
  ++list.walking;
  for (TimedTrack* track = list.head.get(); track != nullptr; track = track->next_.get()) {
    if (!track->removed_) track->Update(step);
  }
  // The finished ones go after the walk.
  for (TimedTrack* track = list.head.get(); track != nullptr;) {
    TimedTrack* next = track->next_.get();
    if (track->IsFinished()) list.Remove(track);
    track = next;
  }
  if (--list.walking > 0) return;
  while (TimedTrack* track = list.removed.get()) {
    list.removed = track->nextRemoved_.get();
    delete track;
  }
}

void Creature::AddTimedTrack(TimedTrack* track, bool allowDuplicate) {
  if (track == nullptr) return;
  TimedTrackList& list = timedTracks_;
  if (!allowDuplicate) {
    for (console::Ptr32<TimedTrack>* link = &list.head; link->get() != nullptr; link = &link->get()->next_) {
      TimedTrack* old = link->get();
      if (old->id_ != track->id_) continue;
      if (old == track) return;  // already there
      // The new track takes the old one's place.
      track->next_ = old->next_.get();
      *link = track;
      list.Retire(old);
      return;
    }
  }
  track->next_ = list.head.get();
  list.head = track;
}

void Creature::DeleteTimedTracks() {
  while (TimedTrack* track = timedTracks_.head.get()) timedTracks_.Remove(track);
}

TimedTrack* Creature::FindTimedTrack(int32_t id) const {
  for (TimedTrack* track = timedTracks_.head.get(); track != nullptr; track = track->next_.get()) {
    if (track->id_ == id) return track;
  }
  return nullptr;
}

int32_t Creature::GetTimedTrackCount() const {
  int32_t count = 0;
  for (TimedTrack* track = timedTracks_.head.get(); track != nullptr; track = track->next_.get()) ++count;
  return count;
}

}  // namespace vrk
