// The game's script classes against compiled level scripts: the natives of
// "vx2creaturescript" (what each sends to whom), the "door" reference, the
// detector's range and contact events, and the device classes' natives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cinematics/CineData.h"
#include "cinematics/Cinematic.h"
#include "cinematics/CinematicPlayer.h"
#include "foundation/Random.h"
#include "foundation/String.h"
#include "game/objects/ContactReport.h"
#include "game/objects/GameMessages.h"
#include "game/scripting/DetectorScript.h"
#include "game/scripting/DeviceScripts.h"
#include "game/scripting/GameScriptTypes.h"
#include "game/scripting/ValueScriptNatives.h"
#include "game/scripting/Vx2CreatureScript.h"
#include "script/ScriptClass.h"
#include "script/ScriptVM.h"
#include "scriptsupport/ScriptFixture.h"
#include "platform/ControllerManager.h"
#include "platform/InputMap.h"
#include "support/EeRunner.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureNativeTypes.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureShadow.h"
#include "world/creatures/StateStream.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"
#include "world/scripts/ScriptObjects.h"

namespace {

using console::test::RunOnEe;
using script_fixture::EeBlock;

std::string NativePackage() {
  std::string s =
      "package native\n"
      "class creature native 4 4\n  native GetScriptObject() -> object<null>\nend\n"
      "class keycode native 4 2\nend\n"
      "class nanokey native 4 2\nend\n"
      "class login native 4 2\nend\n"
      "class door native 4 8\n  native SetSides(int a, int b)\nend\n"
      "class basecreaturescript native 0 0\nend\n"
      "class vx2creaturescript extends basecreaturescript native 0 0\n";
  for (int i = 0; i < game::kVx2CreatureScriptNatives; ++i) {
    s += "  native N" + std::to_string(i) + "(int a, int b) -> int\n";
  }
  s += "end\nclass detectorscript extends basecreaturescript native 0 0\n"
       "  decl onplayerinrange() slot 0\n  decl onplayerleftrange() slot 1\n  decl onplayertouch() slot 2\n"
       "  decl onfirsttimeplayerinrange() slot 3\n  decl onfirstplayertouch() slot 4\n";
  for (int i = 0; i < 6; ++i) s += "  native D" + std::to_string(i) + "(float r)\n";
  s += "end\n";
  struct Device {
    const char* name;
    int natives;
  };
  for (Device d : {Device{"dispatcherscript", 18}, {"generatorscript", 3}, {"memorialwallscript", 5},
                   {"giantmortarscript", 1}}) {
    s += std::string("class ") + d.name + " extends basecreaturescript native 0 0\n";
    for (int i = 0; i < d.natives; ++i) s += "  native F" + std::to_string(i) + "(int a, int b, int c) -> int\n";
    s += "end\n";
  }
  return s;
}

// A counting handler per event.
std::string Counter(const char* name) {
  return std::string("  var int ") + name + "\n  func on" + name + "()\n    lea.i " + name + "\n    ldi " + name +
         "\n    imm 1\n    add\n    st\n    ret\n  end\n";
}

const char* const kLevel = R"(
package lvl
import native
class Lever extends vx2creaturescript
  state idle
end
class FirstOnly extends detectorscript
  state idle
)";

std::string LevelPackage() {
  std::string s = kLevel;
  s += Counter("firsts") + "  dispatch 5\n  impl 3 0 onfirsts\nend\n";
  s += "class Watch extends detectorscript\n  state idle\n" + Counter("enters") + Counter("exits") +
       Counter("firsts") + Counter("touches") + Counter("firsttouches") +
       "  dispatch 5\n  impl 0 0 onenters\n  impl 1 0 onexits\n  impl 2 0 ontouches\n"
       "  impl 3 0 onfirsts\n  impl 4 0 onfirsttouches\nend\n";
  s += "class Dispatch extends dispatcherscript\n  state idle\nend\n";
  s += "class Generator extends generatorscript\n  state idle\nend\n";
  s += "class Wall extends memorialwallscript\n  state idle\nend\n";
  s += "class Mortar extends giantmortarscript\n  state idle\nend\n";
  return s;
}

struct Received {
  uint32_t id;
  uint32_t word0;
  uint32_t word1;
  uint32_t word2;
};

