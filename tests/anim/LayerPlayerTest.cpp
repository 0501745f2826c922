// Layer players (clips, lead-ins, events, root motion, sequences) and the
// animation state machine run on a class read from its chunk.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/AnimClass.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimStateMachine.h"
#include "anim/AnimationInst.h"
#include "anim/LayerAnimFilter.h"
#include "tools/AnimClassWriter.h"

namespace {

using animtest::Body;
using animtest::MakeReel;
using animtest::ManagerScope;
using tools::TaggedRef;
using vrk::AnimBlend;
using vrk::AnimClip;
using vrk::AnimLayerPlayer;
using vrk::AnimReel;
using vrk::AnimStateMachine;
using vrk::AnimationInst;
using vrk::BoneTransform;
using vrk::RefPtr;
using vrk::Skeleton;
using vrk::SkeletonNode;
using vrk::Symbol;
using vrk::Vector3;

// What the test functions saw.
std::vector<std::string> g_seen;
int g_counted = 0;

void RecordEvent(const void* argument, void*, float, float) {
  const auto* v = static_cast<const vrk::AnimTypedValue*>(argument);
  g_seen.push_back("event " + std::to_string(v != nullptr ? v->raw : -1));
}
void RecordAction(const void* argument, AnimLayerPlayer*, void*) {
  const auto* v = static_cast<const vrk::AnimTypedValue*>(argument);
  g_seen.push_back("action " + std::to_string(v != nullptr ? v->raw : -1));
}
bool Counted(const vrk::AnimClassData*, AnimLayerPlayer*, const void*, const vrk::AnimState*, void*) {
  ++g_counted;
  return false;
}

// The engine's functions, and after them event 0, action 5 and condition
// 13 of the test.
class TestRegistry : public vrk::AnimFunctionRegistry {
 public:
  vrk::AnimEventFunction GetEventFunction(int32_t n) const override { return n == 0 ? &RecordEvent : nullptr; }
  vrk::AnimActionFunction GetActionFunction(int32_t n) const override {
    return n == kEngineActions ? &RecordAction : AnimFunctionRegistry::GetActionFunction(n);
  }
  vrk::AnimCondition GetCondition(int32_t n) const override {
    return n == kEngineConditions ? &Counted : AnimFunctionRegistry::GetCondition(n);
  }
};
constexpr int32_t kRecordAction = vrk::AnimFunctionRegistry::kEngineActions;
constexpr int32_t kCounted = vrk::AnimFunctionRegistry::kEngineConditions;

AnimClip Clip(AnimReel* reel, float in, float out, float speed = 1.0f) {
  AnimClip clip;
  clip.in = in;
  clip.out = out;
  clip.speed = speed;
  clip.reel = reel;
  return clip;
}

vrk::AnimEvent Event(float time, int32_t flags, const vrk::AnimTypedValue* argument) {
  vrk::AnimEvent e;
  e.time = time;
  e.flags = flags;
  e.function = &RecordEvent;
  e.argument = argument;
  return e;
}

// Two bones (ids 1 and 2); the reel "walk" moves the root (target 0) along
// x from 0 to 3 over one second and turns bone id 2.
class LayerPlayerTest : public testing::Test {
 protected:
  LayerPlayerTest() : manager_(new TestRegistry) {}

  void SetUp() override {
    g_seen.clear();
    g_counted = 0;
    std::vector<float> ramp;
    for (int i = 0; i < 31; ++i) ramp.push_back(0.1f * static_cast<float>(i));
    tools::AnimReelImage image;
    image.frames = 31;
    image.events = {{"step", 0.25f}};
    image.channels = {{0, 1, 0, tools::kReelUnc, tools::EncodeUncompressed(ramp)},
                      {2, 0, 2, tools::kReelUnc, tools::EncodeUncompressed(ramp)}};
    walk_ = MakeReel(image, "walk", &*manager_);
    const SkeletonNode nodes[] = {{Vector3(0, 0, 0), 1, 0, -1}, {Vector3(0, 0, 1), 2, 1, 0}};
    skeleton_.reset(Skeleton::Build(nodes, 2));
    inst_.reset(AnimationInst::Create(skeleton_.get(), nullptr));
    inst_->SetReelEventCallback(&OnReelEvent, this);
  }
  void TearDown() override { inst_.reset(); }

