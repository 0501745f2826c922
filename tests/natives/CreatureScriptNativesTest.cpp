// The creaturescript natives by function index: lookups and results,
// creature arguments that are missing or dead, names held through the call,
// messages, processing hooks, items, modifiers, music and the world's
// portals and regions.
#include <gtest/gtest.h>

#include <optional>

#include "CreatureScriptNativesSupport.h"
#include "foundation/SymbolManager.h"
#include "vrkSound/MusicBank.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundSystem.h"
#include "world/creatures/CreatureItems.h"
#include "world/creatures/CreatureModifiers.h"
#include "world/regions/Region.h"
#include "world/services/WorldModule.h"
#include "world/cells/CellGroupManager.h"

namespace {

using crnatives_test::Recorder;
using namespace script_fixture;
using vrk::Creature;

class CreatureScriptNativesTest : public crnatives_test::CreatureNatives {
 protected:
  void SetUp() override {
    CreatureNatives::SetUp();
    Load();
    self_ = Spawn("self");
    other_ = Spawn("other");
  }

  Creature* self_ = nullptr;
  Creature* other_ = nullptr;
};

TEST_F(CreatureScriptNativesTest, CreatureResultsReferToTheCreatureWithoutChangingTheCountWhenStoredAgain) {
  int32_t* r = Call(self_, vrk::kNativeGetCreature);
  auto* value = reinterpret_cast<vrk::WeakRef*>(r);
  EXPECT_EQ(value->Get<Creature>(), self_);
  const uint16_t claims = value->GetEntry()->count;
  // The same creature stored over the same value again.
  vrk::ScriptFunction* f = CreatureScriptClass()->GetFunction(vrk::kNativeGetCreature);
  console::test::RunOnEe([&] { f->nativeCallback(self_->GetScriptObject(), 0, args_.p, r); });
  EXPECT_EQ(value->Get<Creature>(), self_);
  EXPECT_EQ(value->GetEntry()->count, claims);
  value->Reset();

  r = Call(self_, vrk::kNativeGetCreatureWithName, {Word(Symbol("other"))});
  value = reinterpret_cast<vrk::WeakRef*>(r);
  EXPECT_EQ(value->Get<Creature>(), other_);
  value->Reset();
  for (const char* name : {"", "nobody"}) {
    r = Call(self_, vrk::kNativeGetCreatureWithName, {Word(Symbol(name))});
    EXPECT_TRUE(reinterpret_cast<vrk::WeakRef*>(r)->IsNull()) << name;
  }
}

TEST_F(CreatureScriptNativesTest, OwnNameAndPlaceAreReturned) {
  Creature* named = Spawn("named_for_result");
  console::test::RunOnEe([&] {
    named->SetPosition(vrk::Vector4(1.0f, 2.0f, 3.0f, 1.0f));
    named->SetOrientation(vrk::Vector4(0.5f, 0.0f, 0.25f, 0.0f));
  });
  const Symbol name("named_for_result");
  const int before = Refs(name);
  int32_t* r = Call(named, vrk::kNativeGetCreatureName);
  EXPECT_EQ(static_cast<uint16_t>(r[0] & 0xFFFF), name.GetIndex());
  EXPECT_EQ(Refs(name), before + 1) << "the result holds the name";
  vrk::SymbolManager::s_instance->ReleaseSymbol(name.GetIndex());

  const float* p = reinterpret_cast<const float*>(Call(named, vrk::kNativeGetCreaturePosition));
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[1], 2.0f);
  EXPECT_EQ(p[2], 3.0f);
  p = reinterpret_cast<const float*>(Call(named, vrk::kNativeGetCreatureRotation));
  EXPECT_EQ(p[0], 0.5f);
  EXPECT_EQ(p[2], 0.25f);
}