// How many payload bytes the recorder keeps: the records it looks into by
// their own size, every other payload as one word.
uint32_t RecordBytes(uint32_t id) {
  switch (id) {
    case game::GiveKeyItem::kFirstId:
    case game::GiveKeyItem::kSecondId:
    case game::GiveKeyItem::kThirdId:
      return sizeof(game::GiveKeyItem);
    case game::GiveWeapon::kId:
      return sizeof(struct game::GiveWeapon);
    case game::DoorSides::kId:
      return sizeof(game::DoorSides);
    case game::GiveAmmunition::kId:
      return sizeof(game::GiveAmmunition);
    case game::PickupByKind::kId:
      return sizeof(game::PickupByKind);
    default:
      return 4;
  }
}

// Records every message with its first payload words (no further than the
// record's size); answers the memorial wall's query by setting its byte when
// claimQuery is set.
class Recorder : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    const uint32_t id = m.GetId();
    if (id == vrk::kMsgProcess || id == vrk::kMsgFindAnimation || ((id >> 16) != 3 && (id >> 16) != 7)) return false;
    Received r{id, 0, 0, 0};
    if (auto* p = m.Payload<uint32_t>()) {
      uint32_t words[3] = {};
      std::memcpy(words, p, std::min<size_t>(RecordBytes(id), sizeof(words)));
      r.word0 = words[0];
      r.word1 = words[1];
      r.word2 = words[2];
      if (id == game::kMsgMemorialWallQuery && claimQuery) p[0] = 1;
    }
    received.push_back(r);
    return true;
  }
  vrk::String GetTypeName() const override { return vrk::String(typeName); }
  std::vector<Received> received;
  bool claimQuery = false;
  const char* typeName = "recorder";
};
vrk::Behavior* RecorderFactory(vrk::Creature*) { return new Recorder; }

class ScriptClasses : public script_fixture::ScriptFixture {
 protected:
  void SetUp() override {
    OpenScripts();
    RunOnEe([this] {
      vm_->AddNativeType(vrk::NewCreatureType());
      vm_->AddNativeType(vrk::NewBaseCreatureScriptType());
      game::RegisterGameScriptTypes();
    });
    vrk::ClearCreatureLists();
    vrk::InstallCreatureFrameCounter(&frame_);
    Load(NativePackage() + LevelPackage());
  }
  void TearDown() override {
    if (player_ != nullptr) vrk::RemovePlayerCreature(player_);
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    vrk::ClearCreatureLists();
    vrk::InstallCreatureFrameCounter(nullptr);
    CloseScripts();
  }

  vrk::Creature* Make(const char* name, const char* scriptClass = nullptr, vrk::Vector4 at = {0, 0, 0, 1},
                      vrk::Region* region = nullptr) {
    vrk::Creature* c = nullptr;
    RunOnEe([&] {
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol(name);
      setup.region = region;
      setup.mainBehavior = &RecorderFactory;
      if (scriptClass != nullptr) setup.scriptClass = Class("lvl", scriptClass);
      vrk::Creature::s_deferInitialisation = true;
      c = new vrk::Creature(setup);
      vrk::Creature::s_deferInitialisation = false;
      c->SetPosition(at);
      c->Initialise(vrk::StateReader::Empty());
    });
    return c;
  }
  vrk::Creature* Player(vrk::Vector4 at = {0, 0, 0, 1}) {
    if (player_ == nullptr) {
      player_ = Make("player");
      Rec(player_)->typeName = "player";
      vrk::AddPlayerCreature(player_);
    }
    player_->SetPosition(at);
    return player_;
  }
  static Recorder* Rec(vrk::Creature* c) { return static_cast<Recorder*>(c->GetMainBehavior()); }

  // Native index of the native class on the object, with argument words.
  int32_t Call(const char* nativeClass, vrk::ScriptObject* object, int index, std::initializer_list<int32_t> args,
               int32_t presetResult = 0) {
    int n = 0;
    for (int32_t a : args) args_.As<int32_t>()[n++] = a;
    std::memcpy(result_.p, &presetResult, 4);
    vrk::ScriptFunction* f = Class("native", nativeClass)->GetFunction(index);
    EXPECT_TRUE(f != nullptr && f->nativeCallback != nullptr) << nativeClass << " native " << index;
    if (f != nullptr && f->nativeCallback != nullptr) {
      RunOnEe([&] { f->nativeCallback(object, n, args_.As<int32_t>(), result_.p); });
    }
    int32_t out;
    std::memcpy(&out, result_.p, 4);
    return out;
  }
  static int32_t Word(const vrk::Symbol& s) { return s.GetIndex(); }
  static int32_t Word(const void* p) { return static_cast<int32_t>(console::ToAddr(p)); }
  void Tick(vrk::Creature* c, float dt) {
    ++frame_;
    float step = dt;
    RunOnEe([&] { c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &step)); });
  }
  static bool ProcessHook(vrk::Creature* c) { return (c->GetFlagWord() & vrk::Creature::kFlagProcessHook) != 0; }

  vrk::Creature* player_ = nullptr;
  uint32_t frame_ = 100;
  EeBlock args_{64};
  EeBlock result_{16};
};

