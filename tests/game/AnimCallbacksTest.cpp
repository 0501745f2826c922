// The game's animation functions: their numbers in the game's tables, the
// events on a creature whose class carries their arguments (sounds in and
// out of hearing, one tracked sound per key, messages with their payloads),
// the random blend, and the objects kept with a class's data.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "anim/AnimClass.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimManager.h"
#include "anim/AnimationInst.h"
#include "anim/BlendFilter.h"
#include "foundation/ResourceInput.h"
#include "game/objects/GameMessages.h"
#include "game/support/GameAnimCallbacks.h"
#include "game/support/GameAnimFunctionRegistry.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "tests/world/TestSounds.h"
#include "tools/GameAnimObjectWriter.h"
#include "tests/world/CellGroupStream.h"
#include "tests/world/ClassFixtures.h"
#include "tests/world/CreatureWorld.h"
#include "tools/AnimClassWriter.h"
#include "tools/AnimReelWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/ResourceWriter.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundListener.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureAnimFunctions.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/creatures/EngineBehaviors.h"
#include "world/models/ModelManager.h"

namespace {

using console::test::RunOnEe;
using vrk::Symbol;

// ---- the tables ----

TEST(GameAnimTables, TheGameFunctionsStandAtTheirNumbers) {
  const GameAnimFunctionRegistry g;
  const int32_t a = vrk::AnimFunctionRegistry::kEngineActions, e = vrk::AnimFunctionRegistry::kEngineEvents,
                c = vrk::AnimFunctionRegistry::kEngineConditions, d = vrk::AnimFunctionRegistry::kEngineData;
  EXPECT_EQ(g.GetActionFunction(a + 2), &game::StartRandomBlend);
  EXPECT_EQ(g.GetActionFunction(a + 3), &game::StopRandomBlend);
  EXPECT_EQ(g.IndexOfActionFunction(&game::StopRandomBlend), a + 3);
  const struct {
    int32_t position;
    vrk::AnimEventFunction f;
  } events[] = {{2, &game::PlayTrackedSound}, {5, &game::PlayCreatureSound}, {11, &game::AddPathTrackKey},
                {13, &game::NoGameEvent},     {16, &game::SendAnimSignal},   {18, &game::PlayRumbleEvent},
                {21, &game::SendContactWord}, {25, &game::SendViewDisplayFlag}};
  for (const auto& ev : events) EXPECT_EQ(g.GetEventFunction(e + ev.position), ev.f) << ev.position;
  EXPECT_EQ(g.IndexOfEventFunction(&game::NoGameEvent), e + 13) << "the first of the empty events";
  EXPECT_EQ(g.GetEventFunction(e + GameAnimFunctionRegistry::kGameEvents), nullptr) << "past the table: the engine's";
  EXPECT_EQ(g.GetCondition(c), &game::AnimStateQueryHolds);
  EXPECT_EQ(g.GetCondition(c + 1), &game::MayInteractHolds);
  EXPECT_EQ(g.GetCondition(c - 1), vrk::AnimFunctionRegistry().GetCondition(c - 1)) << "below: the engine's";
  EXPECT_EQ(g.GetDataMaker(d + 1), &game::MakeGameAnimPairObject);
  EXPECT_EQ(g.GetDataReader(d), &game::ReadGameAnimValueObject);
  EXPECT_EQ(g.IndexOfDataReader(&game::ReadGameAnimPairObject), d + 1);
}

// ---- objects kept with a class's data ----

TEST(GameAnimObjects, EntriesSaveAsOddIndexesAndDecodeOnlyInsideTheOwner) {
  RunOnEe([] {
    auto* owner = new vrk::AnimClassData;
    ASSERT_TRUE(owner->states.Resize(3));
    owner->values.Resize(3);
    owner->values.Data()[0].raw = 2;  // state index
    owner->values.Data()[1].raw = 70;
    owner->values.Data()[2].raw = -4;
    std::unique_ptr<vrk::AnimCustomData> pair(game::MakeGameAnimPairObject(owner, nullptr, owner->values.Data()));
    auto* p = static_cast<game::GameAnimPairObject*>(pair.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetEntry(), &owner->states.Data()[2]);
    EXPECT_EQ(p->valueA, 70);
    EXPECT_EQ(p->valueB, -4);
    EXPECT_EQ(p->EncodeEntry(*owner), 5);
    // The value object's two values run past the owner's three from the
    // second one.
    EXPECT_EQ(game::MakeGameAnimPairObject(owner, nullptr, owner->values.Data() + 1), nullptr);
    vrk::AnimTypedValue stray[3];
    EXPECT_EQ(game::MakeGameAnimValueObject(owner, nullptr, stray), nullptr) << "not the owner's values";

    // Saved words: value, encoded entry. 0 decodes to none; an index past
    // the owner's states decodes to none.
    const struct {
      int32_t encoded;
      int32_t index;  // -1: none
    } cases[] = {{5, 2}, {1, 0}, {0, -1}, {7, -1}, {-1, -1}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.encoded);
      const int32_t words[2] = {9, c.encoded};
      vrk::MemoryInputStream input(words, sizeof(words));
      input.PushLimit(sizeof(words));
      std::unique_ptr<vrk::AnimCustomData> read(game::ReadGameAnimValueObject(input));
      auto* v = static_cast<game::GameAnimValueObject*>(read.get());
      read->Resolve(*owner);
      EXPECT_EQ(v->value, 9);
      EXPECT_EQ(v->GetEntry(), c.index < 0 ? nullptr : &owner->states.Data()[c.index]);
    }
    // The writer's objects read back with their values and states.
    const std::vector<uint8_t> saved = tools::GameAnimPairObjectBytes({-3, 11, 1});
    vrk::MemoryInputStream input(saved.data(), static_cast<uint32_t>(saved.size()));
    input.PushLimit(static_cast<uint32_t>(saved.size()));
    std::unique_ptr<vrk::AnimCustomData> back(game::ReadGameAnimPairObject(input));
    back->Resolve(*owner);
    auto* b = static_cast<game::GameAnimPairObject*>(back.get());
    EXPECT_EQ(b->valueA, -3);
    EXPECT_EQ(b->valueB, 11);
    EXPECT_EQ(b->GetEntry(), &owner->states.Data()[1]);
    EXPECT_EQ(b->EncodeEntry(*owner), tools::EncodeAnimStateReference(1));
    EXPECT_EQ(tools::EncodeAnimStateReference(-1), 0);
    delete owner;
  });
}

