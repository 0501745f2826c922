// Sounds that follow creatures: attaching places the sound at the creature,
// a started sound follows it while it plays, starting announces the sound
// and its event to the creature, a creature that dies leaves its sounds in
// place, and effect values make their creature step every frame.
#include <gtest/gtest.h>

#include <vector>

#include "CreatureTestSupport.h"
#include "HandleTestSupport.h"
#include "foundation/Matrix.h"
#include "vrkSound/SoundEmitter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureMessage.h"
#include "world/scripts/ScriptHandles.h"
#include "world/scripts/ScriptObjects.h"

namespace {

using handle_test::BoundType;
using handle_test::ToneInst;
using script_fixture::EeBlock;
using vrk::RefPtr;
using vrk::SoundHandle;

enum SoundNative { kAttachTo = 0, kPlay = 1, kStop = 2, kPlayOn = 5 };

struct Received {
  uint32_t id;
  vrk::SoundInst* instance;
};
std::vector<Received> g_received;
int g_callbacks = 0;

// The script object of the test's creatures: it notes the sound messages.
class ListeningScript : public vrk::CreatureScriptObject {
 public:
  using CreatureScriptObject::CreatureScriptObject;
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    const uint32_t id = message.GetId();
    if (id == 0x30024) {
      g_received.push_back({id, message.Payload<console::Ptr32<vrk::SoundInst>>()->get()});
      return true;
    }
    if (id == 0x30026) {
      g_received.push_back({id, nullptr});
      return true;
    }
    return CreatureScriptObject::HandleMessage(message);
  }
};

class ListeningType : public vrk::NativeType {
 public:
  ListeningType() : NativeType(vrk::SymbolPair(vrk::Symbol("native")), vrk::SymbolPair(vrk::Symbol("listening"))) {}
  vrk::ScriptObject* CreateObject(vrk::ScriptClass* cls) override { return new ListeningScript(cls); }
};

void CountCallback(vrk::SoundInst*, vrk::SoundEventPayload*, int32_t) { ++g_callbacks; }

class ScriptHandleCreatureTest : public handle_test::HandleTest {
 protected:
  void SetUp() override {
    HandleTest::SetUp();
    g_received.clear();
    g_callbacks = 0;
    OnEe([&] {
      creature_test::OpenCreatureLists(&frame_);
      base_ = RefPtr<vrk::ScriptClass>(new vrk::ScriptClass(vrk::Symbol("basecreaturescript")));
      listening_ = RefPtr<vrk::ScriptClass>(new vrk::ScriptClass(vrk::Symbol("listening")));
      listening_->SetParent(base_.Get());
      listening_->SetInstanceSize(4);
      type_ = RefPtr<vrk::NativeType>(new ListeningType);
      ASSERT_TRUE(type_->Bind(listening_.Get()));
      vrk::SetSoundEventCallback(CountCallback);
    });
  }
  void TearDown() override {
    OnEe([&] {
      vrk::SetSoundEventCallback(nullptr);
      creature_test::CloseCreatureLists();
      vrk::GarbageCollector::Get()->Collect();
      type_->Unbind();
      type_ = RefPtr<vrk::NativeType>();
    });
    HandleTest::TearDown();
  }

  vrk::Creature* Spawn(float x, float y, float z) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("singer");
    setup.position = vrk::Vector4(x, y, z, 1.0f);
    setup.scriptClass = listening_.Get();
    auto* creature = new vrk::Creature(setup);
    MoveTo(creature, x, y, z);
    return creature;
  }
  static void MoveTo(vrk::Creature* creature, float x, float y, float z) {
    vrk::Matrix m;
    vrk::Matrix::SetTranslation(m, vrk::Vector3(x, y, z));
    creature->SetMatrix(m);
  }
  static void Construct(BoundType& sound, EeBlock& value) {
    void* constant = nullptr;
    ASSERT_TRUE(sound.Type()->NewConstantFromText(&constant, "tone"));
    sound.Type()->ConstructValue(value.p, constant);
    sound.Type()->DeleteConstant(constant);
  }
  static SoundHandle* Handle(EeBlock& value) { return value.As<RefPtr<SoundHandle>>()->Get(); }

  uint32_t frame_ = 0;
  RefPtr<vrk::ScriptClass> base_;
  RefPtr<vrk::ScriptClass> listening_;
  RefPtr<vrk::NativeType> type_;
};