// One table over the natives of "vx2creaturescript": arguments, the
// message each sends and who receives it. Native 13 lower-cases the name
// and 22 does not; 4 ignores a creature that is no effect helper; 10-12
// send nothing for an unset key; 5-9 and 24 do nothing, 32 answers false.
TEST_F(ScriptClasses, CreatureScriptNativesSendTheirMessages) {
  vrk::Creature* lever = Make("lever", "Lever");
  vrk::Creature* lamp = Make("lamp");
  vrk::Creature* player = Player();
  vrk::ScriptObject* o = lever->GetScriptObject();
  ASSERT_NE(o, nullptr);
  EeBlock key(8);
  const vrk::Symbol upper("LAMP"), lower("lamp"), blue("blue");
  enum Who { kNobody, kLamp, kPlayer };
  struct Row {
    int index;
    int32_t a0, a1;
    Who who;
    uint32_t id, word0;
  };
  const int32_t kKey = Word(key.p);
  const Row rows[] = {
      {13, Word(upper), 1, kLamp, 0x30002, 1},   {22, Word(upper), 1, kNobody, 0, 0},
      {22, Word(lower), 1, kLamp, 0x30002, 1},   {14, Word(upper), 0, kLamp, 0x70075, 0},
      {15, Word(upper), 0, kLamp, 0x3000B, 0},   {16, Word(lower), 1, kLamp, 0x30002, 0},
      {17, Word(lower), 1, kLamp, 0x30002, 0},   {18, Word(upper), 0, kLamp, 0x7005D, 0},
      {21, Word(lower), 1, kLamp, 0x70021, 1},   {23, Word(lower), 1, kLamp, 0x70060, 1},
      {25, Word(upper), 0, kLamp, 0x30002, 1},   {31, 1, 0, kPlayer, 0x70079, 1},
      {10, kKey, 0, kPlayer, 0x70008, 0},        {11, kKey, 0, kPlayer, 0x70007, 0},
      {12, kKey, 0, kPlayer, 0x70006, 0},        {4, Word(lower), 1, kNobody, 0, 0},
      {5, 0, 0, kNobody, 0, 0},                  {6, kKey, 0, kNobody, 0, 0},
      {7, kKey, Word(lower), kNobody, 0, 0},     {8, 0, 0, kNobody, 0, 0},
      {9, 0, 0, kNobody, 0, 0},                  {24, 7, 0, kNobody, 0, 0},
      {13, Word(vrk::Symbol("nobody")), 1, kNobody, 0, 0},
  };
  for (bool keySet : {false, true}) {
    RunOnEe([&] { *reinterpret_cast<vrk::Symbol*>(key.p) = keySet ? blue : vrk::Symbol(); });
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << "native " << r.index << (keySet ? " key set" : " key unset"));
      Rec(lamp)->received.clear();
      Rec(player)->received.clear();
      Call("vx2creaturescript", o, r.index, {r.a0, r.a1});
      const bool keyNative = r.index >= 10 && r.index <= 12;
      const Who who = keyNative && !keySet ? kNobody : r.who;
      ASSERT_EQ(Rec(lamp)->received.size(), who == kLamp ? 1u : 0u);
      ASSERT_EQ(Rec(player)->received.size(), who == kPlayer ? 1u : 0u);
      if (who == kNobody) continue;
      const Received& got = (who == kLamp ? Rec(lamp) : Rec(player))->received[0];
      EXPECT_EQ(got.id, r.id);
      if (keyNative) {
        EXPECT_EQ(got.word0 & 0xFFFF, blue.GetIndex());
      } else {
        EXPECT_EQ(got.word0 & 0xFF, r.word0);
      }
    }
  }
  EXPECT_EQ(Call("vx2creaturescript", o, game::kNativeAlwaysFalse, {}, 0x01010101) & 0xFF, 0);
  RunOnEe([&] { *reinterpret_cast<vrk::Symbol*>(key.p) = vrk::Symbol(); });
}