// Natives whose creature argument is null, empty or dead do nothing.
TEST_F(CreatureScriptNativesTest, AMissingOrDeadCreatureArgumentDoesNothing) {
  Creature* victim = Spawn("victim");
  GiveModel(victim, {}, {5});
  GiveModel(self_, {}, {5});
  vrk::WeakRef* dead = CreatureValue(victim);
  console::test::RunOnEe([&] { delete victim; });
  const int32_t missing[] = {0, Word(CreatureValue(nullptr)), Word(dead)};
  for (int32_t c : missing) {
    SCOPED_TRACE(c);
    Call(self_, vrk::kNativeSendValueMessage, {FloatBits(1.0f), c});
    Call(self_, vrk::kNativeSendValueMessageTo, {c, FloatBits(1.0f), Word(CreatureValue(other_))});
    Call(self_, vrk::kNativeStartModifier1, {c, 0, 0, 0, 0, 0, 0, 0});
    Call(self_, vrk::kNativeStartRenderChannel, {c, 3, 1});
    Call(self_, vrk::kNativeSetAllRenderAnims, {c, 1, 1, 1});
    Call(self_, vrk::kNativeAnnounceSound, {c, 0, 0, 1, 1});
    const float* p = reinterpret_cast<const float*>(Call(self_, vrk::kNativeGetNodePosition, {c, 0}));
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_FALSE(*reinterpret_cast<uint8_t*>(Call(self_, vrk::kNativeHasExternAnimation, {Word(Symbol("idle")), c})));
  }
  EXPECT_TRUE(Recorder(self_)->received.empty());
  EXPECT_TRUE(Recorder(other_)->received.empty());
  EXPECT_EQ(vrk::GetCreatureModifier(nullptr), nullptr);
  EXPECT_EQ(vrk::GetAnimatedRenderInstances().GetCount(), 0);
  EXPECT_EQ(RenderAnim(vrk::GetModelSetInst(self_), 0, 0), nullptr) << "no render animation changed";
  // Without an own creature nothing happens either.
  int32_t* r = CallOn(nullptr, vrk::kNativeGetCreature);
  EXPECT_TRUE(reinterpret_cast<vrk::WeakRef*>(r)->IsNull());
  CallOn(nullptr, vrk::kNativeSetMusicState, {5});
  EXPECT_EQ(vrk::SoundSystem::GetMusicState(), 0);
}

TEST_F(CreatureScriptNativesTest, ANameArgumentStaysAliveForTheWholeCall) {
  std::optional<Symbol> held(std::in_place, "transient_anim");
  const uint16_t index = held->GetIndex();
  ASSERT_EQ(Refs(*held), 1);
  bool alive = false;
  Recorder(other_)->onQuery = [&](vrk::FindAnimationPayload*) {
    held.reset();  // the script lets go of the name meanwhile
    const vrk::SymbolEntry* e = vrk::SymbolManager::s_instance->GetEntry(index);
    alive = e && e->name && std::strcmp(e->name, "transient_anim") == 0;
  };
  Call(self_, vrk::kNativeHasExternAnimation, {index, Word(CreatureValue(other_))});
  EXPECT_TRUE(alive);
  const vrk::SymbolEntry* after = vrk::SymbolManager::s_instance->GetEntry(index);
  EXPECT_TRUE(after == nullptr || after->name == nullptr || after->refs == 0) << "released after the call";
}

TEST_F(CreatureScriptNativesTest, DirectAnimationNativesPlayOnLayerZero) {
  GiveModel(self_, {{"idle", 2.0f}, {"run", 4.0f}});
  GiveModel(other_, {{"wave", 1.5f}});
  console::test::RunOnEe([&] {
    self_->SetSecondFlagBits(Creature::kAnimBoundsA | Creature::kAnimBoundsB);
  });
  vrk::AnimController* c = vrk::GetAnimController(self_);
  Call(self_, vrk::kNativeStartAnimation, {Word(Symbol("run"))});
  EXPECT_EQ(c->GetLayerAnimation(0), 1);
  EXPECT_EQ(self_->GetSecondFlags() & (Creature::kAnimBoundsA | Creature::kAnimBoundsB), 0u);
  Call(self_, vrk::kNativeSetAnimationTime, {FloatBits(1.5f)});
  EXPECT_FLOAT_EQ(AsFloat(Call(self_, vrk::kNativeGetAnimationTime)), 1.5f);
  EXPECT_TRUE(*reinterpret_cast<uint8_t*>(Call(self_, vrk::kNativeHasAnimation, {Word(Symbol("idle"))})));
  EXPECT_FALSE(*reinterpret_cast<uint8_t*>(Call(self_, vrk::kNativeHasAnimation, {Word(Symbol("wave"))})));
  Call(self_, vrk::kNativeStartExternAnimation, {Word(Symbol("wave")), Word(CreatureValue(other_))});
  ASSERT_NE(c->GetLayerRef(0), nullptr);
  EXPECT_EQ(c->GetLayerRef(0)->GetClass(), vrk::GetAnimController(other_)->GetClass());
  // An animation the source lacks leaves the layer as it was.
  Call(self_, vrk::kNativeStartExternAnimation, {Word(Symbol("jump")), Word(CreatureValue(other_))});
  EXPECT_NE(c->GetLayerRef(0), nullptr);
}

