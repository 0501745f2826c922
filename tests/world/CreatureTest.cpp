// The creature object: what construction sets up, the state-word rules,
// scale, components, suspension, the two bases (collision and physical
// animated entity), node queries and posts, and what unbirth and
// destruction release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "anim/AnimController.h"
#include "collision/Collideable.h"
#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "foundation/Math.h"
#include "foundation/Matrix.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"
#include "support/EeRunner.h"
#include "tools/CollisionModelWriter.h"
#include "CreatureWorld.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/PhysAnimEntity.h"
#include "world/regions/Region.h"
#include "world/creatures/StateStream.h"
#include "world/models/Model.h"

namespace {

using console::test::RunOnEe;
using vrk::Creature;
using vrk::kPi;
using vrk::CreatureSetup;
using vrk::Matrix;
using vrk::Symbol;
using vrk::Vector3;
using vrk::Vector4;

// What the recording behaviour saw and how it answers.
struct Record {
  std::vector<uint32_t> ids;
  int shutdowns = 0;
  bool answer = false;  // handle every message
  vrk::IntPost lastPost{0, 0};
};
Record* g_record = nullptr;

class RecordingBehavior : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (g_record == nullptr) return false;
    g_record->ids.push_back(message.GetId());
    switch (message.GetId()) {
      case 0x30006: {  // answer the velocity query with recognisable values
        auto* q = message.Payload<vrk::NodeVelocityQuery>();
        *q->linear = Vector3(7, 8, 9);
        *q->angular = Vector3(1, 2, 3);
        return true;
      }
      case 0x30007: {
        auto* q = message.Payload<vrk::NodeMatrixQuery>();
        Matrix::SetTranslation(*q->out, Vector3(0, 0, static_cast<float>(q->node)));
        return true;
      }
      case 0x30008:
        g_record->lastPost = *message.Payload<vrk::IntPost>();
        return true;
      default:
        return g_record->answer;
    }
  }
  void Shutdown() override {
    if (g_record != nullptr) ++g_record->shutdowns;
  }
};
vrk::Behavior* MakeRecording(Creature*) { return new RecordingBehavior; }

// A component that counts its deletions.
class CountedComponent : public vrk::CreatureComponent {
 public:
  explicit CountedComponent(int* deaths) : deaths_(deaths) {}
  ~CountedComponent() override { ++*deaths_; }

 private:
  int* deaths_;
};

class CountedController : public vrk::CreatureController {
 public:
  void OnProcess(Creature*, float step) override { steps += step; }
  void OnDraw(Creature*) override {}
  float steps = 0.0f;
};

bool Near(float a, float b) { return std::fabs(a - b) < 1e-4f; }
bool Near(const Vector3& a, const Vector3& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
Vector3 RowOf(const Matrix& m, int r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }
float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

class CreatureTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      worldtest::EnterCreatureWorld(&frame_);
    });
    g_record = &record_;
  }
  void TearDown() override {
    RunOnEe([] {
      worldtest::LeaveCreatureWorld();
      vrk::CollisionSystem::Destroy();
    });
    g_record = nullptr;
    Creature::s_deferInitialisation = false;
    Creature::s_deferProcessHook = false;
  }

  static CreatureSetup Setup(const char* name) {
    CreatureSetup setup;
    setup.name = Symbol(name);
    setup.mainBehavior = &MakeRecording;
    return setup;
  }
  static Creature* Spawn(const CreatureSetup& setup) { return new Creature(setup); }
  static Creature* Spawn(const char* name) { return Spawn(Setup(name)); }

  uint32_t frame_ = 40;
  Record record_;
};

// ---------------------------------------------------------------------------
// Construction

TEST_F(CreatureTest, ConstructionDefaults) {
  RunOnEe([] {
    vrk::RefPtr<vrk::Region> region(new vrk::Region(Symbol("yard")));
    CreatureSetup setup = Setup("crate");
    setup.position = Vector4(1, 2, 3, 1);
    setup.orientation = Vector4(0, 0, 0.5f, 0);
    setup.region = region.Get();
    Creature* c = Spawn(setup);

    // Hooked for processing and initialised, nothing else.
    EXPECT_EQ(c->GetStateWord(), Creature::kProcessHook | Creature::kInitialised);
    EXPECT_EQ(c->GetSecondFlags(), 0u);
    EXPECT_NE(c->GetMainBehavior(), nullptr);
    EXPECT_EQ(c->GetTimeGroup(), 0);
    EXPECT_EQ(c->GetTickStep(), 0.0f);
    EXPECT_EQ(c->GetTimeAccumulator(), 0.0f);
    EXPECT_EQ(c->GetDrawDistance(), 0.0f);
    EXPECT_EQ(c->GetLastDrawnFrame(), Creature::kNeverDrawn);
    EXPECT_EQ(c->GetComponentCount(), 0);
    EXPECT_EQ(c->GetHandle(), 0);  // until a weak reference needs one
    EXPECT_EQ(c->GetKind(), 3);
    EXPECT_TRUE(Near(c->GetScale(), Vector3(1, 1, 1)));
    // The placement region falls back to the region.
    EXPECT_EQ(c->GetRegion(), region.Get());
    EXPECT_EQ(c->GetPlacementRegion(), region.Get());
    EXPECT_TRUE(vrk::GetProcessList().Contains(c));
    // The entity stands where the creature does.
    Matrix expected;
    Matrix::FromEuler(expected, Vector3(0, 0, 0.5f));
    ASSERT_NE(c->GetWorldMatrix(), nullptr);
    EXPECT_TRUE(Near(RowOf(*c->GetWorldMatrix(), 0), RowOf(expected, 0)));
    EXPECT_TRUE(Near(RowOf(*c->GetWorldMatrix(), 3), Vector3(1, 2, 3)));
    // An explicit placement region is kept.
    vrk::RefPtr<vrk::Region> parent(new vrk::Region(Symbol("parent")));
    setup.placementRegion = parent.Get();
    EXPECT_EQ(Spawn(setup)->GetPlacementRegion(), parent.Get());
  });
}