// ---- events on a creature ----

using testsupport::CountedSound;
testsupport::SoundCounts& g_counts = testsupport::CountedSounds();

vrk::Sound* g_bell = nullptr;
vrk::Sound* g_horn = nullptr;
vrk::RefObject* FindSound(const Symbol& name) {
  if (name == Symbol("bell")) return g_bell;
  return name == Symbol("horn") ? g_horn : nullptr;
}

// What the creature was sent: id and the first payload words.
struct Received {
  uint32_t id;
  uint32_t words[3];
};
std::vector<Received> g_received;
uint8_t g_answer = 0;

class Recorder : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    const uint32_t id = m.GetId();
    if ((id >> 16) != 7 && id != vrk::kMsgAnnounceSound && id != vrk::kMsgPathTrack) return false;
    Received r{id, {0, 0, 0}};
    if (id == game::MayInteractQuery::kId || id == game::AnimStateQuery::kId) {
      *m.Payload<uint8_t>() = g_answer;
    } else if (id == game::FootstepEvent::kId) {
      const auto* f = m.Payload<game::FootstepEvent>();
      r.words[0] = static_cast<uint32_t>(f->surfaceKey);
      r.words[1] = f->word;
      r.words[2] = f->play;
    } else if (id == game::AnimToggle::kId || id == game::ViewDisplayFlag::kId) {
      r.words[0] = *m.Payload<uint8_t>();
    } else if (id == game::SetGunState::kId) {
      r.words[0] = static_cast<uint32_t>(m.Payload<game::SetGunState>()->state);
      r.words[1] = m.Payload<game::SetGunState>()->silent;
    } else if (id == vrk::kMsgAnnounceSound) {
      r.words[0] = static_cast<uint32_t>(m.Payload<vrk::AnnounceSoundPayload>()->value);
    } else if (id == vrk::kMsgPathTrack) {
      const auto* p = m.Payload<vrk::PathTrackPayload>();
      r.words[0] = static_cast<uint32_t>(p->durations.GetCount());
      std::memcpy(&r.words[1], &p->values[0].y, 4);
      r.words[2] = static_cast<uint32_t>(p->part);
    }
    g_received.push_back(r);
    return (id >> 16) == 7;
  }
};
vrk::Behavior* MakeRecorder(vrk::Creature*) { return new Recorder; }