TEST_F(CreatureScriptNativesTest, ValueMessagesCarryTheValueAndTheCreature) {
  Call(self_, vrk::kNativeSendValueMessage, {FloatBits(2.5f), Word(CreatureValue(other_))});
  Call(self_, vrk::kNativeSendValueMessageTo, {Word(CreatureValue(other_)), FloatBits(-1.0f), Word(CreatureValue(self_))});
  ASSERT_EQ(Recorder(self_)->received.size(), 1u);
  const crnatives_test::ReceivedMessage& m = Recorder(self_)->received[0];
  EXPECT_EQ(m.id, vrk::kMsgPathTrack);
  EXPECT_EQ(m.value, 2.5f);
  EXPECT_EQ(m.creature, other_);
  EXPECT_EQ(m.word, -1);
  ASSERT_EQ(Recorder(other_)->received.size(), 1u);
  EXPECT_EQ(Recorder(other_)->received[0].value, -1.0f);
  EXPECT_EQ(Recorder(other_)->received[0].creature, self_);
}

// A sound whose instances may not be announced.
class UnannouncedSound : public handle_test::ToneSound {
 public:
  UnannouncedSound() : ToneSound("hush") {}
  bool CanAnnounce() const override { return false; }
};

TEST_F(CreatureScriptNativesTest, AnnounceSoundTellsTheCreatureAndTheSoundEventHook) {
  vrk::RefPtr<handle_test::ToneSound> tone(new handle_test::ToneSound("tone"));
  vrk::RefPtr<UnannouncedSound> hush(new UnannouncedSound);
  EeBlock value(16);
  EeBlock hushed(16);
  vrk::SoundHandle* handle = nullptr;
  console::test::RunOnEe([&] {
    handle = new vrk::SoundHandle(tone.Get());
    new (value.p) vrk::RefPtr<vrk::SoundHandle>(handle);
    new (hushed.p) vrk::RefPtr<vrk::SoundHandle>(new vrk::SoundHandle(hush.Get()));
  });
  static std::vector<int32_t> s_events;
  s_events.clear();
  vrk::SetSoundEventCallback([](vrk::SoundInst*, vrk::SoundEventPayload*, int32_t event) { s_events.push_back(event); });
  const int32_t target = Word(CreatureValue(other_));
  Call(self_, vrk::kNativeAnnounceSound, {target, 1, Word(value.p), 7, 0});
  Call(self_, vrk::kNativeAnnounceSound, {target, 0, Word(value.p), 7, 3});
  Call(self_, vrk::kNativeAnnounceSound, {target, 1, 0, 7, 3});  // no sound: nothing
  Call(self_, vrk::kNativeAnnounceSound, {target, 1, Word(hushed.p), 7, 3});  // may not be announced
  const auto& got = Recorder(other_)->received;
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, vrk::kMsgAnnounceSound);
  EXPECT_EQ(got[0].instance, handle->GetInstance());
  EXPECT_EQ(got[0].word, 7);
  EXPECT_EQ(got[1].id, vrk::kMsgAnnounceSound);
  EXPECT_EQ(got[1].instance, nullptr);
  EXPECT_EQ(got[1].word, 0);
  EXPECT_EQ(got[2].id, vrk::kMsgSoundEvent);
  EXPECT_EQ(s_events, std::vector<int32_t>{3});
  vrk::SetSoundEventCallback(nullptr);
  console::test::RunOnEe([&] { using Held = vrk::RefPtr<vrk::SoundHandle>;
    reinterpret_cast<Held*>(value.p)->~Held(); });
}