// Class flags and birth flags land in the state words.
TEST_F(CreatureTest, ClassAndBirthFlags) {
  struct Case {
    uint32_t classFlags;
    uint32_t birthFlags;
    uint32_t stateSet;  // expected on top of the defaults
    uint32_t secondSet;
  };
  const Case cases[] = {
      {CreatureSetup::kClassStartsOutOfWorld, 0, Creature::kStartsOutOfWorld | Creature::kOutOfWorld, 0},
      {CreatureSetup::kClassStatic, 0, Creature::kStatic, 0},
      {CreatureSetup::kClassReflected, 0, 0, Creature::kReflected},
      {0, CreatureSetup::kBirthAlternateBehavior, 0, Creature::kAlternateBehavior},
      {CreatureSetup::kClassLit | CreatureSetup::kClassUnlit, 0, 0, 0},  // no render instance: never lit
  };
  RunOnEe([&] {
    for (const Case& k : cases) {
      CreatureSetup setup = Setup("flagged");
      setup.classFlags = k.classFlags;
      setup.birthFlags = k.birthFlags;
      Creature* c = Spawn(setup);
      EXPECT_EQ(c->GetStateWord(), Creature::kProcessHook | Creature::kInitialised | k.stateSet)
          << "class " << k.classFlags << " birth " << k.birthFlags;
      EXPECT_EQ(c->GetSecondFlags(), k.secondSet) << "class " << k.classFlags << " birth " << k.birthFlags;
    }
  });
}

TEST_F(CreatureTest, DeferredSwitchesAndASecondInitialise) {
  RunOnEe([this] {
    Creature::s_deferProcessHook = true;
    Creature::s_deferInitialisation = true;
    Creature* c = Spawn("late");
    Creature::s_deferProcessHook = false;
    Creature::s_deferInitialisation = false;
    EXPECT_EQ(c->GetStateWord(), 0u);
    EXPECT_EQ(c->GetMainBehavior(), nullptr);
    EXPECT_FALSE(vrk::GetProcessList().Contains(c));

    // The respawn bit comes from the saved state.
    uint8_t saved[4] = {};
    vrk::StateWriter writer(saved, sizeof saved);
    writer.WriteBool(true);
    vrk::StateReader reader(saved, writer.GetOffset());
    EXPECT_EQ(c->Initialise(reader), 1);
    EXPECT_EQ(c->GetStateWord(), Creature::kInitialised | Creature::kRespawn);
    vrk::Behavior* main = c->GetMainBehavior();
    ASSERT_NE(main, nullptr);

    // A second one changes nothing.
    vrk::StateReader again(saved, writer.GetOffset());
    EXPECT_EQ(c->Initialise(again), 0);
    EXPECT_EQ(c->GetMainBehavior(), main);
    EXPECT_EQ(again.GetOffset(), 0u);
    EXPECT_EQ(record_.shutdowns, 0);
  });
}

// ---------------------------------------------------------------------------
// The state word

TEST_F(CreatureTest, OrderGroupsAreClamped) {
  const std::pair<int32_t, uint32_t> cases[] = {{-3, 0}, {0, 0}, {7, 7}, {15, 15}, {20, 15}};
  RunOnEe([&] {
    Creature* c = Spawn("ordered");
    const uint32_t others = c->GetStateWord() & ~Creature::kOrderGroupMask;
    for (const auto& [group, stored] : cases) {
      c->SetOrderGroup(group);
      EXPECT_EQ((c->GetStateWord() & Creature::kOrderGroupMask) >> Creature::kOrderGroupShift, stored) << group;
      EXPECT_EQ(c->GetStateWord() & ~Creature::kOrderGroupMask, others) << group;
    }
  });
}

TEST_F(CreatureTest, MessageHooks) {
  struct Case {
    const char* hook;
    uint32_t bit;
    uint32_t stickyOnDisable;
  };
  const Case cases[] = {
      {"process_msg", Creature::kProcessHook, Creature::kProcessHookDisabled},
      {"end_of_tick_process_msg", Creature::kEndOfTickHook, 0},
      {"draw_msg", Creature::kDrawHook, 0},
      {"no_such_hook", 0, 0},
  };
  RunOnEe([&] {
    for (const Case& k : cases) {
      Creature::s_deferProcessHook = true;
      Creature* c = Spawn("hooked");
      Creature::s_deferProcessHook = false;
      const uint32_t base = c->GetStateWord();
      c->EnableMessageHook(Symbol(k.hook));
      EXPECT_EQ(c->GetStateWord(), base | k.bit) << k.hook;
      c->DisableMessageHook(Symbol(k.hook));
      EXPECT_EQ(c->GetStateWord(), base | k.stickyOnDisable) << k.hook;
    }
    // Disabling every hook leaves the draw hook.
    Creature* c = Spawn("all");
    for (const char* hook : {"end_of_tick_process_msg", "draw_msg"}) c->EnableMessageHook(Symbol(hook));
    EXPECT_TRUE(vrk::GetEndOfTickList().Contains(c));
    c->DisableAllHooks();
    EXPECT_EQ(c->GetStateWord() & (Creature::kProcessHook | Creature::kEndOfTickHook | Creature::kDrawHook),
              Creature::kDrawHook);
    EXPECT_FALSE(vrk::GetProcessList().Contains(c));
    EXPECT_FALSE(vrk::GetEndOfTickList().Contains(c));
  });
}

