#include "game/scripting/DetectorScript.h"

#include <cfloat>
#include <cmath>

#include "foundation/DebugOutput.h"
#include "foundation/MemCategory.h"
#include "foundation/String.h"
#include "game/cinematics/LevelCinematics.h"
#include "game/objects/ContactReport.h"
#include "game/objects/Dispatcher.h"  // script events
#include "game/scripting/DeviceScripts.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureScriptArgs.h"

namespace game {

namespace {

constexpr const char* kClassName = "detectorscript";

bool IsPlayer(vrk::Creature* creature) {
  vrk::Behavior* main = creature != nullptr ? creature->GetMainBehavior() : nullptr;
  return main != nullptr && main->GetTypeName().Compare("player") == 0;
}

int32_t NoEffect(vrk::ScriptObject*, int32_t, int32_t*, void*) { return 0; }

int32_t SetRangeNative(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const vrk::creature_natives::Args a(o, n, w);
  if (auto* detector = dynamic_cast<DetectorScript*>(o)) detector->SetRange(a.Float(0));
  return 0;
}

class NTDetectorScript : public vrk::NativeType {
 public:
  NTDetectorScript()
      : vrk::NativeType(vrk::SymbolPair(vrk::Symbol("native")), vrk::SymbolPair(vrk::Symbol(kClassName))) {}
  bool Bind(vrk::ScriptClass* cls) override {
    if (!vrk::NativeType::Bind(cls)) return false;
    for (int32_t i = 0; i < kNativeSetRange; ++i) BindIfDeclared(this, i, &NoEffect);
    BindIfDeclared(this, kNativeSetRange, &SetRangeNative);
    return GetBindResult();
  }
  vrk::ScriptObject* CreateObject(vrk::ScriptClass* cls) override {
    return cls != nullptr ? new (vrk::kScriptInstCategory) DetectorScript(cls) : nullptr;
  }
};

}  // namespace

bool RaiseScriptEvent(vrk::ScriptObject* object, const char* className, int32_t index) {
  return CallScriptEvent(object, className, index, 0, nullptr);
}

void DetectorScript::Initialise(vrk::StateReader& reader) {
  InitEvents();
  vrk::ScriptedObject::Initialise(reader);
}

void DetectorScript::InitEvents() {
  timer_ = FLT_MAX;
  range_ = 0.0f;
  inRange_ = false;
  firstTimeDone_ = false;
  firstContactDone_ = false;
  hasInRangeHandler_ = HasEventHandler(vrk::Symbol("onplayerinrange"), false);
  hasLeftRangeHandler_ = HasEventHandler(vrk::Symbol("onplayerleftrange"), false);
  hasFirstTimeHandler_ = HasEventHandler(vrk::Symbol("onfirsttimeplayerinrange"), false);
  SetProcessHook(hasInRangeHandler_ || hasLeftRangeHandler_ || hasFirstTimeHandler_);
}

void DetectorScript::SetProcessHook(bool on) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  const vrk::Symbol hook("process_msg");
  if (on) {
    owner->EnableMessageHook(hook);
  } else {
    owner->DisableMessageHook(hook);
  }
}

void DetectorScript::Raise(Event event) {
  static const char* const kEventNames[] = {"onplayerinrange", "onplayerleftrange", "player contact",
                                            "onfirsttimeplayerinrange", "first player contact"};
  if (!RaiseScriptEvent(this, kClassName, event)) return;
  // The level's scripts show in the log by the events they answer.
  vrk::Creature* owner = GetOwner();
  vrk::GetDebugStream().Printf("detector %s: %s\n", owner != nullptr ? owner->GetName().GetText() : "-",
                               kEventNames[event]);
}

void DetectorScript::Tick(float dt) {
  if (!hasInRangeHandler_ && !hasLeftRangeHandler_ && !hasFirstTimeHandler_) return;
  timer_ += dt;
  if (!(timer_ > kTestInterval)) return;
  timer_ = 0.0f;
  vrk::Creature* player = vrk::GetPlayerCreature();
  vrk::Creature* owner = GetOwner();
  if (player == nullptr || owner == nullptr) return;
  const vrk::Vector4& p = player->GetPosition();
  const vrk::Vector4& q = owner->GetPosition();
  const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d <= range_) {
    if (inRange_) return;
    inRange_ = true;
    Raise(kPlayerInRange);
    if (firstTimeDone_) return;
    Raise(kFirstTimePlayerInRange);
    firstTimeDone_ = true;
    // Only the first entry was wanted: no more tests.
    if (!hasInRangeHandler_ && !hasLeftRangeHandler_) SetProcessHook(false);
  } else if (inRange_) {
    inRange_ = false;
    Raise(kPlayerLeftRange);
  }
}

void DetectorScript::OnContacts(const vrk::CreatureMessage& message) {
  int32_t count = 0;
  const ContactRecord* contacts = ContactsOf(message, count);
  for (int32_t i = 0; i < count; ++i) {
    if (!IsPlayer(ContactCreature(contacts[i]))) continue;
    SetProcessHook(true);
    Raise(kPlayerContact);
    if (!firstContactDone_) Raise(kFirstPlayerContact);
    firstContactDone_ = true;
  }
}

bool DetectorScript::HandleMessage(const vrk::CreatureMessage& message) {
  bool handled = false;
  if (message.GetId() == vrk::kMsgProcess) {
    const float* dt = message.Payload<float>();
    Tick(dt != nullptr ? *dt : 0.0f);
    handled = true;
  } else if (message.GetId() == kContactMessageId) {
    OnContacts(message);
    handled = true;
  }
  // The common game handling (the level cinematics' log, then the base).
  NoteLevelCinematicMessage(message);
  return vrk::ScriptedObject::HandleMessage(message) || handled;
}

vrk::NativeType* NewDetectorScriptType() { return new (vrk::kVrkScriptCategory) NTDetectorScript; }

}  // namespace game