TEST_F(CreatureScriptNativesTest, SetMusicVarTakesVariablesUpTo127AndValuesUpTo255) {
  vrk::SoundSystem::SetVariable(0, 7);
  vrk::SoundSystem::SetVariable(128, 9);
  vrk::SoundSystem::SetVariable(127, 1);
  struct Case {
    int32_t variable, value;
  } ignored[] = {{128, 0}, {-1, 0}, {0, 256}, {0, -1}};
  for (const Case& c : ignored) Call(self_, vrk::kNativeSetMusicVar, {c.variable, c.value});
  EXPECT_EQ(vrk::SoundSystem::GetVariable(0), 7);
  EXPECT_EQ(vrk::SoundSystem::GetVariable(128), 9);
  EXPECT_EQ(vrk::SoundSystem::GetVariable(255), 0);
  Call(self_, vrk::kNativeSetMusicVar, {127, 255});
  EXPECT_EQ(vrk::SoundSystem::GetVariable(127), 255);
  Call(self_, vrk::kNativeSetMusicState, {4});
  EXPECT_EQ(Call(self_, vrk::kNativeGetMusicState)[0], 4);
  Call(self_, vrk::kNativeSetGlobalSoundParam, {FloatBits(0.25f)});
  EXPECT_EQ(vrk::GetSoundEmitter()->GetParam(0), 0.25f);
  EXPECT_TRUE(vrk::GetSoundEmitter()->IsParamSet(0));
}

TEST_F(CreatureScriptNativesTest, UnloadMusicBankUnloadsTheLoadedBankOfThatName) {
  vrk::RefPtr<vrk::MusicBank> bank;
  console::test::RunOnEe([&] { bank = new vrk::MusicBank(Symbol("battle"), nullptr, 0, 2); });
  Call(self_, vrk::kNativeUnloadMusicBank, {Word(Symbol("peace"))});
  EXPECT_TRUE(bank->IsLoaded());
  Call(self_, vrk::kNativeUnloadMusicBank, {Word(Symbol("battle"))});
  EXPECT_FALSE(bank->IsLoaded());
  console::test::RunOnEe([&] { bank = nullptr; });
}

TEST_F(CreatureScriptNativesTest, ProcessingHooksAndMarks) {
  EXPECT_NE(self_->GetFlagWord() & Creature::kFlagProcessHook, 0u);
  Call(self_, vrk::kNativeStopProcessing);
  EXPECT_EQ(self_->GetFlagWord() & Creature::kFlagProcessHook, 0u);
  console::test::RunOnEe([&] { self_->EnableMessageHook(Symbol("end_of_tick_process_msg")); });
  EXPECT_NE(self_->GetStateWord() & Creature::kEndOfTickHook, 0u);
  Call(self_, vrk::kNativeStopEndOfTickProcessing);
  EXPECT_EQ(self_->GetStateWord() & Creature::kEndOfTickHook, 0u);
  Call(self_, vrk::kNativeReserved82);
  Call(self_, vrk::kNativeReserved83);
  Call(self_, vrk::kNativeResumeProcessingOnStateChange);
  EXPECT_NE(self_->GetFlagWord() & Creature::kFlagResumeOnStateChange, 0u);
  EXPECT_FALSE(*reinterpret_cast<uint8_t*>(Call(self_, vrk::kNativeGetScriptFlag)));
  Call(self_, vrk::kNativeSetWorldModuleValue, {FloatBits(3.0f)});
  const float* record = vrk::WorldModule::Get().GetRecord();
  EXPECT_EQ(record[0], 0.0f);
  EXPECT_EQ(record[1], 0.0f);
  EXPECT_EQ(record[2], 1.0f);
  EXPECT_EQ(record[3], 3.0f);
}