// Forced processing keeps a suspended creature on the process list.
TEST_F(CreatureTest, ForcedProcessing) {
  RunOnEe([] {
    Creature* c = Spawn("forced");
    c->Suspend();
    EXPECT_FALSE(vrk::GetProcessList().Contains(c));
    const uint32_t base = c->GetStateWord();
    struct Step {
      void (Creature::*op)();
      uint32_t bits;
      bool listed;
    };
    const Step steps[] = {
        {&Creature::ForceProcess, Creature::kForceProcess, true},
        {&Creature::ClearForceProcess, 0, false},
        {&Creature::ForceProcessFrameDt, Creature::kForceProcess | Creature::kFrameStep, true},
        {&Creature::ClearForceProcessFrameDt, 0, false},
        {&Creature::SetFrameStep, Creature::kFrameStep, false},
    };
    for (const Step& s : steps) {
      (c->*s.op)();
      EXPECT_EQ(c->GetStateWord(), base | s.bits);
      EXPECT_EQ(vrk::GetProcessList().Contains(c), s.listed);
    }
  });
}

// The script natives' 64-bit flag word: the state word above the handle.
TEST_F(CreatureTest, TheFlagWordIsStateAboveHandle) {
  RunOnEe([] {
    Creature* c = Spawn("flagword");
    vrk::WeakRef ref = c->GetWeakRef();
    ASSERT_NE(c->GetHandle(), 0);
    EXPECT_EQ(c->GetFlagWord(), (uint64_t{c->GetStateWord()} << 32) | c->GetHandle());
    const std::pair<uint64_t, uint32_t> cases[] = {{Creature::kFlagRenderChannel, Creature::kWaveBound},
                                                   {Creature::kFlagScriptTrigger, Creature::kRespawn},
                                                   {Creature::kFlagResumeOnStateChange, Creature::kScriptMark}};
    for (const auto& [flag, state] : cases) {
      c->SetFlagWordBits(flag);
      EXPECT_NE(c->GetStateWord() & state, 0u);
      c->ClearFlagWordBits(flag);
      EXPECT_EQ(c->GetStateWord() & state, 0u);
    }
  });
}

// ---------------------------------------------------------------------------
// Scale and matrices

TEST_F(CreatureTest, ScaleWithinAThousandthIsUnit) {
  struct Case {
    Vector3 scale;
    bool kept;
  };
  const Case cases[] = {
      {Vector3(1, 1, 1), false},
      {Vector3(1.0009f, 0.9991f, 1), false},
      {Vector3(1.002f, 1, 1), true},
      {Vector3(1, 1, 0.5f), true},
  };
  RunOnEe([&] {
    for (const Case& k : cases) {
      CreatureSetup setup = Setup("scaled");
      setup.position = Vector4(5, 0, 0, 1);
      setup.scale = Vector4(k.scale.x, k.scale.y, k.scale.z, 1);
      Creature* c = Spawn(setup);
      EXPECT_EQ((c->GetStateWord() & Creature::kScaled) != 0, k.kept);
      const Vector3 expected = k.kept ? k.scale : Vector3(1, 1, 1);
      EXPECT_TRUE(Near(c->GetScale(), expected));
      // The matrix carries a kept scale; the position stays.
      const Matrix& m = *c->GetWorldMatrix();
      EXPECT_TRUE(Near(Length(RowOf(m, 2)), k.kept ? k.scale.z : 1.0f));
      EXPECT_TRUE(Near(RowOf(m, 3), Vector3(5, 0, 0)));
      // Back to unit.
      c->SetScale(Vector3(1, 1, 1));
      c->UpdateTransform();
      EXPECT_EQ(c->GetStateWord() & Creature::kScaled, 0u);
      EXPECT_TRUE(Near(c->GetScale(), Vector3(1, 1, 1)));
      EXPECT_TRUE(Near(Length(RowOf(*c->GetWorldMatrix(), 2)), 1.0f));
    }
  });
}

TEST_F(CreatureTest, SetMatrixDecomposesIntoScaleOrientationAndPosition) {
  RunOnEe([] {
    Creature* c = Spawn("moved");
    Matrix m;
    Matrix::Compose(Vector3(2, 2, 2), Vector3(0, 0, 0.25f), Vector3(10, 20, 30), m);
    c->SetMatrix(m);
    EXPECT_TRUE(Near(c->GetScale(), Vector3(2, 2, 2)));
    EXPECT_TRUE(Near(c->GetOrientation().z, 0.25f));
    EXPECT_TRUE(Near(Vector3(c->GetPosition().x, c->GetPosition().y, c->GetPosition().z), Vector3(10, 20, 30)));
    // From the model: translation and angles, the scale untouched.
    Matrix model;
    Matrix::FromEuler(model, Vector3(0, 0, -0.5f));
    model.m[3][0] = 4;
    c->SetMatrixFromModel(model);
    EXPECT_TRUE(Near(c->GetPosition().x, 4.0f));
    EXPECT_TRUE(Near(c->GetOrientation().z, -0.5f));
    EXPECT_TRUE(Near(RowOf(*c->GetWorldMatrix(), 0), RowOf(model, 0)));
    // Through the message, as other code moves a creature.
    Matrix::SetTranslation(m, Vector3(-1, -2, -3));
    c->SetMatrixMessage(m);
    EXPECT_TRUE(Near(c->GetPosition().z, -3.0f));
  });
}