// Natives 2 and 3 start the level's cinematic of that name, 2 so that the
// pad may skip it and 3 not; 26 switches the owner's shadow (an owner
// without one is left alone).
TEST_F(ScriptClasses, CinematicAndShadowNativesActThroughThePlayerAndTheShadow) {
  vrk::RefPtr<vrk::Region> town;
  vrk::RefPtr<vrk::CinematicData> intro;
  RunOnEe([&] {
    CreateControllerManager();
    vrk::InitCinematicPlayer();
    town = vrk::RefPtr<vrk::Region>(new vrk::Region(vrk::Symbol("town")));
    ASSERT_TRUE(vrk::RegisterRegion(vrk::Symbol("town"), town.Get()));
    intro = vrk::RefPtr<vrk::CinematicData>(new (vrk::CinematicData::kCategory) vrk::CinematicData(
        vrk::Symbol("intro"), new vrk::Cinematic(vrk::Symbol("intro")), nullptr));
    town->AddCinematic(vrk::Symbol("intro"), intro.Get());
  });
  vrk::Creature* lever = Make("lever", "Lever", {0, 0, 0, 1}, town.Get());
  vrk::ScriptObject* o = lever->GetScriptObject();
  vrk::CinematicPlayer* player = vrk::GetCinematicPlayer();
  for (int native : {game::kNativePlayCinematicSkippable, game::kNativePlayCinematicFixed}) {
    SCOPED_TRACE(native);
    Call("vx2creaturescript", o, native, {Word(vrk::Symbol("intro"))});
    EXPECT_EQ(player->GetCurrent(), intro->GetCinematic());
    RunOnEe([&] { player->Update(0.01f); });
    EXPECT_EQ(player->GetSkipInput()->IsActive(), native == game::kNativePlayCinematicSkippable);
  }

  struct Shadow : vrk::ShadowController {
    Shadow() : vrk::ShadowController(kBlob) {}
    void Process(vrk::Creature*, float) override {}
    void Draw(vrk::Creature*) override {}
  };
  Call("vx2creaturescript", o, game::kNativeShowShadow, {0});  // no shadow: nothing
  auto* shadow = new Shadow;
  RunOnEe([&] { lever->SetController(shadow); });
  Call("vx2creaturescript", o, game::kNativeShowShadow, {0});
  EXPECT_FALSE(shadow->IsEnabled());
  Call("vx2creaturescript", o, game::kNativeShowShadow, {1});
  EXPECT_TRUE(shadow->IsEnabled());
  RunOnEe([&] {
    vrk::ShutdownCinematicPlayer();
    DestroyControllerManager();
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    intro = nullptr;
    town = nullptr;
    vrk::ShutdownRegions();
  });
}

// A door value is looked up once: a creature made after the first lookup
// is not found; a fresh value finds it. Native 20 sends {0, 0, reset 1},
// the door's own native the given sides with reset 0.
TEST_F(ScriptClasses, ADoorIsLookedUpOnce) {
  vrk::Creature* lever = Make("lever", "Lever");
  EeBlock early(16), fresh(16);
  vrk::NativeType* door = vm_->FindValueType(vrk::Symbol("door"));
  ASSERT_NE(door, nullptr);
  RunOnEe([&] {
    vrk::Symbol name("gate");
    door->ConstructValue(early.p, &name);
    door->ConstructValue(fresh.p, &name);
  });
  Call("vx2creaturescript", lever->GetScriptObject(), game::kNativeResetDoor, {Word(early.p)});
  vrk::Creature* gate = Make("gate");
  Call("vx2creaturescript", lever->GetScriptObject(), game::kNativeResetDoor, {Word(early.p)});
  EXPECT_TRUE(Rec(gate)->received.empty()) << "the first lookup found nothing and is not repeated";
  Call("vx2creaturescript", lever->GetScriptObject(), game::kNativeResetDoor, {Word(fresh.p)});
  Call("door", reinterpret_cast<vrk::ScriptObject*>(fresh.p), 0, {3, 4});
  ASSERT_EQ(Rec(gate)->received.size(), 2u);
  const Received& reset = Rec(gate)->received[0];
  EXPECT_EQ(reset.id, game::DoorSides::kId);
  EXPECT_EQ(reset.word0, 0u);
  EXPECT_EQ(reset.word1, 0u);
  EXPECT_EQ(reset.word2 & 0xFF, 1u);
  const Received& sides = Rec(gate)->received[1];
  EXPECT_EQ(sides.word0, 3u);
  EXPECT_EQ(sides.word1, 4u);
  EXPECT_EQ(sides.word2 & 0xFF, 0u);
  RunOnEe([&] {
    door->DestroyValue(early.p);
    door->DestroyValue(fresh.p);
  });
}