  static void OnReelEvent(void*, const Symbol& name, float time, int32_t layer) {
    g_seen.push_back(std::string("reel ") + name.GetText() + " " + std::to_string(time) + " layer " +
                     std::to_string(layer));
  }

  // Reads the class and gives it to the instance's table.
  const vrk::AnimClassData& Load(const tools::AnimClassImage& image) {
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendAnimClass(w, image, locals);
    Body body(w.Take(), locals);
    cls_ = static_cast<vrk::AnimClass*>(manager_->GetClassResource()->Read(body.input, Symbol("soldier")));
    EXPECT_NE(cls_.Get(), nullptr);
    inst_->GetFilterTable().Init(cls_.Get(), skeleton_.get());
    return cls_->GetData();
  }

  AnimLayerPlayer& Player(int32_t layer = 0) { return *inst_->GetLayer(layer); }

  ManagerScope manager_;
  RefPtr<AnimReel> walk_;
  RefPtr<vrk::AnimClass> cls_;
  std::unique_ptr<Skeleton> skeleton_;
  std::unique_ptr<AnimationInst> inst_;
};

// ---- Clips ----

TEST_F(LayerPlayerTest, ClipsRunTheirLeadInThenAtTheirSpeedToTheirEnd) {
  struct Case {
    const char* what;
    float in, out, speed, blend, dt;
    float start, time, left;
    int32_t ended;
  };
  const Case cases[] = {
      {"lead-in then speed 1", 1.0f, 2.0f, 1.0f, 0.2f, 0.3f, 0.8f, 1.1f, 0.0f, 0},
      {"passing out keeps the rest", 0.0f, 1.0f, 1.0f, 0.0f, 1.5f, 0.0f, 1.0f, 0.5f, 1},
      {"twice as fast", 0.0f, 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1},
      {"backwards from out", 0.0f, 1.0f, -1.0f, 0.0f, 0.25f, 1.0f, 0.75f, 0.0f, 0},
      {"backwards to in", 0.0f, 1.0f, -1.0f, 0.0f, 1.5f, 1.0f, 0.0f, 0.5f, 1},
      {"backwards lead-in", 0.0f, 1.0f, -1.0f, 0.5f, 0.75f, 1.5f, 0.75f, 0.0f, 0},
      {"a tiny rest is none", 0.0f, 1.0f, 1.0f, 0.0f, 1.0005f, 0.0f, 1.0f, 0.0f, 1},
      {"still clip", 1.0f, 2.0f, 0.0f, 0.2f, 5.0f, 0.8f, 1.0f, 0.0f, 0},  // last: checked further below
  };
  const AnimClip warmUp = Clip(walk_.Get(), 0.0f, 1.0f);
  AnimClip clip;  // the player holds on to its clip and blend
  AnimBlend blend;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player().PlayClip(&warmUp, nullptr, nullptr);  // a filter in the table lets blends take effect
    clip = Clip(walk_.Get(), c.in, c.out, c.speed);
    blend.duration = c.blend;
    Player().PlayClip(&clip, &blend, nullptr);
    EXPECT_FLOAT_EQ(Player().GetTime(), c.start);
    float dt = c.dt;
    EXPECT_EQ(Player().Advance(dt, nullptr, nullptr), c.ended);
    EXPECT_FLOAT_EQ(Player().GetTime(), c.time);
    EXPECT_FLOAT_EQ(dt, c.left);
  }
  // A still clip never ends by itself.
  float dt = 100.0f;
  EXPECT_EQ(Player().Advance(dt, nullptr, nullptr), 0);
  EXPECT_EQ(dt, 0.0f);
  EXPECT_EQ(Player().GetTime(), 1.0f);
}