// ---------------------------------------------------------------------------
// The two bases

// An entity that counts calls of its SetMatrix override.
class CountingEntity : public vrk::PhysAnimEntity {
 public:
  explicit CountingEntity(const Matrix& m) : PhysAnimEntity(m) {}
  void SetMatrix(const Matrix& m) override {
    ++calls;
    PhysAnimEntity::SetMatrix(m);
  }
  int calls = 0;
};

TEST_F(CreatureTest, PhysicalAnimatedEntityBase) {
  RunOnEe([] {
    // Construction places the model-set instance through the entity's own
    // SetMatrix; later changes go through the override.
    Matrix m;
    Matrix::SetTranslation(m, Vector3(1, 2, 3));
    CountingEntity entity(m);
    EXPECT_EQ(entity.calls, 0);
    ASSERT_NE(static_cast<vrk::ModelSetInst&>(entity).GetTransform(), nullptr);
    EXPECT_TRUE(Near(RowOf(*entity.GetWorldMatrix(), 3), Vector3(1, 2, 3)));
    entity.SetMatrixFromModel(Matrix::kIdentity);
    EXPECT_EQ(entity.calls, 1);
    EXPECT_EQ(entity.GetCollisionModel(), nullptr);

    // The default matrix is the identity.
    for (int r = 0; r < 4; ++r) {
      for (int col = 0; col < 4; ++col) {
        EXPECT_EQ(vrk::PhysAnimEntity::s_defaultMatrix.m[r][col], r == col ? 1.0f : 0.0f);
      }
    }

    // In a creature the collision base comes first: the creature's address
    // is the owner that collision queries know it by.
    vrk::CollisionModel model;
    CreatureSetup setup = Setup("based");
    setup.collisionModel = &model;
    Creature* c = Spawn(setup);
    EXPECT_EQ(static_cast<const void*>(static_cast<vrk::Collideable*>(c)), static_cast<const void*>(c));
    EXPECT_EQ(c->GetCollisionModel(), &model);
    vrk::ModelSetInst* instance = c;
    EXPECT_EQ(instance->GetTransform(), c->GetWorldMatrix());
  });
}

// Deleting through either base destroys the whole creature.
TEST_F(CreatureTest, DeletingThroughEitherBase) {
  RunOnEe([this] {
    for (int base = 0; base < 2; ++base) {
      Creature* c = Spawn("doomed");
      vrk::WeakRef ref = c->GetWeakRef();
      record_.shutdowns = 0;
      if (base == 0) delete static_cast<vrk::Collideable*>(c);
      else delete static_cast<vrk::PhysAnimEntity*>(c);
      EXPECT_EQ(ref.Get<Creature>(), nullptr) << base;
      EXPECT_EQ(record_.shutdowns, 1) << base;
      EXPECT_FALSE(vrk::GetProcessList().Contains(c)) << base;
    }
  });
}