// Value records of the class, by their first value.
constexpr int kTracked = 0;       // key 5, bell, node -1
constexpr int kTrackedHorn = 3;   // key 5, horn, node -1
constexpr int kTrackedOther = 6;  // key 6, bell, node -1
constexpr int kCreatureSound = 9; // bell, 77
constexpr int kContact = 11;      // 42, true, 9
constexpr int kGunState = 14;     // 4
constexpr int kBlend = 15;        // slot 0 state 0, slot 1 state 0, layer 3, priority 10
constexpr int kPathKey = 21;      // 0.5 s, the vector record
constexpr int kFalse = 23;        // 0

tools::AnimClassImage CallbackClass() {
  tools::AnimClassImage c = tools::LoopingReelClass("wave", "arm_wave", 2.0f);
  c.values = {{2, 5}, {9, 0}, {2, -1}, {2, 5}, {9, 0}, {2, -1}, {2, 6}, {9, 0}, {2, -1}, {9, 0}, {2, 77},
              {2, 42}, {2, 1}, {2, 9}, {2, 4}, {2, 0}, {2, 0}, {2, 1}, {2, 0}, {2, 3}, {2, 10}, {5, 0},
              {11, tools::TaggedRef(0)}, {2, 0}};
  c.values[kPathKey].f = 0.5f;
  for (int i : {1, 7, 9}) c.values[i].name = "bell";
  c.values[4].name = "horn";
  return c;
}

class AnimCallbacksTest : public testing::Test {
 protected:
  vrk::Creature* Load() {
    worldtest::EnterCreatureWorld(&frame_);
    CreateStreamManager();
    vrk::ModelManager::Create();
    vrk::CreateAnimManager(new GameAnimFunctionRegistry());
    worldtest::CreateClassTypes();
    vrk::RegisterEngineBehaviors();
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), Symbol("animrecorder"), &MakeRecorder);
    vrk::CreateSoundManager();
    vrk::AttachmentList::Create();
    bell_ = vrk::RefPtr<vrk::Sound>(new CountedSound("bell"));
    horn_ = vrk::RefPtr<vrk::Sound>(new CountedSound("horn"));
    g_bell = bell_.Get();
    g_horn = horn_.Get();
    vrk::SetAnimSoundFinder(&FindSound);
    g_received.clear();
    g_counts = testsupport::SoundCounts();

    tools::CellGroupModel cooked;
    cooked.hasMesh = true;
    cooked.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(2.0f, 0.4f));
    cooked.bones = {tools::SkeletonBone("arm_root", 0, -1, {0, 0, 0}),
                    tools::SkeletonBone("arm_tip", 1, 0, {0, 2.0f, 0})};
    worldtest::Stream model(tools::WriteModelStream(cooked));
    loader_.held.emplace_back(vrk::ModelManager::Get()->Read(model.input, Symbol("arm")));

    tools::AnimReelImage reel;
    reel.frames = 2;
    reel.channels = {{1, 0, 2, tools::kReelUnc, tools::EncodeUncompressed({0.0f, 0.0f})}};
    std::vector<std::string> reelLocals;
    worldtest::Body reelBody(tools::WriteAnimReelBody(reel, 4, "", reelLocals), reelLocals);
    loader_.held.emplace_back(vrk::AnimManager::Get()->GetReelResource()->Read(reelBody.input, Symbol("arm_wave")));

    std::vector<std::string> classLocals;
    tools::ResourceWriter w;
    tools::AnimClassImage image = CallbackClass();
    // The path key's vector: a 16-byte parameter record in the blob.
    image.blob = std::vector<uint8_t>(16, 0);
    const float y = 2.5f;
    std::memcpy(image.blob.data() + 4, &y, 4);
    image.params = {{0, 0, 0, 16, tools::TaggedRef(0), ""}};
    tools::AppendAnimClass(w, image, classLocals);
    worldtest::Body classBody(w.Data(), classLocals);
    loader_.held.emplace_back(vrk::AnimManager::Get()->GetClassResource()->Read(classBody.input, Symbol("wave")));

    tools::ClassTemplate t;
    t.modelSets = {{{"arm", 0.0f, 0}}};
    t.animClassNames = {"wave"};
    t.behaviorType = "animrecorder";
    if (loader_.Class("ringer", t) == nullptr) return nullptr;
    return vrk::CreateCreature("ringer", vrk::Vector3(), vrk::Vector3(), vrk::Vector3::kOne, nullptr,
                               vrk::String("caller"), nullptr, nullptr);
  }
  void Unload() {
    worldtest::LeaveCreatureWorld();
    vrk::AttachmentList::Destroy();
    vrk::SetAnimSoundFinder(nullptr);
    vrk::SetNearbySoundDistance(FLT_MAX);
    g_bell = g_horn = nullptr;
    bell_ = horn_ = vrk::RefPtr<vrk::Sound>();
    vrk::DestroySoundManager();
    loader_.held.clear();
    worldtest::DestroyClassTypes();
    vrk::DestroyAnimManager();
    vrk::ModelManager::Destroy();
    DestroyStreamManager();
  }
  static const vrk::AnimTypedValue* Values(vrk::Creature* creature) {
    return creature->GetSkeletonInstance()->GetLayerPlayer(0)->GetClassData()->values.Data();
  }

  worldtest::ClassLoader loader_;
  vrk::RefPtr<vrk::Sound> bell_, horn_;
  uint32_t frame_ = 0;
};