TEST_F(CreatureScriptNativesTest, CreatureItemsAreAddedChangedAndRemovedById) {
  const int32_t p = Word(Floats(1.0f, 2.0f, 3.0f));
  const int32_t c = Word(Floats(0.5f, 0.5f, 0.5f, 1.0f));
  struct Case {
    int32_t id, count, expectedCount;
  } cases[] = {{1, 5, 5}, {2, 200, 128}, {3, -1, 128}, {4, 128, 128}};
  for (const Case& k : cases) {
    const int32_t* r = Call(self_, vrk::kNativeAddCreatureItem,
                            {k.id, p, c, 9, p, 0, FloatBits(0.1f), 1, k.count, FloatBits(2.0f)});
    EXPECT_EQ(r[0], k.id);
  }
  vrk::CreatureItemChain* chain = vrk::CreatureItemChain::Of(self_, false);
  ASSERT_NE(chain, nullptr);
  ASSERT_EQ(chain->GetCount(), 4);
  int i = 0;
  for (vrk::CreatureItem* item = chain->GetHead(); item; item = item->GetNext(), ++i) {
    EXPECT_EQ(item->GetId(), cases[i].id) << "appended in order";
    EXPECT_EQ(item->GetCount(), cases[i].expectedCount);
    EXPECT_EQ(item->GetValue(), 2.0f);
    EXPECT_EQ(item->GetPosition(0).y, 2.0f);
    EXPECT_EQ(item->GetColor(1).c[3], 0.0f) << "absent colour";
  }
  // All four ends absent: no item.
  EXPECT_EQ(Call(self_, vrk::kNativeAddCreatureItem, {5, 0, 0, 0, 0, 0, 0, 0, 1, 0})[0], 0);
  EXPECT_EQ(chain->GetCount(), 4);
  Call(self_, vrk::kNativeSetCreatureItemValue, {2, FloatBits(7.0f)});
  EXPECT_EQ(chain->Find(2)->GetValue(), 7.0f);
  EXPECT_EQ(chain->Find(1)->GetValue(), 2.0f);
  Call(self_, vrk::kNativeSetAllCreatureItemsValue, {FloatBits(4.0f)});
  EXPECT_EQ(chain->Find(1)->GetValue(), 4.0f);
  Call(self_, vrk::kNativeRemoveCreatureItem, {1});
  EXPECT_EQ(chain->GetHead()->GetId(), 2) << "the head moved on";
  Call(self_, vrk::kNativeRemoveCreatureItem, {99});
  EXPECT_EQ(chain->GetCount(), 3);
  Call(self_, vrk::kNativeRemoveAllCreatureItems);
  EXPECT_EQ(vrk::CreatureItemChain::Of(self_, false), nullptr);
}