// Collision registered at construction: off with the birth flag or without
// a model, moving unless the class says static; it refuses a non-unit
// scale, leaves the world while suspended and goes at unbirth.
TEST_F(CreatureTest, CollisionRegistration) {
  RunOnEe([] {
    vrk::CollisionSystem* system = vrk::CollisionSystem::Create();
    // A stored model whose tree is one leaf, the box -1..1.
    const int16_t lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    tools::ResourceWriter out;
    tools::WriteCollisionModelRecords(out, {tools::CollisionModelRecord::Box(lo, hi)});
    vrk::MemoryInputStream in(out.Data().data(), static_cast<uint32_t>(out.Size()));
    vrk::CollisionModel* stored = vrk::ReadCollisionModels(in, nullptr);
    ASSERT_NE(stored, nullptr);
    const vrk::CollisionModel& model = *stored;
    const int32_t emptyWorld = system->GetBroadphase()->EntryCount();

    struct Case {
      bool withModel;
      uint32_t birthFlags;
      uint32_t classFlags;
      uint32_t kindBits;  // expected registration bits of the category, 0: no instance
    };
    const Case cases[] = {
        {true, 0, 0, vrk::CollisionInstance::kMoving},
        {true, 0, CreatureSetup::kClassStaticCollisionA, vrk::CollisionInstance::kStatic},
        {true, 0, CreatureSetup::kClassStaticCollisionB, vrk::CollisionInstance::kStatic},
        {true, CreatureSetup::kBirthNoCollision, 0, 0},
        {false, 0, 0, 0},
    };
    for (const Case& k : cases) {
      CreatureSetup setup = Setup("solid");
      setup.collisionModel = k.withModel ? &model : nullptr;
      setup.birthFlags = k.birthFlags;
      setup.classFlags = k.classFlags;
      Creature* c = Spawn(setup);
      EXPECT_EQ(c->IsCollisionRegistered(), k.kindBits != 0);
      const vrk::CollisionInstance* primary = c->GetFirstInstance();
      ASSERT_EQ(primary != nullptr, k.kindBits != 0);
      if (primary != nullptr) {
        EXPECT_EQ(primary->GetCategory() & 3u, k.kindBits);
        EXPECT_EQ(primary->GetOwner(), static_cast<vrk::Collideable*>(c));
      }
      EXPECT_EQ(system->GetBroadphase()->EntryCount(), emptyWorld + (k.kindBits != 0 ? 1 : 0));
      EXPECT_EQ(system->GetMovingInstances().size(), k.kindBits == vrk::CollisionInstance::kMoving ? 1u : 0u);
      delete c;
      EXPECT_EQ(system->GetBroadphase()->EntryCount(), emptyWorld);
      EXPECT_TRUE(system->GetMovingInstances().empty());
    }

    // Without a model given, a creature placed from a class takes the
    // collision model of its current model's first part.
    {
      tools::ResourceWriter partOut;
      tools::WriteCollisionModelRecords(partOut, {tools::CollisionModelRecord::Box(lo, hi)});
      vrk::MemoryInputStream partIn(partOut.Data().data(), static_cast<uint32_t>(partOut.Size()));
      vrk::RefPtr<vrk::Model> part(new (vrk::kMemModel) vrk::Model(Symbol("crate")));
      part->SetCollisionModel(vrk::ReadCollisionModels(partIn, nullptr));
      ASSERT_NE(part->GetCollisionModel(), nullptr);
      vrk::RefPtr<vrk::ModelSet> set(new (vrk::ModelSet::kCategory) vrk::ModelSet);
      ASSERT_TRUE(set->AddModel({part.Get()}));
      CreatureSetup placed = Setup("placed");
      placed.models.set = set.Get();
      Creature* c = Spawn(placed);
      EXPECT_EQ(c->GetCollisionModel(), part->GetCollisionModel());
      EXPECT_TRUE(c->IsCollisionRegistered());
      EXPECT_EQ(system->GetBroadphase()->EntryCount(), emptyWorld + 1);
      delete c;
      EXPECT_EQ(system->GetBroadphase()->EntryCount(), emptyWorld);
    }

    CreatureSetup setup = Setup("solid");
    setup.collisionModel = &model;
    Creature* c = Spawn(setup);
    // Moving the creature moves its instance and its broadphase box with it.
    c->SetPosition(Vector4(50, 0, 0, 1));
    const vrk::CollisionInstance* primary = c->GetFirstInstance();
    ASSERT_NE(primary, nullptr);
    EXPECT_TRUE(Near(RowOf(primary->GetMatrix(), 3), Vector3(50, 0, 0)));
    const vrk::AxisBox box = primary->GetBroadphaseEntry()->GetBox();
    EXPECT_TRUE(Near(box.min, Vector3(49, -1, -1)));
    EXPECT_TRUE(Near(box.max, Vector3(51, 1, 1)));

    c->SetScale(Vector3(2, 2, 2));
    EXPECT_EQ(c->GetStateWord() & Creature::kScaled, 0u);
    EXPECT_TRUE(Near(c->GetScale(), Vector3(1, 1, 1)));

    c->Suspend();
    EXPECT_EQ(system->GetBroadphase()->EntryCount(), emptyWorld);
    EXPECT_FALSE(vrk::IsObjectCollisionEnabled(c));
    EXPECT_TRUE(c->IsCollisionRegistered());
    c->Resume();
    EXPECT_TRUE(vrk::IsObjectCollisionEnabled(c));
    EXPECT_EQ(system->GetBroadphase()->EntryCount(), emptyWorld + 1);
    EXPECT_TRUE(Near(RowOf(c->GetFirstInstance()->GetMatrix(), 3), Vector3(50, 0, 0)));

    c->Unbirth();
    EXPECT_EQ(system->GetBroadphase()->EntryCount(), emptyWorld);
    EXPECT_FALSE(c->IsCollisionRegistered());
    EXPECT_EQ(c->GetFirstInstance(), nullptr);
    delete c;  // off every list once unbirthed
    vrk::DeleteCollisionModel(stored);
  });
}

// ---------------------------------------------------------------------------
// Components

TEST_F(CreatureTest, ComponentTable) {
  RunOnEe([] {
    Creature* c = Spawn("parts");
    int deaths = 0;
    EXPECT_EQ(c->RemoveComponent(5), 1);  // absent

    auto* first = new CountedComponent(&deaths);
    c->SetComponent(5, first);
    c->SetComponent(11, new CountedComponent(&deaths));
    EXPECT_EQ(c->GetComponent(5), first);
    EXPECT_EQ(c->GetComponentCount(), 2);

    // Replacing deletes the old object; Add keeps what is there.
    auto* second = new CountedComponent(&deaths);
    c->SetComponent(5, second);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(c->GetComponent(5), second);
    CountedComponent spare(&deaths);
    EXPECT_EQ(c->AddComponent(5, &spare), second);
    EXPECT_EQ(c->GetComponentCount(), 2);

    // Null removes and deletes; Remove does the same.
    c->SetComponent(5, nullptr);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(c->GetComponent(5), nullptr);
    EXPECT_EQ(c->RemoveComponent(11), 0);
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(c->GetComponentCount(), 0);
  });
}

