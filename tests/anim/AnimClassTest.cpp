#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/AnimClass.h"
#include "tools/AnimClassWriter.h"

namespace {

using animtest::Body;
using animtest::MakeReel;
using animtest::ManagerScope;
using animtest::OneChannel;
using tools::AnimClassImage;
using tools::TaggedRef;
using vrk::AnimClass;
using vrk::AnimReel;
using vrk::RefPtr;
using vrk::Symbol;

AnimReel* g_cellReel = nullptr;
AnimReel* FindCellReel(const Symbol& group, const Symbol& reel) {
  return group == Symbol("town") && reel == Symbol("cellwalk") ? g_cellReel : nullptr;
}

class Asset : public vrk::RefObject {};
Asset* g_boom = nullptr;
vrk::RefObject* FindSound(const Symbol& name) { return name == Symbol("boom") ? g_boom : nullptr; }

// A class that uses every row.
AnimClassImage FullImage() {
  AnimClassImage c;
  c.initialState = 1;
  tools::ClassTransition t;
  t.argument = TaggedRef(0);
  t.condition = 0;
  t.actions = {{1, 0, TaggedRef(0), 0, 0}, {2, 1, 0, 0, 0}, {5, 0, 0, TaggedRef(1), 0}, {6, 0, 0, 0, 4}, {9, 3, 0, 0, 0}};
  tools::ClassState idle;
  idle.transitions = {t};
  idle.holdCondition = 0;
  idle.holdTarget = 1;
  idle.blend = TaggedRef(1);
  idle.name = "idle";
  tools::ClassState fast;
  fast.holdTarget = 0;  // no hold condition: no target
  fast.name = "walk::fast";
  c.states = {idle, fast};
  c.conditions = {{TaggedRef(1), 1024}, {0, 0}};
  c.sequences = {{TaggedRef(1), TaggedRef(0), "loop"}};
  c.steps = {{9, 0}, {2, TaggedRef(0)}, {5, 0}, {-1, 0}};
  c.clips.resize(6);
  c.clips[1] = {0.5f, 1.5f, -1.0f, 0, TaggedRef(0), TaggedRef(0), TaggedRef(2), TaggedRef(0), TaggedRef(0), "clip1"};
  c.clips[2].reel = 0x0003;
  c.clips[5].reel = 0x8003;
  c.combined = {{1, {}, {}}, {0, {"walk", ""}, {"run", ""}}};
  c.reels = {{"cellwalk", "town"}, {"walk", ""}, {"nothing", ""}};
  c.params = {{1, 0, 7, 4, TaggedRef(2), ""}, {0, 1, 0, 0, 0, "aimbone"}, {0, 0, 0, 0, TaggedRef(0), ""},
              {0, 0, 0, 8, TaggedRef(30), ""}};
  c.blob = {0, 1, 2, 3, 4, 5, 6, 7};
  c.namedIntegers = {{"speed", 3}};
  tools::ClassNoise noise;
  noise.node = 7;
  noise.component = 2;
  noise.vectors[4][1] = 9.0f;
  c.noiseSets = {{noise}};
  c.functionRecords = {{0, TaggedRef(1)}};
  c.stateNames = {{"idle", 0}, {"walk::fast", 1}, {"broken", 99}};
  c.integers = {10, 20, 30};
  c.strings = std::string("abcd\0walk\0", 10);
  c.customs = {{0, {}}, {-1, {}}};
  c.blends = {{0.5f, TaggedRef(0), TaggedRef(0), 1}, {0.25f, 0, 0, 8}, {0.1f, 0, 0, 0}};
  c.triples = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  c.eventLists = {{{0.1f, 3, 0, TaggedRef(2)}}};
  tools::ClassValue f;
  f.type = 1;
  f.f = 2.5f;
  tools::ClassValue sound;
  sound.type = 9;
  sound.name = "boom";
  c.values = {f, {3, 0x0B}, {12, TaggedRef(2)}, {6, TaggedRef(1)}, {8, TaggedRef(0)}, {11, TaggedRef(1)}, sound,
              {3, TaggedRef(100)}};
  c.lastWord = 0xBEEF;
  return c;
}

class AnimClassTest : public testing::Test {
 protected:
  void SetUp() override {
    walk_ = MakeReel(OneChannel(tools::kReelUnc, tools::EncodeUncompressed({0, 1}), 2), "walk", &*manager_);
    run_ = MakeReel(OneChannel(tools::kReelUnc, tools::EncodeUncompressed({0, 1}), 2), "run", &*manager_);
    cell_ = MakeReel(OneChannel(tools::kReelUnc, tools::EncodeUncompressed({0, 1}), 2), "", nullptr);
    cell_->SetNames(Symbol("cellwalk"), Symbol("town"));
    g_cellReel = cell_.Get();
    vrk::SetCellGroupReelFinder(&FindCellReel);
    g_boom = new Asset;
    boom_ = g_boom;
    vrk::SetAnimSoundFinder(&FindSound);
  }
  void TearDown() override {
    vrk::SetCellGroupReelFinder(nullptr);
    vrk::SetAnimSoundFinder(nullptr);
    g_cellReel = nullptr;
    g_boom = nullptr;
  }