// A detector whose script has only the first-time event: the range events
// come ten times a second, the first entry turns the process hook off.
// Range 0 counts only the owner's exact position.
TEST_F(ScriptClasses, ADetectorWithOnlyTheFirstTimeEventStopsAfterIt) {
  vrk::Creature* gate = Make("gate", "FirstOnly", {10, 0, 0, 1});
  auto* detector = dynamic_cast<game::DetectorScript*>(gate->GetScriptObject());
  ASSERT_NE(detector, nullptr);
  EXPECT_EQ(detector->GetRange(), 0.0f);
  EXPECT_TRUE(ProcessHook(gate));
  Player({10, 0, 0.001f, 1});
  Tick(gate, 0.0f);
  EXPECT_EQ(Var(detector, "firsts"), 0) << "range 0: a point beside the owner is out of range";
  Player({10, 0, 0, 1});
  Tick(gate, 0.05f);
  EXPECT_EQ(Var(detector, "firsts"), 0) << "the timer was reset by the last test";
  Tick(gate, 0.06f);
  EXPECT_EQ(Var(detector, "firsts"), 1);
  EXPECT_FALSE(ProcessHook(gate));
}

// Entering, leaving and entering again: the enter event each time, the
// first-time event once; a large step tests once; a player contact raises
// the touch event each time and the first-touch event once.
TEST_F(ScriptClasses, ADetectorRaisesRangeAndTouchEvents) {
  vrk::Creature* gate = Make("gate", "Watch");
  auto* detector = dynamic_cast<game::DetectorScript*>(gate->GetScriptObject());
  ASSERT_NE(detector, nullptr);
  Call("detectorscript", detector, game::kNativeSetRange, {script_fixture::FloatBits(5.0f)});
  EXPECT_EQ(detector->GetRange(), 5.0f);
  struct Step {
    float x, dt;
    int enters, exits, firsts;
  };
  const Step steps[] = {{1, 0.0f, 1, 0, 1}, {1, 5.0f, 1, 0, 1}, {9, 0.05f, 1, 0, 1},
                        {9, 0.06f, 1, 1, 1}, {5, 0.2f, 2, 1, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.x);
    Player({s.x, 0, 0, 1});
    Tick(gate, s.dt);
    EXPECT_EQ(Var(detector, "enters"), s.enters);
    EXPECT_EQ(Var(detector, "exits"), s.exits);
    EXPECT_EQ(Var(detector, "firsts"), s.firsts);
    EXPECT_EQ(detector->GetTimer(), s.dt == 0.05f ? 0.05f : 0.0f) << "a test resets the timer, whatever the step";
  }
  EXPECT_TRUE(ProcessHook(gate));

  vrk::Creature* crate = Make("crate");
  EeBlock report(sizeof(game::ContactReport)), records(2 * sizeof(game::ContactRecord));
  RunOnEe([&] {
    auto* list = records.As<game::ContactRecord>();
    ::new (&list[0]) game::ContactRecord;
    ::new (&list[1]) game::ContactRecord;
    list[0].touching = crate;
    list[1].touching = Player();
    auto* r = ::new (report.p) game::ContactReport;
    r->count = 2;
    r->contacts = list;
  });
  for (int i = 0; i < 2; ++i) {
    RunOnEe([&] { gate->SendMessage(vrk::CreatureMessage(game::kContactMessageId, 0, report.p)); });
  }
  EXPECT_EQ(Var(detector, "touches"), 2);
  EXPECT_EQ(Var(detector, "firsttouches"), 1);
}

// RandomInRange(3, 3) draws nothing; (0, 1) alternates.
TEST_F(ScriptClasses, RandomInRangeAvoidsTheLastValue) {
  vrk::Creature* d = Make("dispatch", "Dispatch");
  vrk::ScriptObject* o = d->GetScriptObject();
  vrk::Random before = vrk::GetRandom();
  EXPECT_EQ(Call("dispatcherscript", o, game::kNativeRandomInRange, {3, 3}), 3);
  EXPECT_EQ(vrk::GetRandom().Next(), before.Next()) << "nothing drawn";
  int32_t last = Call("dispatcherscript", o, game::kNativeRandomInRange, {0, 1});
  for (int i = 0; i < 20; ++i) {
    const int32_t next = Call("dispatcherscript", o, game::kNativeRandomInRange, {0, 1});
    EXPECT_NE(next, last);
    last = next;
  }
}