// Keys 0 and 8 are mirrored in the flag words, however they come and go.
TEST_F(CreatureTest, ControllerAndRenderComponentsAreMirrored) {
  RunOnEe([] {
    Creature* c = Spawn("driven");
    auto* controller = new CountedController;
    c->SetController(controller);
    EXPECT_EQ(c->GetController(), controller);
    EXPECT_NE(c->GetStateWord() & Creature::kHasController, 0u);
    c->RemoveComponent(vrk::kComponentController);
    EXPECT_EQ(c->GetStateWord() & Creature::kHasController, 0u);
    c->SetController(new CountedController);
    c->SetController(nullptr);
    EXPECT_EQ(c->GetStateWord() & Creature::kHasController, 0u);

    c->SetComponent(vrk::kComponentRender, new vrk::CreatureModel(new vrk::ModelSetInst, nullptr, nullptr, 1));
    EXPECT_NE(c->GetSecondFlags() & Creature::kHasAnimBinding, 0u);
    c->SetComponent(vrk::kComponentRender, nullptr);
    EXPECT_EQ(c->GetSecondFlags() & Creature::kHasAnimBinding, 0u);
  });
}

TEST_F(CreatureTest, MotionParamsAreMadeOnFirstRequest) {
  RunOnEe([] {
    Creature* c = Spawn("seer");
    EXPECT_EQ(c->GetComponent(vrk::kComponentMotionParams), nullptr);
    vrk::MotionParams* params = c->GetMotionParams();
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->baseInterval, 0.5f);
    EXPECT_EQ(params->farFactor, 4.0f);
    EXPECT_EQ(params->points.GetCount(), 0);
    EXPECT_EQ(c->GetMotionParams(), params);
    auto* mine = new vrk::MotionParams;
    mine->farFactor = 2.0f;
    c->SetMotionParams(mine);
    EXPECT_EQ(c->GetMotionParams(), mine);
  });
}

// ---------------------------------------------------------------------------
// Suspension and the world

TEST_F(CreatureTest, SuspendParksAndResumeRestores) {
  RunOnEe([this] {
    CreatureSetup setup = Setup("sleeper");
    setup.position = Vector4(3, 4, 5, 1);
    Creature* c = Spawn(setup);
    c->Suspend();
    c->Suspend();  // already suspended: nothing
    EXPECT_EQ(std::count(record_.ids.begin(), record_.ids.end(), vrk::kMsgSuspended), 1);
    EXPECT_NE(c->GetStateWord() & Creature::kSuspended, 0u);
    EXPECT_TRUE(c->IsOutOfWorld());
    EXPECT_EQ(c->GetPosition().z, Creature::kParkedZ);
    EXPECT_EQ(c->GetWorldMatrix()->m[3][2], Creature::kParkedZ);
    EXPECT_NE(c->GetComponent(vrk::kComponentSuspendRecord), nullptr);

    c->Resume();
    c->Resume();
    EXPECT_EQ(std::count(record_.ids.begin(), record_.ids.end(), vrk::kMsgResumed), 1);
    EXPECT_EQ(c->GetStateWord() & Creature::kSuspended, 0u);
    EXPECT_FALSE(c->IsOutOfWorld());
    EXPECT_TRUE(Near(RowOf(*c->GetWorldMatrix(), 3), Vector3(3, 4, 5)));
    EXPECT_EQ(c->GetComponent(vrk::kComponentSuspendRecord), nullptr);
    EXPECT_TRUE(vrk::GetProcessList().Contains(c));
  });
}

TEST_F(CreatureTest, OutOfWorld) {
  RunOnEe([] {
    Creature* c = Spawn("wanderer");
    c->SetOutOfWorld(true);
    EXPECT_TRUE(c->IsOutOfWorld());
    c->SetOutOfWorld(false);
    EXPECT_FALSE(c->IsOutOfWorld());
    // An unbirthed creature stays as it is.
    c->Unbirth();
    const uint32_t word = c->GetStateWord();
    c->SetOutOfWorld(true);
    EXPECT_EQ(c->GetStateWord(), word);
    delete c;
  });
}

// ---------------------------------------------------------------------------
// Node queries and posts

