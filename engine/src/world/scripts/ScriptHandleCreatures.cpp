#include "world/scripts/ScriptHandleCreatures.h"

#include "foundation/GarbageCollector.h"
#include "foundation/WeakRef.h"
#include "script/ScriptObject.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/scripts/ScriptHandles.h"
#include "world/scripts/ScriptObjects.h"

namespace vrk {

void SoundHandle::SetAttached(Creature* creature) {
  attached_ = creature ? creature->GetWeakRef() : WeakRef();
}

namespace handle_creatures {

ScriptObject* ObjectArgument(const int32_t* arguments, int i) {
  GCObject* object = GarbageCollector::FindLive(static_cast<uint32_t>(arguments[i]));
  return dynamic_cast<ScriptObject*>(object);
}

Creature* OwnerCreature(ScriptObject* object) {
  const auto* script = dynamic_cast<CreatureScriptObject*>(object);
  return script ? script->GetOwner() : nullptr;
}

Creature* CreatureOfValue(const void* creatureValue) {
  return creatureValue ? static_cast<const WeakRef*>(creatureValue)->Get<Creature>() : nullptr;
}

Vector4 Translation(const Creature* creature) {
  const Matrix& m = creature->GetMatrixOrDefault();
  return Vector4(m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]);
}

void Send(Creature* creature, uint32_t id, void* payload) {
  creature->SendMessage(CreatureMessage(id, CreatureMessage::kModeTargeted, payload));
}

void ProcessEveryFrame(Creature* creature) { creature->ForceProcessFrameDt(); }

}  // namespace handle_creatures
}  // namespace vrk
