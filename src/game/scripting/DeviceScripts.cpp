#include "game/scripting/DeviceScripts.h"

#include <cstring>

#include "foundation/Random.h"
#include "foundation/WeakRef.h"
#include "script/ScriptClass.h"
#include "game/hud/PlayerHUD.h"
#include "game/objects/GameMessages.h"
#include "game/scripting/Vx2CreatureScript.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureScriptArgs.h"

namespace game {

namespace {

using vrk::creature_natives::Args;

int32_t NoEffect(vrk::ScriptObject*, int32_t, int32_t*, void*) { return 0; }
vrk::ScriptTask* NoTask(vrk::ScriptObject*, int32_t, int32_t*) { return nullptr; }
int32_t NullCreature(vrk::ScriptObject*, int32_t, int32_t*, void* result) {
  vrk::creature_natives::StoreCreature(result, nullptr);
  return 0;
}
int32_t AnswerFalse(vrk::ScriptObject*, int32_t, int32_t*, void* result) {
  vrk::creature_natives::StoreBool(result, false);
  return 0;
}

vrk::Creature* Owner(vrk::ScriptObject* o) {
  auto* object = dynamic_cast<vrk::CreatureScriptObject*>(o);
  return object != nullptr ? object->GetOwner() : nullptr;
}

void SendWord(vrk::Creature* to, uint32_t id, uint32_t word) {
  if (to != nullptr) to->SendMessage(vrk::CreatureMessage(id, 0, &word));
}

// dispatcherscript
int32_t RandomInRangeNative(vrk::ScriptObject* o, int32_t n, int32_t* w, void* result) {
  const Args a(o, n, w);
  auto* dispatcher = dynamic_cast<DispatcherScript*>(o);
  const int32_t value = dispatcher != nullptr ? dispatcher->RandomInRange(a.Int(0), a.Int(1)) : a.Int(0);
  vrk::creature_natives::StoreInt(result, value);
  return 0;
}
// The dispatcher's native 16: the HUD's inventory segment shows item 0.
int32_t ShowInventoryItemNative(vrk::ScriptObject*, int32_t, int32_t*, void*) {
  PlayerHUD::Instance().ShowInventoryItem(vrk::Symbol());
  return 0;
}
int32_t AddInventoryItemNative(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  AddInventoryItem(a.Int(0), a.Int(1), a.Bool(2));
  return 0;
}

// generatorscript 0, 1
template <bool On>
int32_t GeneratorSwitch(vrk::ScriptObject* o, int32_t, int32_t*, void*) {
  SendByteMessage(Owner(o), kMsgGeneratorSwitch, On);
  return 0;
}

// memorialwallscript 1, 2, 4: the wall's command word; 3: whether nobody
// claimed the query (the receiver sets the byte when it does).
template <uint32_t Command>
int32_t MemorialWallCommand(vrk::ScriptObject* o, int32_t, int32_t*, void*) {
  SendWord(Owner(o), kMsgMemorialWall, Command);
  return 0;
}
int32_t MemorialWallQuery(vrk::ScriptObject* o, int32_t, int32_t*, void* result) {
  uint32_t word = 0;
  if (vrk::Creature* owner = Owner(o)) owner->SendMessage(vrk::CreatureMessage(kMsgMemorialWallQuery, 0, &word));
  vrk::creature_natives::StoreBool(result, (word & 0xFF) == 0);
  return 0;
}

// giantmortarscript 0 (animation id, reference to a creature reference)
int32_t SetTargetNative(vrk::ScriptObject* o, int32_t n, int32_t* w, void*) {
  const Args a(o, n, w);
  auto* mortar = dynamic_cast<GiantMortarScript*>(o);
  const vrk::WeakRef* ref = a.Value<vrk::WeakRef>(1);
  if (mortar != nullptr && ref != nullptr) mortar->SetTarget(a.Int(0), ref->Get<vrk::Creature>());
  return 0;
}

struct Row {
  int32_t index;
  vrk::NativeFunction function;
};

void BindNoEffect(vrk::NativeType* type, int32_t count) {
  for (int32_t i = 0; i < count; ++i) BindIfDeclared(type, i, &NoEffect);
}

void BindRows(vrk::NativeType* type, int32_t count, std::initializer_list<Row> rows) {
  BindNoEffect(type, count);
  for (const Row& row : rows) BindIfDeclared(type, row.index, row.function);
}

// monsterscript: 50 natives without an effect; 0-7, 48 and 49 are latent.
void BindMonster(vrk::NativeType* type) {
  BindRows(type, 50, {{26, &NullCreature}, {27, &NullCreature}, {28, &NullCreature}, {47, &AnswerFalse}});
  for (int32_t i : {0, 1, 2, 3, 4, 5, 6, 7, 48, 49}) BindLatentIfDeclared(type, i, &NoTask);
}

}  // namespace

namespace {
bool Declared(vrk::NativeType* type, int32_t index) {
  vrk::ScriptClass* cls = type->GetBoundClass();
  return cls != nullptr && index >= 0 && index < cls->Functions().GetCount();
}
}  // namespace

bool BindIfDeclared(vrk::NativeType* type, int32_t index, vrk::NativeFunction callback) {
  return Declared(type, index) && type->BindFunction(index, callback);
}

bool BindLatentIfDeclared(vrk::NativeType* type, int32_t index, vrk::LatentNativeFunction callback) {
  return Declared(type, index) && type->BindFunctionB(index, callback);
}

int32_t DispatcherScript::RandomInRange(int32_t min, int32_t max) {
  if (min == max) return min;
  const uint32_t n = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
  auto draw = [&] {
    const uint32_t r = vrk::GetRandom().Next();
    return static_cast<int32_t>(static_cast<uint32_t>(min) + (n != 0 ? r % n : r));
  };
  for (int32_t i = 0; i < kMaxDraws; ++i) {
    const int32_t r = draw();
    if (r != lastRandom_) return lastRandom_ = r;
  }
  // After ten repeats the next draw stands; over the whole 32-bit range
  // (n wraps to 0) it is min.
  const int32_t r = draw();
  return lastRandom_ = n != 0 ? r : min;
}

bool AddInventoryItem(int32_t kind, int32_t count, bool flag) {
  vrk::Creature* player = vrk::GetPlayerCreature();
  if (player == nullptr || kind < 0 || kind > 46) return false;
  auto ammunition = [&](int32_t item) {
    GiveAmmunition m;
    m.ammunitionType = item;
    m.amount = count;
    m.markSeen = flag ? 1 : 0;
    SendGameMessage(player, m);
    return true;
  };
  auto pickup = [&](int32_t item) {
    PickupByKind m;
    m.kind = item;
    m.amount = static_cast<float>(count);
    m.markSeen = flag ? 1 : 0;
    SendGameMessage(player, m);
    return true;
  };
  auto weapon = [&](int32_t item) {
    GiveWeapon m;
    m.weaponId = item;
    m.markSeen = flag ? 1 : 0;
    SendGameMessage(player, m);
    return true;
  };
  auto biomod = [&](int32_t value) {
    GiveBiomod m;
    m.biomodType = value;
    SendGameMessage(player, m);
    return true;
  };
  if (kind <= 7) return ammunition(kind + 1);
  if (kind == 8) return pickup(2);
  if (kind <= 15) return ammunition(kind + 93);
  if (kind == 16) return ammunition(301);
  if (kind == 17) return ammunition(303);
  if (kind == 19) return pickup(3);
  if (kind == 20) return pickup(1);
  if (kind >= 22 && kind <= 30) return weapon(kind - 21);
  switch (kind) {
    case 31: return weapon(105);
    case 32: return weapon(201);
    case 33: return weapon(301);
    case 34: return weapon(303);
    case 36: return weapon(305);
    default: break;
  }
  if (kind >= 38 && kind <= 41) return biomod(kind - 38);
  if (kind >= 42) return biomod(kind - 37);
  return false;  // 18, 21, 35, 37
}

GiantMortarScript::~GiantMortarScript() {
  if (vrk::HandleEntry* entry = target_.get()) vrk::HandleData::ReleaseEntry(entry);
}

void GiantMortarScript::SetTarget(int32_t animation, vrk::Creature* target) {
  if (target == nullptr) return;
  animation_ = animation >= 4 ? 0 : animation;
  if (vrk::HandleEntry* old = target_.get()) vrk::HandleData::ReleaseEntry(old);
  const vrk::WeakRef ref = target->GetWeakRef();
  vrk::HandleData::AddRef(ref.GetHandle());
  target_ = ref.GetEntry();
}

vrk::Creature* GiantMortarScript::GetTarget() const {
  vrk::HandleEntry* entry = target_.get();
  void* object = entry != nullptr ? entry->object.get() : nullptr;
  return object != nullptr ? static_cast<vrk::Creature*>(object) : nullptr;
}

bool BindDeviceNatives(vrk::NativeType* type, const vrk::Symbol& typeName) {
  const char* name = typeName.GetText();
  if (std::strcmp(name, "dispatcherscript") == 0) {
    BindRows(type, 16, {{kNativeRandomInRange, &RandomInRangeNative}, {kNativeAddInventoryItem, &AddInventoryItemNative}});
    BindIfDeclared(type, kNativeShowInventoryItem, &ShowInventoryItemNative);
    BindIfDeclared(type, 17, &NoEffect);
  } else if (std::strcmp(name, "generatorscript") == 0) {
    BindRows(type, 3, {{0, &GeneratorSwitch<true>}, {1, &GeneratorSwitch<false>}});
  } else if (std::strcmp(name, "memorialwallscript") == 0) {
    BindRows(type, 5, {{1, &MemorialWallCommand<0>}, {2, &MemorialWallCommand<1>}, {3, &MemorialWallQuery},
                       {4, &MemorialWallCommand<2>}});
  } else if (std::strcmp(name, "giantmortarscript") == 0) {
    BindRows(type, 1, {{0, &SetTargetNative}});
  } else if (std::strcmp(name, "computerscript") == 0) {
    BindNoEffect(type, 1);
  } else if (std::strcmp(name, "eballscript") == 0 || std::strcmp(name, "signalfacescript") == 0) {
    BindNoEffect(type, 2);
  } else if (std::strcmp(name, "simpledetectorscript") == 0) {
    BindNoEffect(type, 9);
  } else if (std::strcmp(name, "splinerscript") == 0) {
    BindNoEffect(type, 6);
  } else if (std::strcmp(name, "monsterscript") == 0) {
    BindMonster(type);
  } else if (std::strcmp(name, "spiderbotscript") == 0) {
    BindLatentIfDeclared(type, 0, &NoTask);
  } else {
    return false;
  }
  return true;
}

}  // namespace game