TEST_F(CreatureTest, NodeVelocity) {
  RunOnEe([] {
    Creature* c = Spawn("mover");
    struct Case {
      Vector3 angles;  // of the current matrix; the previous one is the identity
      Vector3 angular;
    };
    const float step = 0.5f;
    const Case cases[] = {
        {Vector3(0, 0, 0.02f), Vector3(0, 0, 0.04f)},  // small: Euler angles over the step
        {Vector3(0, 0, 0.5f), Vector3(0, 0, 1.0f)},    // large: axis times angle over the step
        {Vector3(0.6f, 0, 0), Vector3(1.2f, 0, 0)},
    };
    for (const Case& k : cases) {
      c->SetPositionOrientation(Vector4(1, 2, 3, 1), Vector4(k.angles.x, k.angles.y, k.angles.z, 0));
      Vector3 linear;
      Vector3 angular;
      c->GetNodeVelocity(0, linear, angular, Matrix::kIdentity, step);
      EXPECT_TRUE(Near(linear, Vector3(2, 4, 6)));
      EXPECT_TRUE(Near(angular, k.angular)) << angular.x << " " << angular.y << " " << angular.z;
    }
    // A creature turned to heading 90 degrees and then pitched about the
    // world's x axis turns about x: the turn is in the world frame, as the
    // linear velocity is.
    Matrix heading;
    Matrix::FromEuler(heading, Vector3(0, 0, 1.5707964f));
    for (const float pitch : {0.01f, 0.6f}) {
      Matrix turn, now;
      Matrix::FromAxisAngle(turn, Vector3(1, 0, 0), pitch);
      Matrix::Multiply(now, turn, heading);  // the heading, then the pitch
      c->SetMatrix(now);
      Vector3 linear;
      Vector3 angular;
      c->GetNodeVelocity(0, linear, angular, heading, step);
      EXPECT_TRUE(Near(angular, Vector3(pitch / step, 0, 0))) << angular.x << " " << angular.y << " " << angular.z;
    }
    // A turn past half a circle is the shorter turn the other way: the angle
    // never leaves -pi..pi, whichever sign the rotation's quaternion has.
    const struct {
      float degrees;
      float expected;  // degrees, the short way
    } turns[] = {{90, 90}, {170, 170}, {190, -170}, {350, -10}, {-100, -100}, {-200, 160}};
    for (const auto& t : turns) {
      for (const Vector3& axis : {Vector3(0, 0, 1), Vector3(1, 0, 0)}) {
        Matrix now;
        Matrix::FromAxisAngle(now, axis, t.degrees * kPi / 180.0f);
        c->SetMatrix(now);
        Vector3 linear;
        Vector3 angular;
        c->GetNodeVelocity(0, linear, angular, Matrix::kIdentity, step);
        const float rate = t.expected * kPi / 180.0f / step;
        const Vector3 want(axis.x * rate, axis.y * rate, axis.z * rate);
        EXPECT_LT(Length(Vector3(angular.x - want.x, angular.y - want.y, angular.z - want.z)), 1e-3f)
            << t.degrees << " degrees: " << angular.x << " " << angular.y << " " << angular.z;
      }
    }
    // No time: no velocity rather than a division by zero.
    Vector3 linear(9, 9, 9);
    Vector3 angular(9, 9, 9);
    c->GetNodeVelocity(0, linear, angular, Matrix::kIdentity, 0.0f);
    EXPECT_TRUE(Near(linear, Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(angular, Vector3(0, 0, 0)));
  });
}

// Velocity queries are answered only for a creature processed this frame
// (or one that asks to be answered always), by the behaviours when they
// say they answer.
TEST_F(CreatureTest, NodeVelocityQueries) {
  RunOnEe([this] {
    Creature* c = Spawn("queried");
    Vector3 linear;
    Vector3 angular;
    EXPECT_EQ(c->QueryNodeVelocity(0, linear, angular, Matrix::kIdentity, 1.0f), 0);
    c->SetSecondFlagBits(Creature::kVelocityAlways);
    EXPECT_EQ(c->QueryNodeVelocity(0, linear, angular, Matrix::kIdentity, 1.0f), 1);
    c->ClearSecondFlagBits(Creature::kVelocityAlways);

    float dt = 0.1f;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, vrk::CreatureMessage::kModeAll, &dt));
    EXPECT_EQ(c->QueryNodeVelocity(0, linear, angular, Matrix::kIdentity, 1.0f), 1);
    EXPECT_EQ(std::count(record_.ids.begin(), record_.ids.end(), 0x30006u), 0);
    c->SetFlagWordBits(uint64_t{Creature::kAnswersNodeVelocity} << 32);
    EXPECT_EQ(c->QueryNodeVelocity(0, linear, angular, Matrix::kIdentity, 1.0f), 1);
    EXPECT_TRUE(Near(linear, Vector3(7, 8, 9)));
    EXPECT_TRUE(Near(angular, Vector3(1, 2, 3)));
    ++frame_;  // the next frame: not processed yet
    EXPECT_EQ(c->QueryNodeVelocity(0, linear, angular, Matrix::kIdentity, 1.0f), 0);
  });
}

TEST_F(CreatureTest, NodeMatrixQueriesAndPosts) {
  RunOnEe([this] {
    CreatureSetup setup = Setup("poster");
    setup.position = Vector4(1, 1, 1, 1);
    Creature* c = Spawn(setup);
    Matrix out;
    c->QueryNodeMatrix(out, 6);
    EXPECT_TRUE(Near(RowOf(out, 3), Vector3(1, 1, 1)));
    EXPECT_TRUE(Near(c->GetNodePosition(6, nullptr), Vector3(1, 1, 1)));
    c->SetFlagWordBits(uint64_t{Creature::kAnswersNodeMatrix} << 32);
    c->QueryNodeMatrix(out, 6);
    EXPECT_TRUE(Near(RowOf(out, 3), Vector3(0, 0, 6)));

    // Integer posts only with bit 22.
    record_.ids.clear();
    EXPECT_EQ(c->PostIntMessage(4, 5), 0);
    EXPECT_TRUE(record_.ids.empty());
    c->SetFlagWordBits(uint64_t{Creature::kAcceptsIntPosts} << 32);
    EXPECT_EQ(c->PostIntMessage(4, 5), 1);
    EXPECT_EQ(record_.lastPost.value, 4);
    EXPECT_EQ(record_.lastPost.extra, 5);

    int value = 0;
    c->PostValueMessage(&value);
    EXPECT_EQ(record_.ids.back(), 0x30009u);
  });
}