// AddInventoryItem's kinds: one message each to the player, none for the
// kinds without an entry or beyond 46.
TEST_F(ScriptClasses, InventoryKindsMapToPlayerMessages) {
  vrk::Creature* d = Make("dispatch", "Dispatch");
  vrk::Creature* player = Player();
  struct Row {
    int32_t kind;
    uint32_t id;
    int32_t item;
  };
  const Row rows[] = {{0, 0x70001, 1},   {7, 0x70001, 8},   {9, 0x70001, 102}, {15, 0x70001, 108},
                      {16, 0x70001, 301}, {17, 0x70001, 303}, {8, 0x70005, 2},   {19, 0x70005, 3},
                      {20, 0x70005, 1},   {22, 0x70009, 1},   {30, 0x70009, 9},  {31, 0x70009, 105},
                      {32, 0x70009, 201}, {34, 0x70009, 303}, {36, 0x70009, 305}, {38, 0x70003, 0},
                      {41, 0x70003, 3},   {42, 0x70003, 5},   {46, 0x70003, 9},  {18, 0, 0},
                      {21, 0, 0},         {35, 0, 0},         {37, 0, 0},        {47, 0, 0},
                      {-1, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    Rec(player)->received.clear();
    Call("dispatcherscript", d->GetScriptObject(), game::kNativeAddInventoryItem, {r.kind, 6, 1});
    if (r.id == 0) {
      EXPECT_TRUE(Rec(player)->received.empty());
      continue;
    }
    ASSERT_EQ(Rec(player)->received.size(), 1u);
    EXPECT_EQ(Rec(player)->received[0].id, r.id);
    EXPECT_EQ(static_cast<int32_t>(Rec(player)->received[0].word0), r.item);
    if (r.id == 0x70001) {
      EXPECT_EQ(Rec(player)->received[0].word1, 6u);
    }
  }
}

// The generator and memorial wall message their owner; the wall's query
// answers true when nobody claims it. The mortar's animation ids of 4 and
// above store 0; a null target changes nothing.
TEST_F(ScriptClasses, DeviceNativesActOnTheirOwner) {
  vrk::Creature* generator = Make("generator", "Generator");
  Call("generatorscript", generator->GetScriptObject(), 1, {});
  ASSERT_EQ(Rec(generator)->received.size(), 1u);
  EXPECT_EQ(Rec(generator)->received[0].id, game::kMsgGeneratorSwitch);
  EXPECT_EQ(Rec(generator)->received[0].word0 & 0xFF, 0u);

  vrk::Creature* wall = Make("wall", "Wall");
  Call("memorialwallscript", wall->GetScriptObject(), 4, {});
  ASSERT_EQ(Rec(wall)->received.size(), 1u);
  EXPECT_EQ(Rec(wall)->received[0].id, game::kMsgMemorialWall);
  EXPECT_EQ(Rec(wall)->received[0].word0, 2u);
  EXPECT_EQ(Call("memorialwallscript", wall->GetScriptObject(), 3, {}) & 0xFF, 1);
  Rec(wall)->claimQuery = true;
  EXPECT_EQ(Call("memorialwallscript", wall->GetScriptObject(), 3, {}, 0x01010101) & 0xFF, 0);

  vrk::Creature* mortar = Make("mortar", "Mortar");
  vrk::Creature* target = Make("target");
  auto* script = dynamic_cast<game::GiantMortarScript*>(mortar->GetScriptObject());
  ASSERT_NE(script, nullptr);
  EeBlock ref(8), empty(8);
  RunOnEe([&] {
    ::new (ref.p) vrk::WeakRef(target->GetWeakRef());
    ::new (empty.p) vrk::WeakRef();
  });
  Call("giantmortarscript", script, 0, {7, Word(ref.p)});
  EXPECT_EQ(script->GetAnimation(), 0);
  EXPECT_EQ(script->GetTarget(), target);
  Call("giantmortarscript", script, 0, {2, Word(empty.p)});
  EXPECT_EQ(script->GetAnimation(), 0);
  EXPECT_EQ(script->GetTarget(), target);
  RunOnEe([&] {
    ref.As<vrk::WeakRef>()->~WeakRef();
    empty.As<vrk::WeakRef>()->~WeakRef();
  });
}

}  // namespace