TEST_F(LayerPlayerTest, WithoutAFilterInTheTableABlendHasNoLeadIn) {
  const AnimClip clip = Clip(walk_.Get(), 1.0f, 2.0f);
  AnimBlend blend;
  blend.duration = 0.2f;
  Player().PlayClip(&clip, &blend, nullptr);
  EXPECT_EQ(Player().GetTime(), 1.0f);
  EXPECT_FALSE(static_cast<vrk::ReelFilter*>(inst_->GetFilterTable().GetFilter(0))->IsFading());
}

TEST_F(LayerPlayerTest, EventsFireOnceInTheIntervalPassed) {
  vrk::AnimTypedValue args[4];
  for (int i = 0; i < 4; ++i) args[i].raw = i;
  vrk::AnimEventList events(vrk::kMemAnimation);
  events.Add(Event(0.0f, 0, &args[0]));
  events.Add(Event(0.5f, 0, &args[1]));
  events.Add(Event(1.0f, 0, &args[2]));
  events.Add(Event(0.9f, 1, &args[3]));  // flagged: also fires when the clip is left early
  AnimClip clip = Clip(walk_.Get(), 0.0f, 1.0f);
  clip.events = &events;
  Player().PlayClip(&clip, nullptr, nullptr);
  float dt = 0.5f;
  Player().Advance(dt, nullptr, nullptr);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"event 0", "event 1", "reel step 0.250000 layer 0"}));
  g_seen.clear();
  dt = 0.6f;
  Player().Advance(dt, nullptr, nullptr);
  dt = 0.5f;
  Player().Advance(dt, nullptr, nullptr);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"event 2", "event 3"})) << "the event at out fires once";

  g_seen.clear();
  Player().PlayClip(&clip, nullptr, nullptr);
  dt = 0.2f;
  Player().Advance(dt, nullptr, nullptr);
  g_seen.clear();
  const AnimClip other = Clip(walk_.Get(), 0.5f, 1.0f);
  Player().PlayClip(&other, nullptr, nullptr);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"event 3"})) << "leaving a clip fires its flagged events ahead";
}

TEST_F(LayerPlayerTest, RootMotionComesFromTheRootChannelsOrTheClipsTriple) {
  const AnimClip clip = Clip(walk_.Get(), 0.0f, 1.0f);
  Player().PlayClip(&clip, nullptr, nullptr);
  EXPECT_EQ(Player().GetRootMask() & 0x1FF, 1u << 3) << "translation x of the root";
  BoneTransform motion;
  float dt = 0.5f;
  Player().Advance(dt, &motion, nullptr);
  EXPECT_FLOAT_EQ(motion.translation.x, 1.5f);
  EXPECT_EQ(motion.rotation.z, 0.0f);
  EXPECT_EQ(motion.scale.x, 1.0f);

  vrk::AnimVectorTriple triple{{Vector3(2, 0, 0), Vector3(0, 0, 1), Vector3(1, 1, 1)}};
  AnimClip carried = Clip(walk_.Get(), 0.0f, 2.0f);
  carried.triple = &triple;
  Player().PlayClip(&carried, nullptr, nullptr);
  dt = 0.5f;
  Player().Advance(dt, &motion, nullptr);
  EXPECT_FLOAT_EQ(motion.translation.x, 0.5f);
  EXPECT_FLOAT_EQ(motion.rotation.z, 0.25f);

  // Totals: the reel's root deltas, negated backwards; a triple replaces them.
  vrk::GetClipMotion(&clip, motion, false);
  EXPECT_FLOAT_EQ(motion.translation.x, 3.0f);
  const AnimClip back = Clip(walk_.Get(), 0.0f, 1.0f, -1.0f);
  vrk::GetClipMotion(&back, motion, false);
  EXPECT_FLOAT_EQ(motion.translation.x, -3.0f);
  vrk::GetClipMotion(&carried, motion, false);
  EXPECT_FLOAT_EQ(motion.translation.x, 2.0f);
  EXPECT_FLOAT_EQ(motion.scale.x, 2.0f) << "the triple adds to a scale of 1";
}

