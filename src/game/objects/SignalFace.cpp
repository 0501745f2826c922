#include "game/objects/SignalFace.h"

#include <cstring>

#include "collision/CollisionModel.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "game/objects/ContactReport.h"
#include "game/objects/Dispatcher.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"
#include "world/models/Model.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

constexpr const char* kScriptClass = "signalfacescript";

// Whether the creature's main behaviour is the player's.
bool IsPlayer(const vrk::Creature* creature) {
  const vrk::Behavior* main = creature != nullptr ? creature->GetMainBehavior() : nullptr;
  return main != nullptr && main->GetTypeName().Compare("player") == 0;
}

}  // namespace

SignalFace::~SignalFace() { vrk::DeleteCollisionModel(face_); }

vrk::String SignalFace::GetTypeName() const { return vrk::String("signalface"); }

// Parameters that do not fit their data give a face of no size.
void SignalFace::RestoreState(const void* parameters, vrk::StateReader& reader) {
  const auto* p = vrk::CheckedRecord<SignalFaceParameters>(parameters, GetParametersExtent(), "signal face");
  width_ = p != nullptr ? p->width : 0.0f;
  height_ = p != nullptr ? p->height : 0.0f;
  touched_ = reader.ReadBool(false) ? 1 : 0;
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  const vrk::ModelSet* set = owner->GetModelSet();
  if (set != nullptr && set->GetModelCount() > 1) owner->SelectModel(1);
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
  BuildFace();
}

void SignalFace::SaveState(vrk::StateWriter& writer) { writer.WriteBool(touched_ != 0); }

// Two triangles in the creature's y-z plane, w wide and h high, standing on
// its origin.
void SignalFace::BuildFace() {
  vrk::Creature* owner = GetOwner();
  vrk::RemoveObjectCollision(owner);
  vrk::DeleteCollisionModel(face_);
  const float w = width_ * 0.5f, h = height_;
  const vrk::Vector3 a(0, -w, 0), b(0, w, 0), c(0, w, h), d(0, -w, h);
  vrk::CollisionMeshDesc desc;
  desc.triangles.Add(vrk::CollisionTriangle{{a, b, c}});
  desc.triangles.Add(vrk::CollisionTriangle{{a, c, d}});
  face_ = vrk::BuildCollisionModel(desc);
  if (face_ == nullptr) return;
  const vrk::String name(owner->GetName().GetText());
  vrk::AddObjectCollision(owner, face_, false, &name, 0);
  vrk::SetObjectCollisionFlags(owner, kCategory, 0, -1);
}

void SignalFace::Shutdown() {
  if (vrk::Creature* owner = GetOwner()) vrk::RemoveObjectCollision(owner);
  vrk::DeleteCollisionModel(face_);
  face_ = nullptr;
}

bool SignalFace::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case kContactMessageId:
      Touch(message);
      return true;
    case vrk::kMsgProcess:
      SleepWhenIdle();
      return true;
    default:
      return false;
  }
}

// Every contact with the player runs the touch handler; the first one of
// the game also runs the first-touch handler.
void SignalFace::Touch(const vrk::CreatureMessage& message) {
  int32_t count = 0;
  const ContactRecord* contacts = ContactsOf(message, count);
  vrk::Creature* owner = GetOwner();
  for (int32_t i = 0; i < count; ++i) {
    if (!IsPlayer(ContactCreature(contacts[i]))) continue;
    owner->EnableMessageHook(vrk::Symbol("process_msg"));
    vrk::ScriptObject* script = owner->GetScriptObject();
    CallScriptEvent(script, kScriptClass, kTouchHandler, 0);
    if (touched_ == 0) CallScriptEvent(script, kScriptClass, kFirstTouchHandler, 0);
    touched_ = 1;
  }
}

void SignalFace::SleepWhenIdle() {
  vrk::Creature* owner = GetOwner();
  vrk::ScriptObject* script = owner != nullptr ? owner->GetScriptObject() : nullptr;
  if (script == nullptr) return;
  vrk::ScriptTask* exec = script->GetExec();
  if (exec == nullptr || !exec->IsRunning()) owner->DisableMessageHook(vrk::Symbol("process_msg"));
}

vrk::Behavior* SignalFaceFactory(vrk::Creature*) { return new SignalFace; }

}  // namespace game