TEST_F(CreatureScriptNativesTest, ModifiersAreInstalledOnTheDefaultTarget) {
  const int32_t c = Word(CreatureValue(other_));
  Call(self_, vrk::kNativeStartModifier1, {c, FloatBits(1.0f), FloatBits(2.0f), 3, 0, 0, 0, 0});
  vrk::TimedModifier* m = vrk::GetCreatureModifier(nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetKind(), 1);
  EXPECT_EQ(m->GetCreature(), other_);
  EXPECT_EQ(m->GetWordCount(), 7);
  EXPECT_EQ(m->GetFloat(1), 2.0f);
  // The same kind again takes the new numbers in the installed modifier.
  Call(self_, vrk::kNativeStartModifier1, {c, FloatBits(5.0f), 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(vrk::GetCreatureModifier(nullptr), m);
  EXPECT_EQ(m->GetFloat(0), 5.0f);
  // Another kind replaces it; kind 8 needs no creature.
  Call(self_, vrk::kNativeStartModifier8, {FloatBits(1.0f), 0, 0, 0});
  EXPECT_EQ(vrk::GetCreatureModifier(nullptr)->GetKind(), 8);
  Call(self_, vrk::kNativeSetModifierScale, {FloatBits(0.5f)});
  vrk::UpdateCreatureModifiers(1.0f);
  EXPECT_EQ(vrk::GetCreatureModifier(nullptr)->GetElapsed(), 0.5f);
  Call(self_, vrk::kNativeClearCreatureModifier);
  EXPECT_EQ(vrk::GetCreatureModifier(nullptr), nullptr);
  Call(self_, vrk::kNativeModifierManagerCommand, {11, 12});
  EXPECT_EQ(vrk::ModifierManager::Get().GetCommandCount(), 2);
  EXPECT_EQ(vrk::ModifierManager::Get().GetCommandWords()[1], 12);
}

TEST_F(CreatureScriptNativesTest, PortalsAreEnabledByNameOrByTheAdjacentCell) {
  // The natives reach the portals of the cells the cell group manager holds.
  console::test::RunOnEe([] { vrk::CellGroupManager::Create(false); });
  vrk::RefPtr<vrk::Cell> hall(new vrk::Cell(Symbol("hall")));
  hall->AddPortal(Symbol("door"), Symbol("yard"));
  hall->AddPortal(Symbol("window"), Symbol("garden"));
  vrk::CellGroupManager::Get()->AddCell(hall.Get());
  Call(self_, vrk::kNativeEnablePortal, {Word(Symbol("hall")), Word(Symbol("door")), 0});
  EXPECT_FALSE(hall->FindPortal(Symbol("door"))->enabled);
  EXPECT_TRUE(hall->FindPortal(Symbol("window"))->enabled);
  Call(self_, vrk::kNativeEnablePortalByAdjacentCellName, {Word(Symbol("hall")), Word(Symbol("garden")), 0});
  EXPECT_FALSE(hall->FindPortal(Symbol("window"))->enabled);
  // Empty or unknown names change nothing.
  Call(self_, vrk::kNativeEnablePortal, {Word(Symbol("hall")), 0, 1});
  Call(self_, vrk::kNativeEnablePortal, {0, Word(Symbol("door")), 1});
  Call(self_, vrk::kNativeEnablePortal, {Word(Symbol("cellar")), Word(Symbol("door")), 1});
  EXPECT_FALSE(hall->FindPortal(Symbol("door"))->enabled);
  console::test::RunOnEe([&] {
    hall = nullptr;
    vrk::CellGroupManager::Destroy();
  });
}

TEST_F(CreatureScriptNativesTest, RegionsBirthTriggerAndFindByLowerCaseName) {
  vrk::Region* region = MakeRegion("level");
  Creature* local = Spawn("local", nullptr, region);
  Creature* guard = Spawn("guard", nullptr, region);
  console::test::RunOnEe([&] {
    region->AddDelayedBirth(Symbol("boss"), vrk::CreatureSetup());
  });
  region->AddItem(new vrk::RegionItem("key"));
  Call(local, vrk::kNativeTriggerCreature, {Word(Symbol("GUARD"))});
  EXPECT_NE(guard->GetFlagWord() & Creature::kFlagScriptTrigger, 0u);
  Call(local, vrk::kNativeTriggerCreature, {Word(Symbol("Late"))});
  EXPECT_TRUE(region->WasTriggered(Symbol("late")));
  Call(self_, vrk::kNativeTriggerCreature, {Word(Symbol("early"))});  // no region: nothing
  EXPECT_FALSE(region->WasTriggered(Symbol("early")));

  Call(local, vrk::kNativeBirthDelayedCreature, {Word(Symbol("Boss"))});
  Creature* boss = vrk::FindCreatureByName(Symbol("boss"), region);
  ASSERT_NE(boss, nullptr);
  Call(local, vrk::kNativeBirthDelayedCreature, {Word(Symbol("boss"))});
  int bosses = 0;
  for (Creature* c : vrk::GetActiveCreatures()) bosses += c->GetName() == Symbol("boss") ? 1 : 0;
  EXPECT_EQ(bosses, 1) << "born once";

  EXPECT_EQ(Call(local, vrk::kNativeFindRegionItem, {Word(Symbol("key"))})[0], Word(region->FindItem("key")));
  EXPECT_EQ(Call(self_, vrk::kNativeFindRegionItem, {Word(Symbol("key"))})[0], Word(region->FindItem("key")))
      << "a creature without region looks in every region";
  EXPECT_EQ(Call(local, vrk::kNativeFindRegionItem, {Word(Symbol("lock"))})[0], 0);
  EXPECT_EQ(Call(local, vrk::kNativeFindRegionItem, {0})[0], 0);
}

}  // namespace