TEST_F(ScriptHandleCreatureTest, AStartedSoundFollowsItsCreatureWhileItPlays) {
  OnEe([&] {
    vrk::Creature* creature = Spawn(1.0f, 2.0f, 3.0f);
    vrk::ScriptObject* script = creature->GetScriptObject();
    ASSERT_NE(dynamic_cast<ListeningScript*>(script), nullptr);
    BoundType sound(vrk::NewSoundType(), "sound", 21);
    EeBlock value;
    Construct(sound, value);
    vrk::SoundInst* instance = Handle(value)->GetInstance();

    sound.Call(kAttachTo, value.p, {static_cast<int32_t>(console::ToAddr(script))});
    EXPECT_EQ(Handle(value)->GetAttached(), creature);
    EXPECT_EQ(instance->GetPosition().z, 3.0f);
    EXPECT_TRUE(instance->IsPositioned());

    sound.Call(kPlay, value.p, {4});
    ASSERT_EQ(g_received.size(), 1u) << "a plain sound announces only its event";
    EXPECT_EQ(g_received[0].id, 0x30026u);
    EXPECT_EQ(g_callbacks, 1);

    MoveTo(creature, 5.0f, 6.0f, 7.0f);
    Step(0.1f);
    EXPECT_EQ(instance->GetPosition().x, 5.0f);
    EXPECT_EQ(instance->GetPosition().z, 7.0f);
    sound.Call(kStop, value.p);
    Step(0.1f);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0) << "the follower ended with the sound";
    MoveTo(creature, 9.0f, 9.0f, 9.0f);
    Step(0.1f);
    EXPECT_EQ(instance->GetPosition().x, 5.0f);

    // The creature goes; the sound stays where it was and plays on.
    sound.Call(kPlay, value.p, {0});
    delete creature;
    EXPECT_EQ(Handle(value)->GetAttached(), nullptr);
    Step(0.1f);
    EXPECT_TRUE(instance->IsPlaying());
    EXPECT_EQ(instance->GetPosition().x, 5.0f);
    sound.Type()->DestroyValue(value.p);
  });
}

TEST_F(ScriptHandleCreatureTest, LipSyncedSoundsAreAnnouncedToTheirCreatureOnly) {
  OnEe([&] {
    vrk::Creature* creature = Spawn(0.0f, 0.0f, 0.0f);
    BoundType sound(vrk::NewSoundType(), "sound", 21);
    EeBlock attached;
    EeBlock loose;
    Construct(sound, attached);
    Construct(sound, loose);
    for (EeBlock* v : {&attached, &loose}) static_cast<ToneInst*>(Handle(*v)->GetInstance())->lipSync = true;

    // A lip-synced sound attaches itself to the owner of the script that
    // holds it.
    sound.Type()->AttachValue(attached.p, creature->GetScriptObject(), nullptr);
    EXPECT_EQ(Handle(attached)->GetAttached(), creature);
    EeBlock creatureValue;
    new (creatureValue.p) vrk::WeakRef(creature->GetWeakRef());
    sound.Call(kPlayOn, attached.p, {static_cast<int32_t>(console::ToAddr(creatureValue.p)), 2});
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].id, 0x30024u);
    EXPECT_EQ(g_received[0].instance, Handle(attached)->GetInstance());
    EXPECT_EQ(g_received[1].id, 0x30026u);
    EXPECT_EQ(g_callbacks, 1);

    // Without a creature, a lip-synced sound announces nothing at all.
    sound.Call(kPlay, loose.p, {2});
    EXPECT_TRUE(Handle(loose)->GetInstance()->IsPlaying());
    EXPECT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_callbacks, 1);

    // A dead creature value plays nothing.
    delete creature;
    sound.Call(kStop, loose.p);
    sound.Call(kPlayOn, loose.p, {static_cast<int32_t>(console::ToAddr(creatureValue.p)), 2});
    EXPECT_FALSE(Handle(loose)->GetInstance()->IsPlaying());
    creatureValue.As<vrk::WeakRef>()->~WeakRef();
    for (EeBlock* v : {&attached, &loose}) sound.Type()->DestroyValue(v->p);
  });
}

TEST_F(ScriptHandleCreatureTest, AnEffectValueMakesItsCreatureStepEveryFrame) {
  OnEe([&] {
    vrk::Creature* creature = Spawn(0.0f, 0.0f, 0.0f);
    BoundType fsfx(vrk::NewFsfxType(), "fsfx", 3);
    EeBlock value;
    fsfx.Type()->ConstructValue(value.p, nullptr);
    const uint32_t bits = vrk::Creature::kForceProcess | vrk::Creature::kFrameStep;
    EXPECT_NE(creature->GetStateWord() & bits, bits);
    fsfx.Type()->AttachValue(value.p, nullptr, nullptr);
    fsfx.Type()->AttachValue(value.p, creature->GetScriptObject(), nullptr);
    EXPECT_EQ(creature->GetStateWord() & bits, bits);
    fsfx.Type()->DestroyValue(value.p);
  });
}

}  // namespace