TEST_F(LayerPlayerTest, NeutralSamplesWithoutAReel) {
  const AnimClip clip = Clip(walk_.Get(), 0.0f, 1.0f);
  const vrk::BoneRef bone1 = skeleton_->GetBoneAt(1)->ref;
  EXPECT_EQ(Player().Sample(bone1, 2, 0, 0.0f), 1.0f);
  EXPECT_EQ(Player().Sample(bone1, 1, 2, 0.0f), 1.0f) << "the bind position";
  EXPECT_EQ(Player().Sample(bone1, 0, 2, 0.0f), 0.0f);
  Player().PlayClip(&clip, nullptr, nullptr);
  float dt = 0.5f;
  Player().Advance(dt, nullptr, nullptr);
  EXPECT_FLOAT_EQ(Player().Sample(bone1, 0, 2, 0.5f), 1.5f) << "at the player's reel position";
  EXPECT_EQ(Player().Sample(bone1, 1, 2, 0.5f), vrk::kNoChannelValue);
}

// ---- The state machine ----

// States: 0 "walk" plays sequence 0 (clips 0 and 1, one second and half a
// second of the reel); 1 "stay" goes to itself before its action; 2
// "chain" records, goes on to walk and records again; 3 "plain" has no
// transitions; 4 "either" tests OR of always and the counted condition; 5
// "leave" sets an exit action; 6 "ping" and 7 "pong" go to each other; 8
// "held" walks while its hold condition holds, else goes to plain; 9 "echo"
// starts itself on layer 1.
tools::AnimClassImage MachineImage() {
  tools::AnimClassImage c;
  using tools::ClassAction;
  auto state = [](const std::string& name, std::vector<tools::ClassTransition> transitions) {
    tools::ClassState s;
    s.name = name;
    s.transitions = std::move(transitions);
    return s;
  };
  const ClassAction record1{6, 0, 0, TaggedRef(1), kRecordAction};
  const ClassAction record2{6, 0, 0, TaggedRef(2), kRecordAction};
  c.states = {
      state("walk", {{0, 0, {{1, 0, 0, 0, 0}}}}),
      state("stay", {{0, 0, {{2, 1, 0, 0, 0}, record1}}}),
      state("chain", {{0, 0, {record1, {2, 0, 0, 0, 0}, record2}}}),
      state("plain", {}),
      state("either", {{TaggedRef(0), 1025, {record1}}}),
      state("leave", {{0, 0, {{7, 0, 0, TaggedRef(2), kRecordAction}}}}),
      state("ping", {{0, 0, {{2, 7, 0, 0, 0}}}}),
      state("pong", {{0, 0, {{2, 6, 0, 0, 0}}}}),
      state("held", {{0, 0, {{1, 0, 0, 0, 0}}}}),
      state("echo", {{0, 0, {{3, 9, 0, 0, 1}}}}),
  };
  c.states[8].holdCondition = kCounted;  // never holds: the tick goes on to plain
  c.states[8].holdTarget = 3;
  c.conditions = {{0, 0}, {0, kCounted}};
  c.sequences = {{TaggedRef(0), 0, "stroll"}};
  c.steps = {{0, 0}, {1, 0}, {-1, 0}};
  c.clips = {{0.0f, 1.0f, 1.0f, TaggedRef(0), 0, 0, 0, 0, 0, "full"}, {0.0f, 0.5f, 1.0f, TaggedRef(0), 0, 0, 0, 0, 0, "half"}};
  c.reels = {{"walk", ""}};
  c.values = {{8, TaggedRef(0)}, {2, 1}, {2, 2}};
  return c;
}