  struct Loaded {
    AnimClass* cls = nullptr;
    std::string log;
  };
  Loaded Load(const AnimClassImage& image, const char* name, size_t cut = 0) {
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendAnimClass(w, image, locals);
    std::vector<uint8_t> bytes = w.Take();
    if (cut != 0) bytes.resize(bytes.size() - cut);
    Body body(bytes, locals);
    Loaded out;
    testing::internal::CaptureStderr();
    out.cls = static_cast<AnimClass*>(manager_->GetClassResource()->Read(body.input, Symbol(name)));
    out.log = testing::internal::GetCapturedStderr();
    if (out.cls != nullptr) held_.emplace_back(out.cls);
    return out;
  }

  ManagerScope manager_;
  RefPtr<AnimReel> walk_, run_, cell_;
  RefPtr<Asset> boom_;
  std::vector<RefPtr<AnimClass>> held_;
};

TEST_F(AnimClassTest, ReadsEveryRowAndResolvesReferences) {
  Loaded got = Load(FullImage(), "soldier");
  ASSERT_NE(got.cls, nullptr) << got.log;
  EXPECT_EQ(got.log, "");
  EXPECT_EQ(manager_->GetAnimation(Symbol("soldier")), got.cls);
  const vrk::AnimClassData& d = got.cls->GetData();
  EXPECT_EQ(d.initialState, 1);
  EXPECT_EQ(d.lastWord, 0xBEEF);

  // States, transitions and actions by type.
  ASSERT_EQ(d.states.GetCount(), 2);
  const vrk::AnimState& idle = d.states[0];
  ASSERT_EQ(idle.transitions.GetCount(), 1);
  const vrk::AnimTransition& t = idle.transitions[0];
  EXPECT_EQ(t.condition, &vrk::ConditionAlways);
  EXPECT_EQ(t.argument, &d.values[0]);
  ASSERT_EQ(t.actions.GetCount(), 5);
  EXPECT_EQ(t.actions[0].sequence, &d.sequences[0]);
  EXPECT_EQ(t.actions[0].blend, &d.blends[0]);
  EXPECT_EQ(t.actions[1].state, &d.states[1]);
  EXPECT_EQ(t.actions[2].record, &d.functionRecords[0]);
  EXPECT_EQ(t.actions[2].argument, &d.values[1]);
  EXPECT_EQ(t.actions[3].function, &vrk::NoAction);
  EXPECT_EQ(t.actions[4].state, nullptr);
  EXPECT_EQ(idle.hold.target, &d.states[1]);
  EXPECT_EQ(d.states[1].hold.target, nullptr) << "no hold condition, no target";
  EXPECT_EQ(idle.blend, &d.blends[1]);

  // A sequence's run of steps: clips 2 and 5, then the terminator.
  const vrk::AnimStep* step = d.sequences[0].steps;
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step[0].clip, &d.clips[2]);
  EXPECT_EQ(step[0].blend, &d.blends[0]);
  EXPECT_EQ(step[1].clip, &d.clips[5]);
  EXPECT_EQ(step[2].clip, nullptr);
  EXPECT_EQ(step[2].clipIndex, -1);
  EXPECT_EQ(d.sequences[0].events, &d.eventLists[0]);