// An unbirthed creature without an animation instance answers with the
// identity; the entity's matrix otherwise.
TEST_F(CreatureTest, NodeMatricesAfterUnbirth) {
  RunOnEe([] {
    CreatureSetup setup = Setup("ghost");
    setup.position = Vector4(8, 0, 0, 1);
    Creature* c = Spawn(setup);
    EXPECT_TRUE(Near(c->GetNodeOrientation(3), Vector3(0, 0, 0)));  // no animation instance
    c->Unbirth();
    Matrix out;
    c->GetNodeMatrix(out, 3);
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(Near(RowOf(out, r), RowOf(Matrix::kIdentity, r)));
    delete c;
  });
}

TEST_F(CreatureTest, AdvanceAnimation) {
  RunOnEe([] {
    Creature* c = Spawn("dancer");
    float step = 0.3f;
    EXPECT_EQ(c->AdvanceAnimation(&step), Creature::kNoAnimationEvents);

    vrk::RefPtr<vrk::AnimClass> cls(new vrk::AnimClass);
    cls->AddAnimation(Symbol("spin"), 1.0f);
    auto* controller = new vrk::AnimController(cls.Get());
    c->SetComponent(vrk::kComponentRender, new vrk::CreatureModel(new vrk::ModelSetInst, nullptr, controller, 1));
    ASSERT_EQ(c->GetAnimationInstance(), controller);
    controller->PlayAnimationIndex(0, c, 0);
    step = 0.4f;
    EXPECT_EQ(c->AdvanceAnimation(&step), 0u);
    EXPECT_TRUE(Near(step, 0.0f));
    // The end stops the step there; the rest is left.
    step = 1.0f;
    EXPECT_EQ(c->AdvanceAnimation(&step) & vrk::AnimController::kEventEnded, vrk::AnimController::kEventEnded);
    EXPECT_TRUE(Near(step, 0.4f));
  });
}

// ---------------------------------------------------------------------------
// Unbirth and destruction

TEST_F(CreatureTest, UnbirthReleasesWhatTheCreatureHolds) {
  RunOnEe([this] {
    vrk::RefPtr<vrk::CreatureFactory> factory(new vrk::CreatureFactory(Symbol("unbirthclass")));
    const uint16_t factoryCount = factory->GetRefCount();
    CreatureSetup setup = Setup("leaver");
    setup.factory = factory.Get();
    setup.mainBehavior = nullptr;  // the factory has none
    Creature* c = Spawn(setup);
    EXPECT_EQ(c->GetFactory(), factory.Get());
    EXPECT_EQ(factory->GetRefCount(), factoryCount + 1);
    c->AddBehavior(&MakeRecording, nullptr, nullptr, nullptr, nullptr);
    int deaths = 0;
    c->SetComponent(4, new CountedComponent(&deaths));
    c->SetComponent(9, new CountedComponent(&deaths));
    c->SetScale(Vector3(3, 3, 3));
    c->EnableMessageHook(Symbol("end_of_tick_process_msg"));

    c->Unbirth();
    EXPECT_NE(c->GetStateWord() & Creature::kUnbirthed, 0u);
    EXPECT_EQ(c->GetMainBehavior(), nullptr);
    EXPECT_EQ(record_.shutdowns, 1);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(c->GetComponentCount(), 0);
    EXPECT_TRUE(Near(c->GetScale(), Vector3(1, 1, 1)));
    EXPECT_EQ(c->GetStateWord() & Creature::kScaled, 0u);
    c->SetScale(Vector3(1, 1, 1));  // nothing left to reset
    EXPECT_TRUE(c->GetName().IsEmpty());
    EXPECT_EQ(c->GetFactory(), nullptr);
    EXPECT_EQ(factory->GetRefCount(), factoryCount);
    EXPECT_EQ(c->GetPosition().z, Creature::kParkedZ);
    for (vrk::CreatureList* list : {&vrk::GetProcessList(), &vrk::GetEndOfTickList(), &vrk::GetTickList()}) {
      EXPECT_FALSE(list->Contains(c));
    }
    // A second unbirth releases nothing twice.
    c->Unbirth();
    EXPECT_EQ(record_.shutdowns, 1);
    EXPECT_EQ(deaths, 2);

    vrk::WeakRef ref = c->GetWeakRef();
    delete c;
    EXPECT_EQ(ref.Get<Creature>(), nullptr);
    EXPECT_EQ(factory->GetRefCount(), factoryCount);
  });
}

// A creature with the respawn bit is born again by its region when it is
// unbirthed; without the bit it stays gone.
TEST_F(CreatureTest, UnbirthWithTheRespawnBitBirthsTheNameAgain) {
  RunOnEe([] {
    for (const bool respawn : {false, true}) {
      vrk::RefPtr<vrk::Region> region(new vrk::Region(Symbol("barracks")));
      CreatureSetup setup = Setup("guard");
      setup.region = region.Get();
      region->AddDelayedBirth(Symbol("guard"), setup);
      Creature* guard = Spawn(setup);
      if (respawn) guard->SetFlagWordBits(Creature::kFlagScriptTrigger);
      guard->Unbirth();
      Creature* again = vrk::FindCreatureByName(Symbol("guard"), region.Get());
      EXPECT_EQ(again != nullptr, respawn);
      if (again != nullptr) {
        EXPECT_NE(again, guard);
        EXPECT_EQ(again->GetRegion(), region.Get());
      }
      delete guard;
    }
  });
}

}  // namespace