// What an animation moves its creature and for how long: the sequence its
// state starts, or nothing for a state that starts none.
TEST_F(LayerPlayerTest, AnAnimationsMotionAndLengthComeFromItsSequence) {
  RefPtr<vrk::AnimationRef> walk = manager_->CreateReelAnimation(walk_.Get(), nullptr, 0.0f);
  ASSERT_TRUE(walk);
  BoneTransform motion;
  EXPECT_FLOAT_EQ(vrk::GetAnimationMotion(*walk, motion), walk_->GetDuration());
  EXPECT_FLOAT_EQ(motion.translation.x, 3.0f);

  Load(MachineImage());
  const vrk::AnimationRef stroll(cls_.Get(), 0);  // "walk": the whole clip, then half of it
  EXPECT_FLOAT_EQ(vrk::GetAnimationMotion(stroll, motion), 1.5f);
  EXPECT_FLOAT_EQ(motion.translation.x, 4.5f);
  const vrk::AnimationRef plain(cls_.Get(), 3);
  EXPECT_EQ(vrk::GetAnimationMotion(plain, motion), 0.0f);
  EXPECT_EQ(motion.translation.x, 0.0f);
}

TEST_F(LayerPlayerTest, AStatePlaysItsSequenceAndTicksToItsEnd) {
  const vrk::AnimClassData& data = Load(MachineImage());
  AnimLayerPlayer& p = Player();
  EXPECT_EQ(AnimStateMachine::EnterStateIndex(&data, &p, 0, inst_.get(), nullptr), 1);
  EXPECT_EQ(p.GetState(), &data.states[0]);
  EXPECT_EQ(p.GetSequence(), &data.sequences[0]);
  EXPECT_EQ(p.GetClassClip(), &data.clips[0]);

  float dt = 0.5f;
  EXPECT_EQ(AnimStateMachine::Tick(&p, dt, nullptr, &data, nullptr), AnimLayerPlayer::kRunning);
  dt = 0.6f;
  EXPECT_EQ(AnimStateMachine::Tick(&p, dt, nullptr, &data, nullptr), AnimLayerPlayer::kNewStep);
  EXPECT_FLOAT_EQ(dt, 0.1f) << "the time the first clip did not use";
  EXPECT_EQ(p.GetClassClip(), &data.clips[1]);
  EXPECT_FLOAT_EQ(p.GetSequenceTime(), 1.0f);
  dt = 0.6f;
  EXPECT_EQ(AnimStateMachine::Tick(&p, dt, nullptr, &data, nullptr),
            AnimLayerPlayer::kSequenceEnded | AnimStateMachine::kStateFinished);
  EXPECT_TRUE(p.IsAtTerminator());
  // The next tick enters the state again: its sequence starts over.
  dt = 0.1f;
  EXPECT_EQ(AnimStateMachine::Tick(&p, dt, nullptr, &data, nullptr), AnimLayerPlayer::kRunning);
  EXPECT_EQ(p.GetClassClip(), &data.clips[0]);

  BoneTransform total;
  vrk::GetSequenceMotion(&data.sequences[0], total);
  EXPECT_FLOAT_EQ(total.translation.x, 3.0f + 1.5f);

  // Out-of-range indexes change nothing.
  EXPECT_EQ(AnimStateMachine::EnterStateIndex(&data, &p, 10, inst_.get(), nullptr), 0);
  EXPECT_EQ(AnimStateMachine::EnterStateIndex(&data, &p, -2, inst_.get(), nullptr), 0);
  EXPECT_EQ(p.GetState(), &data.states[0]);
}