  // Clip reels: 0x0003 reel 1, 0x8003 combined reel 1, 0 none.
  EXPECT_EQ(d.clips[2].reel, walk_.Get());
  EXPECT_STREQ(d.clips[5].reel->GetName().GetText(), "walk+run");
  EXPECT_EQ(manager_->LookupAnimReel(Symbol("walk+run")), d.clips[5].reel) << "the combined reel is registered";
  EXPECT_EQ(d.clips[0].reel, nullptr);
  const vrk::AnimClip& c1 = d.clips[1];
  EXPECT_EQ(c1.speed, -1.0f);
  EXPECT_EQ(c1.events, &d.eventLists[0]);
  EXPECT_EQ(c1.triple, &d.triples[0]);
  EXPECT_EQ(c1.blend, &d.blends[2]);
  EXPECT_EQ(c1.param, &d.params[0]);
  EXPECT_EQ(c1.noise, &d.noiseSets[0]);
  EXPECT_EQ(d.triples[0].v[2].z, 9.0f);
  EXPECT_EQ(d.noiseSets[0][0].frequency.y, 9.0f);
  EXPECT_EQ(d.reels[0].Get(), cell_.Get());
  EXPECT_EQ(d.reels[2].Get(), nullptr) << "a missing reel without a placeholder";
  EXPECT_EQ(d.combinedReels[0].Get(), nullptr);

  // Blends: curve 1 eases through its keys, 8 and 0 are straight.
  ASSERT_NE(d.blends[0].curve, nullptr);
  EXPECT_EQ(d.blends[0].curve, vrk::GetBlendCurve(1));
  EXPECT_EQ(d.blends[0].curve->Evaluate(nullptr, nullptr, 0.5f, 3.0f), 0.15625f);
  EXPECT_EQ(d.blends[0].curve->Evaluate(nullptr, nullptr, 1.0f, 3.0f), 1.0f);
  EXPECT_EQ(d.blends[1].curve, nullptr);
  EXPECT_EQ(d.blends[2].curve, nullptr);
  EXPECT_EQ(d.blends[0].triple, &d.triples[0]);

  // Typed values.
  EXPECT_EQ(d.values[0].AsFloat(), 2.5f);
  EXPECT_STREQ(static_cast<const char*>(d.values[1].pointer), "walk") << "0x0B: string-pool offset 5";
  EXPECT_EQ(*static_cast<const int32_t*>(d.values[2].pointer), 30);
  EXPECT_EQ(d.values[3].pointer, &d.blends[1]);
  EXPECT_EQ(d.values[4].pointer, &d.conditions[0]);
  EXPECT_EQ(d.values[5].pointer, &d.params[1]);
  EXPECT_EQ(d.values[6].asset.Get(), g_boom);
  EXPECT_EQ(d.values[7].pointer, nullptr) << "an offset past the pool";
  EXPECT_EQ(d.eventLists[0][0].argument, &d.values[2]);
  EXPECT_EQ(d.eventLists[0][0].flags, 3);

  // Conditions, parameter records, function records and the rest.
  EXPECT_EQ(d.conditions[0].condition, &vrk::ConditionNot);
  EXPECT_EQ(d.conditions[0].argument, &d.values[1]);
  EXPECT_EQ(d.params[0].data, d.blob.Data() + 2);
  EXPECT_EQ(d.params[0].byte, 7);
  EXPECT_STREQ(d.params[1].name.GetText(), "aimbone");
  EXPECT_EQ(d.params[2].data, nullptr) << "size 0";
  EXPECT_EQ(d.params[3].data, nullptr) << "past the blob";
  EXPECT_EQ(d.functionRecords[0].param, &d.params[1]);
  EXPECT_EQ(d.namedIntegers[0].second, 3);
  EXPECT_EQ(d.customData.GetCount(), 2);
  EXPECT_EQ(d.customData[0], nullptr);
}

TEST_F(AnimClassTest, FindsAnimationsByNameWithTheDefaultRule) {
  AnimClass* cls = Load(FullImage(), "soldier").cls;
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->FindAnimation(Symbol("walk::fast")), 1);
  EXPECT_EQ(cls->FindAnimation(Symbol("crawl")), AnimClass::kNotFound);
  EXPECT_EQ(cls->FindAnimation(Symbol("default")), 0) << "the first reel is a cell-group reel";
  EXPECT_EQ(cls->GetName(1), Symbol("walk::fast"));

  AnimClassImage managerReel;
  managerReel.reels = {{"walk", ""}};
  EXPECT_EQ(Load(managerReel, "a").cls->FindAnimation(Symbol("default")), AnimClass::kNotFound);
  EXPECT_EQ(Load(AnimClassImage(), "b").cls->FindAnimation(Symbol("default")), AnimClass::kNotFound);

  auto ref = manager_->CreateAnimation(cls, Symbol("WALK::Fast"), walk_.Get());
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->GetState(), &cls->GetData().states[1]);
  EXPECT_EQ(ref->GetIndex(), 1);
  EXPECT_EQ(ref->GetClass(), cls);
  EXPECT_EQ(ref->GetOwner(), walk_.Get());
  EXPECT_FALSE(manager_->CreateAnimation(cls, Symbol("crawl"), nullptr));
  EXPECT_FALSE(manager_->CreateAnimation(cls, Symbol("broken"), nullptr)) << "a state index past the states";
}