TEST_F(AnimCallbacksTest, CreatureSoundsNeedOneListenerWithinTheAudibleRange) {
  RunOnEe([this] {
    vrk::Creature* creature = Load();
    ASSERT_NE(creature, nullptr);
    const vrk::AnimTypedValue* v = Values(creature);
    ASSERT_EQ(v[kCreatureSound].asset.Get(), g_bell);
    game::PlayCreatureSound(&v[kCreatureSound], creature, 0, 0);
    EXPECT_EQ(g_counts.made, 0) << "no listener";
    {
      vrk::SoundListener listener;
      vrk::Matrix at;
      vrk::Matrix::SetTranslation(at, vrk::Vector3(3, 0, 0));
      listener.SetTransform(at);
      game::PlayCreatureSound(&v[kCreatureSound], creature, 0, 0);
      EXPECT_EQ(g_counts.made, 1) << "no range set: every distance is in range";
      ASSERT_FALSE(g_received.empty());
      EXPECT_EQ(g_received.back().id, vrk::kMsgAnnounceSound);
      EXPECT_EQ(g_received.back().words[0], 77u);
      g_received.clear();
      vrk::SetNearbySoundDistance(3.0f);
      game::PlayCreatureSound(&v[kCreatureSound], creature, 0, 0);
      EXPECT_EQ(g_counts.made, 1) << "at the range is out of it";
      EXPECT_TRUE(g_received.empty()) << "and nothing is announced";
    }
    Unload();
  });
}

TEST_F(AnimCallbacksTest, OneTrackedSoundPerKeySwitchingToAnotherSound) {
  RunOnEe([this] {
    vrk::Creature* creature = Load();
    ASSERT_NE(creature, nullptr);
    const vrk::AnimTypedValue* v = Values(creature);
    vrk::SoundListener listener;
    game::PlayTrackedSound(&v[kTracked], creature, 0, 0);
    game::PlayTrackedSound(&v[kTracked], creature, 0, 0);
    EXPECT_EQ(g_counts.made, 1) << "the same key and sound keep the one instance";
    EXPECT_EQ(g_counts.playing, 1);
    game::PlayTrackedSound(&v[kTrackedHorn], creature, 0, 0);
    EXPECT_EQ(g_counts.made, 2) << "another sound under the key replaces it";
    EXPECT_EQ(g_counts.playing, 1);
    game::PlayTrackedSound(&v[kTrackedOther], creature, 0, 0);
    EXPECT_EQ(g_counts.playing, 2) << "another key plays beside it";
    Unload();
  });
}