TEST_F(LayerPlayerTest, TransitionsRunTheirActionsInOrder) {
  const vrk::AnimClassData& data = Load(MachineImage());
  AnimLayerPlayer& p = Player();
  struct Case {
    int32_t state;
    int32_t current;
    std::vector<std::string> seen;
    int counted;
  };
  const Case cases[] = {
      {1, 1, {}, 0},                       // a type-2 action to itself ends the entry
      {2, 0, {"action 1", "action 2"}, 0},  // the rest runs, then the target state
      {3, 3, {}, 0},                       // no transitions: current without actions
      {4, 4, {"action 1"}, 0},             // OR with a true first record skips the second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    g_seen.clear();
    g_counted = 0;
    AnimStateMachine::EnterStateIndex(&data, &p, c.state, inst_.get(), nullptr);
    EXPECT_EQ(p.GetState(), &data.states[c.current]);
    EXPECT_EQ(p.GetPendingState(), &data.states[c.state]);
    EXPECT_EQ(g_seen, c.seen);
    EXPECT_EQ(g_counted, c.counted);
  }
  EXPECT_EQ(p.GetSequence(), &data.sequences[0]) << "chain went on to walk";

  // An exit action runs once when another state is entered.
  g_seen.clear();
  AnimStateMachine::EnterStateIndex(&data, &p, 5, inst_.get(), nullptr);
  EXPECT_TRUE(g_seen.empty());
  AnimStateMachine::EnterStateIndex(&data, &p, 3, inst_.get(), nullptr);
  AnimStateMachine::EnterStateIndex(&data, &p, 0, inst_.get(), nullptr);
  EXPECT_EQ(g_seen, std::vector<std::string>{"action 2"});
}

TEST_F(LayerPlayerTest, StatesThatGoToEachOtherForeverAreCutOff) {
  const vrk::AnimClassData& data = Load(MachineImage());
  testing::internal::CaptureStderr();
  EXPECT_EQ(AnimStateMachine::EnterStateIndex(&data, &Player(), 6, inst_.get(), nullptr), 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("chains through more than"), std::string::npos) << log;
  EXPECT_NE(Player().GetState(), nullptr);
}

TEST_F(LayerPlayerTest, AFailingHoldEntersItsTargetAndSelfStartsAreCutOff) {
  const vrk::AnimClassData& data = Load(MachineImage());
  AnimLayerPlayer& p = Player();
  AnimStateMachine::EnterStateIndex(&data, &p, 8, inst_.get(), nullptr);
  EXPECT_EQ(p.GetSequence(), &data.sequences[0]);
  float dt = 0.1f;
  AnimStateMachine::Tick(&p, dt, nullptr, &data, nullptr);
  EXPECT_EQ(g_counted, 1);
  EXPECT_EQ(p.GetState(), &data.states[3]);

  testing::internal::CaptureStderr();
  inst_->PlayAnimationRecord(&data.states[9], nullptr, 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("nested state entries"), std::string::npos) << log;
  ASSERT_NE(inst_->GetLayerPlayer(1), nullptr);
  EXPECT_EQ(inst_->GetLayerPlayer(1)->GetState(), &data.states[9]);
}

TEST_F(LayerPlayerTest, TheOverrideMovesTheStartAndNarrowsAPrivateCopy) {
  const AnimClip clip = Clip(walk_.Get(), 0.0f, 1.0f);
  AnimLayerPlayer::Override* o = Player().GetOverride();
  ASSERT_NE(o, nullptr);
  o->flags = AnimLayerPlayer::Override::kPending | AnimLayerPlayer::Override::kInOffset |
             AnimLayerPlayer::Override::kOutOffset;
  o->start = 0.2f;
  o->inOffset = 0.1f;
  o->outOffset = 0.5f;
  Player().PlayClip(&clip, nullptr, nullptr);
  EXPECT_EQ(o->flags & AnimLayerPlayer::Override::kPending, 0u);
  EXPECT_EQ(Player().GetStartTime(), 0.2f);
  EXPECT_EQ(Player().GetClassClip(), &clip);
  ASSERT_NE(Player().GetClip(), &clip) << "the player changed a copy";
  EXPECT_FLOAT_EQ(Player().GetClip()->in, 0.3f);
  EXPECT_FLOAT_EQ(Player().GetClip()->out, 0.7f);
  EXPECT_EQ(clip.in, 0.0f);

  Player().PlayClip(&clip, nullptr, nullptr);
  EXPECT_EQ(Player().GetClip(), &clip) << "without a pending override the class's clip plays";
  EXPECT_EQ(Player().GetStartTime(), 0.0f);
}