TEST_F(AnimClassTest, GuardWordsMustBeZeroAndTheNameIsStillEntered) {
  AnimClassImage bad = FullImage();
  bad.guard[1] = 5;
  EXPECT_EQ(Load(bad, "soldier").cls, nullptr);
  EXPECT_TRUE(manager_->HasAnimation(Symbol("soldier")));
  EXPECT_EQ(manager_->GetAnimation(Symbol("soldier")), nullptr);
  AnimClass* good = Load(FullImage(), "soldier").cls;
  ASSERT_NE(good, nullptr) << "the next request reads again";
  EXPECT_EQ(Load(bad, "soldier").cls, good) << "a loaded name is not read again";
  held_.clear();
  EXPECT_FALSE(manager_->HasAnimation(Symbol("soldier"))) << "the class leaves the map when it dies";
}

TEST_F(AnimClassTest, BadDataIsRefusedWithOneReport) {
  AnimClassImage unknownReader = FullImage();
  unknownReader.customs = {{7, {1, 2, 3, 4}}};
  struct Case {
    const char* what;
    AnimClassImage image;
    size_t cut;
    int patchAt;
  };
  const Case cases[] = {
      {"unknown custom-data reader", unknownReader, 0, -1},
      {"cut short", FullImage(), 6, -1},
      {"cut to the guard", FullImage(), 0, 12},  // the state count becomes huge
  };
  for (const Case& c : cases) {
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendAnimClass(w, c.image, locals);
    std::vector<uint8_t> bytes = w.Take();
    if (c.cut != 0) bytes.resize(bytes.size() - c.cut);
    if (c.patchAt >= 0) bytes[c.patchAt + 3] = 0x7F;
    Body body(bytes, locals);
    testing::internal::CaptureStderr();
    vrk::RefObject* got = manager_->GetClassResource()->Read(body.input, Symbol(c.what));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, nullptr) << c.what;
    // The reason, then the class named by its chunk.
    int reasons = 0;
    for (size_t at = log.find("ERROR: AnimClass: "); at != std::string::npos; at = log.find("ERROR: AnimClass: ", at + 1))
      ++reasons;
    EXPECT_EQ(reasons, 1) << c.what << ": " << log;
    EXPECT_NE(log.find(std::string("ERROR: AnimClass ") + c.what + " (chunk 'animatio'): damaged"), std::string::npos)
        << log;
  }
}

TEST_F(AnimClassTest, ReelAnimationsPlayTheWholeReelOnce) {
  auto plain = manager_->CreateReelAnimation(walk_.Get(), nullptr, 0.0f);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetFlags(), vrk::AnimationRef::kPrivateState);
  EXPECT_EQ(plain->GetReel(), walk_.Get());
  EXPECT_EQ(plain->GetClass(), nullptr);
  EXPECT_EQ(plain->GetIndex(), -1);
  const vrk::AnimState* state = plain->GetState();
  ASSERT_EQ(state->transitions.GetCount(), 1);
  EXPECT_EQ(state->transitions[0].condition, &vrk::ConditionAlways);
  ASSERT_EQ(state->transitions[0].actions.GetCount(), 1);
  const vrk::AnimAction& play = state->transitions[0].actions[0];
  EXPECT_EQ(play.type, 1);
  EXPECT_EQ(play.blend, nullptr);
  const vrk::AnimClip* clip = play.sequence->steps[0].clip;
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->reel, walk_.Get());
  EXPECT_EQ(clip->in, 0.0f);
  EXPECT_EQ(clip->out, walk_->GetDuration());
  EXPECT_EQ(clip->speed, 1.0f);
  EXPECT_EQ(play.sequence->steps[1].clip, nullptr);

  auto blended = manager_->CreateReelAnimation(walk_.Get(), nullptr, 0.2f);
  ASSERT_NE(blended->GetState()->transitions[0].actions[0].blend, nullptr);
  EXPECT_EQ(blended->GetState()->transitions[0].actions[0].blend->duration, 0.2f);
}

}  // namespace