TEST_F(AnimCallbacksTest, MessageEventsCarryTheirArgumentsAndQueriesNeedAYes) {
  RunOnEe([this] {
    vrk::Creature* creature = Load();
    ASSERT_NE(creature, nullptr);
    const vrk::AnimTypedValue* v = Values(creature);
    const struct {
      vrk::AnimEventFunction f;
      int value;
      Received expected;
    } cases[] = {
        {&game::SendAnimSignal, kFalse, {0x7008A, {0, 0, 0}}},
        {&game::SendGunState, kGunState, {0x70081, {4, 0, 0}}},
        {&game::SendContact, kContact, {0x70027, {42, 0, 1}}},
        {&game::SendContactWord, kContact, {0x70027, {42, 9, 1}}},
        {&game::SendFireEvent, kFalse, {0x70026, {0, 0, 0}}},
        {&game::SendReloadEvent, kFalse, {0x70071, {0, 0, 0}}},
        {&game::SendAnimToggle, kContact + 1, {0x7004C, {1, 0, 0}}},
        {&game::SendViewDisplayFlag, kFalse, {0x7004A, {0, 0, 0}}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.expected.id);
      g_received.clear();
      c.f(&v[c.value], creature, 0, 0);
      ASSERT_EQ(g_received.size(), 1u);
      EXPECT_EQ(g_received[0].id, c.expected.id);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(g_received[0].words[i], c.expected.words[i]) << i;
    }
    // A value outside the creature's classes names nothing.
    vrk::AnimTypedValue stray[3];
    g_received.clear();
    game::SendGunState(stray, creature, 0, 0);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].words[0], 0u);

    // The path key: one key, the vector from the parameter record.
    g_received.clear();
    game::AddPathTrackKey(&v[kPathKey], creature, 0, 0);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].id, vrk::kMsgPathTrack);
    EXPECT_EQ(g_received[0].words[0], 1u);
    float y;
    std::memcpy(&y, &g_received[0].words[1], 4);
    EXPECT_EQ(y, 2.5f);
    EXPECT_EQ(static_cast<int32_t>(g_received[0].words[2]), -1);

    for (uint8_t answer : {0, 1}) {
      g_answer = answer;
      EXPECT_EQ(game::MayInteractHolds(nullptr, nullptr, nullptr, nullptr, creature), answer != 0);
      EXPECT_EQ(game::AnimStateQueryHolds(nullptr, nullptr, nullptr, nullptr, creature), answer != 0);
    }
    EXPECT_FALSE(game::MayInteractHolds(nullptr, nullptr, nullptr, nullptr, nullptr));
    Unload();
  });
}

TEST_F(AnimCallbacksTest, ARandomBlendSplitsOneBetweenItsTwoSlots) {
  RunOnEe([this] {
    vrk::Creature* creature = Load();
    ASSERT_NE(creature, nullptr);
    vrk::AnimationInst* instance = creature->GetSkeletonInstance();
    vrk::AnimLayerPlayer* player = instance->GetLayerPlayer(0);
    const vrk::AnimTypedValue* v = Values(creature);
    for (int round = 0; round < 3; ++round) {
      game::StartRandomBlend(&v[kBlend], player, creature);
      auto* blend = dynamic_cast<vrk::BlendFilter*>(instance->GetFilterTable().GetFilter(3));
      ASSERT_NE(blend, nullptr);
      EXPECT_FLOAT_EQ(blend->weight[0] + blend->weight[1], 1.0f);
      EXPECT_EQ(blend->weight[0], blend->target[0]);
      EXPECT_EQ(blend->rate[1], 0.0f);
      EXPECT_EQ(instance->GetRandomBlendLayer(), 3);
    }
    game::StopRandomBlend(&v[kBlend + 2], player, creature);  // value 2 of this record is the layer
    EXPECT_EQ(instance->GetRandomBlendLayer(), -1);
    EXPECT_EQ(dynamic_cast<vrk::BlendFilter*>(instance->GetFilterTable().GetFilter(3)), nullptr);
    Unload();
  });
}

}  // namespace