TEST_F(LayerPlayerTest, ANamedParameterRecordIsLookedUpThroughTheNamedIntegers) {
  tools::AnimClassImage image = MachineImage();
  image.params = {{0, 0, 0, 0, 0, ""}, {0, 1, 0, 0, 0, "aim"}, {0, 1, 0, 0, 0, "unknown"}};
  image.namedIntegers = {{"aim", 0}};
  image.clips[0].param = TaggedRef(1);
  image.clips[1].param = TaggedRef(2);
  const vrk::AnimClassData& data = Load(image);
  Player().PlayClip(&data.clips[0], nullptr, nullptr);
  EXPECT_EQ(Player().GetClassClip(), &data.clips[0]);
  ASSERT_NE(Player().GetClip(), &data.clips[0]);
  EXPECT_EQ(Player().GetClip()->param, &data.params[0]);
  Player().PlayClip(&data.clips[1], nullptr, nullptr);
  EXPECT_EQ(Player().GetClip()->param, nullptr) << "a name without an integer gives none";
  EXPECT_EQ(data.clips[1].param, &data.params[2]);
}

TEST_F(LayerPlayerTest, TheLeadInFiresTheBlendsEventsAndCarriesItsTriple) {
  vrk::AnimTypedValue seven;
  seven.raw = 7;
  vrk::AnimEventList events(vrk::kMemAnimation);
  events.Add(Event(0.2f, 0, &seven));
  vrk::AnimVectorTriple triple{{Vector3(4, 0, 0), Vector3(), Vector3()}};
  AnimBlend blend;
  blend.duration = 0.4f;
  blend.events = &events;
  blend.triple = &triple;
  const AnimClip warmUp = Clip(walk_.Get(), 0.0f, 1.0f);
  const AnimClip clip = Clip(walk_.Get(), 0.5f, 1.0f);
  Player().PlayClip(&warmUp, nullptr, nullptr);
  Player().PlayClip(&clip, &blend, nullptr);
  EXPECT_FLOAT_EQ(Player().GetWindowStart(), 0.1f);
  EXPECT_EQ(Player().GetWindowEnd(), 0.5f);

  BoneTransform motion;
  float dt = 0.2f;
  Player().Advance(dt, &motion, nullptr);
  EXPECT_EQ(g_seen, std::vector<std::string>{"event 7"}) << "blend events are timed from the window's start";
  EXPECT_FLOAT_EQ(motion.translation.x, 2.0f);
  dt = 0.3f;
  Player().Advance(dt, &motion, nullptr);
  EXPECT_FLOAT_EQ(Player().GetTime(), 0.6f);
  EXPECT_NEAR(motion.translation.x, 2.0f + 0.3f, 1e-6f) << "the rest of the window, then the root's own motion";
}

TEST_F(LayerPlayerTest, TheNullStateStopsTheLayerAndDestroysItsPlayer) {
  const vrk::AnimClassData& data = Load(MachineImage());
  AnimStateMachine::EnterStateIndex(&data, &Player(1), 0, inst_.get(), nullptr);
  ASSERT_NE(inst_->GetFilterTable().GetFilter(1), nullptr);
  EXPECT_EQ(AnimStateMachine::EnterStateIndex(&data, &Player(1), -1, inst_.get(), nullptr), 1);
  EXPECT_EQ(inst_->GetLayerPlayer(1), nullptr);
  EXPECT_EQ(inst_->GetFilterTable().GetFilter(1), nullptr);

  // Layer 0 is guarded against a stop by record; a played clip stops the
  // state machine and hands the sequence to a fresh player.
  Player(0);
  EXPECT_EQ(inst_->PlayAnimationRecord(nullptr, nullptr, 0), 0);
  EXPECT_NE(inst_->GetLayerPlayer(0), nullptr);
  inst_->PlayAnimationRecord(&data.states[0], nullptr, 2);
  inst_->PlayClip(&data.sequences[0], nullptr, nullptr, 2);
  ASSERT_NE(inst_->GetLayerPlayer(2), nullptr);
  EXPECT_EQ(inst_->GetLayerPlayer(2)->GetState(), nullptr);
  EXPECT_EQ(inst_->GetLayerPlayer(2)->GetSequence(), &data.sequences[0]);
  float dt = 0.1f;
  EXPECT_EQ(AnimStateMachine::Tick(inst_->GetLayerPlayer(2), dt, nullptr, &data, nullptr),
            AnimStateMachine::kStateFinished)
      << "a player without a state has finished";
}

TEST(AnimConditions, NamesAndIndexesOfTheCurrentStateAndSequence) {
  vrk::AnimClassData data;
  data.strings.Resize(1, '\0');
  data.states.Resize(2);
  data.states[0].name = Symbol("walk::fast");
  data.states[1].name = Symbol("walk");
  vrk::AnimSequence seq;
  seq.name = Symbol("stroll");
  AnimLayerPlayer player;
  AnimStateMachine::SetPendingState(&player, nullptr, nullptr);
  auto text = [](const char* s) {
    vrk::AnimTypedValue v;
    v.type = 3;
    v.pointer = s;
    return v;
  };
  auto index = [](int32_t i) {
    vrk::AnimTypedValue v;
    v.type = 2;
    v.raw = i;
    return v;
  };
  // Without a current state every name condition is false.
  const vrk::AnimTypedValue walk = text("walk");
  EXPECT_FALSE(vrk::ConditionStateName(&data, &player, &walk, nullptr, nullptr));
  EXPECT_FALSE(vrk::ConditionStateScope(&data, &player, &walk, nullptr, nullptr));
  const vrk::AnimTypedValue none = index(5);
  EXPECT_TRUE(vrk::ConditionState(&data, &player, &none, nullptr, nullptr)) << "out of range names no state";

  AnimStateMachine::EnterState(&data, &player, &data.states[0], nullptr, nullptr);
  struct Case {
    vrk::AnimCondition condition;
    const char* argument;
    bool holds;
  };
  const Case cases[] = {
      {&vrk::ConditionStateName, "walk::fast", true}, {&vrk::ConditionStateName, "walk", false},
      {&vrk::ConditionStateScope, "walk", true},      {&vrk::ConditionStateScope, "wal", false},
      {&vrk::ConditionStateIsScope, "walk::fast", false},
      {&vrk::ConditionSequenceName, "stroll", false},
  };
  for (const Case& c : cases) {
    const vrk::AnimTypedValue v = text(c.argument);
    EXPECT_EQ(c.condition(&data, &player, &v, nullptr, nullptr), c.holds) << c.argument;
  }
  const vrk::AnimTypedValue zero = index(0);
  EXPECT_TRUE(vrk::ConditionState(&data, &player, &zero, nullptr, nullptr));
  EXPECT_TRUE(vrk::ConditionOwnState(&data, &player, nullptr, &data.states[0], nullptr));
  EXPECT_FALSE(vrk::ConditionOwnState(&data, &player, nullptr, &data.states[1], nullptr));
  AnimStateMachine::EnterState(&data, &player, &data.states[1], nullptr, nullptr);
  const vrk::AnimTypedValue scoped = text("walk::run");
  EXPECT_TRUE(vrk::ConditionStateIsScope(&data, &player, &scoped, nullptr, nullptr));
  EXPECT_TRUE(vrk::ConditionStateIsScope(&data, &player, &walk, nullptr, nullptr));
  player.PlaySequence(&seq, nullptr, nullptr);
  const vrk::AnimTypedValue stroll = text("stroll");
  EXPECT_TRUE(vrk::ConditionSequenceName(&data, &player, &stroll, nullptr, nullptr));
  EXPECT_TRUE(vrk::ConditionSequenceEnded(&data, &player, nullptr, nullptr, nullptr)) << "an empty sequence has ended";
}

}  // namespace
