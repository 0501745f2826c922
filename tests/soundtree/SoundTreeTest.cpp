// The sound tree: groups built from '/' paths, parameters handed down the
// tree, voice counts, and where played sounds land.
#include <cmath>
#include <string>
#include <vector>

#include "SoundTreeFixture.h"
#include "vrkSound/MusicBank.h"

namespace soundtree {
namespace {

using vrk::SoundGroup;
using vrk::SoundNode;
using vrk::Symbol;

TEST_F(SoundTreeTest, TheStandardGroupsFormTheTreeAndTheLocalMusicGroupSetsTheMusicVolume) {
  OnEe([&] {
    SoundGroup* main = Manager().FindGroup(Symbol("main"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetParent(), nullptr);
    for (const char* name : {"sfx", "vo", "menu", "music"}) EXPECT_EQ(Group(name)->GetParent(), main) << name;
    EXPECT_EQ(Group("music/midi")->GetParent(), Group("music"));
    SoundGroup* local = Manager().FindGroup(Symbol("music/midi/local"));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetParent(), Group("music/midi"));
    EXPECT_NE(dynamic_cast<vrk::MusicVolumeGroup*>(local), nullptr);

    main->SetVolume(0.5f);
    local->SetVolume(0.5f);
    EXPECT_EQ(vrk::GetMusicVolume(), 0.25f);
    Group("music")->SetMute(true);
    EXPECT_EQ(vrk::GetMusicVolume(), 0.0f) << "a muted group above silences the music";
    Group("music")->SetMute(false);
    EXPECT_EQ(vrk::GetMusicVolume(), 0.25f);
    main->SetVolume(1.0f);
    local->SetVolume(1.0f);
  });
}

TEST_F(SoundTreeTest, PathsBuildTheirChainOfGroupsAndLostParentsAreLinkedAgain) {
  OnEe([&] {
    SoundGroup* leaf = Group("a/b/c");
    SoundGroup* middle = Manager().FindGroup(Symbol("a/b"));
    SoundGroup* root = Manager().FindGroup(Symbol("a"));
    ASSERT_NE(middle, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(leaf->GetParent(), middle);
    EXPECT_EQ(middle->GetParent(), root);
    EXPECT_EQ(root->GetParent(), nullptr);

    // Groups that lost their parents are linked again by a lookup of the
    // path, as far up as the chain is broken.
    SoundNode::Detach(root, middle);
    SoundNode::Detach(middle, leaf);
    const char* const parts[] = {"a", "b", "c"};
    EXPECT_EQ(Manager().GetSoundByPath(parts, 3), leaf);
    EXPECT_EQ(leaf->GetParent(), middle);
    EXPECT_EQ(middle->GetParent(), root);

    // The longest name a symbol holds makes its whole chain.
    std::string deep = "deep";
    for (int i = 0; i < 509; ++i) deep += "/d";
    SoundGroup* bottom = Group(deep.c_str());
    ASSERT_NE(bottom, nullptr);
    int depth = 0;
    for (SoundGroup* g = bottom; g->GetParent() != nullptr; g = g->GetParent()) ++depth;
    EXPECT_EQ(depth, 509);
    SoundGroup* above = bottom->GetParent();
    SoundNode::Detach(above, bottom);
    EXPECT_EQ(Manager().GetSoundByPath(Symbol(deep.c_str())), bottom);
    EXPECT_EQ(bottom->GetParent(), above);
  });
}

TEST_F(SoundTreeTest, ChangesReachEveryChildNewestFirstAndAttachingAgainStillNotifies) {
  OnEe([&] {
    SoundGroup* group = Group("sfx/doors");
    ProbeInst* older = Started(group);
    ProbeInst* newer = Started(group);
    std::vector<ProbeInst*> order;
    ProbeInst::s_order = &order;
    group->SetPitch(2.0f);
    EXPECT_EQ(order, (std::vector<ProbeInst*>{newer, older}));
    EXPECT_EQ(newer->kinds.back(), vrk::kSoundParamPitch);

    // The group's own reverb is not combined: children still hear 1.0.
    group->SetReverb(0.25f);
    EXPECT_EQ(newer->kinds.back(), vrk::kSoundParamReverb);
    EXPECT_EQ(newer->parentReverb, 1.0f);
    EXPECT_EQ(group->GetCombined().reverb, 1.0f);

    order.clear();
    SoundNode::Attach(group, older);
    EXPECT_EQ(order, std::vector<ProbeInst*>{older});
    EXPECT_EQ(older->kinds.back(), vrk::kSoundParamParent);
    EXPECT_EQ(group->GetFirstChild(), newer) << "the child list is unchanged";
    EXPECT_EQ(newer->GetNextSibling(), older);
    ProbeInst::s_order = nullptr;

    // Combined values follow the rules of each kind down two levels.
    Group("sfx")->SetPan(0.75f);
    group->SetPan(0.5f);
    EXPECT_EQ(group->GetCombined().pan, 1.0f);
    Group("sfx")->SetPosition(vrk::Vector4(1.0f, 2.0f, 3.0f, 9.0f));
    group->SetPosition(vrk::Vector4(1.0f, 1.0f, 1.0f, 5.0f));
    const vrk::Vector4& p = group->GetCombined().position;
    EXPECT_EQ((std::vector<float>{p.x, p.y, p.z, p.w}), (std::vector<float>{2.0f, 3.0f, 4.0f, 0.0f}))
        << "w comes from the parent";
    older->Release();
    newer->Release();
  });
}

TEST_F(SoundTreeTest, VoicesAreCountedInEveryGroupUpToTheRootOrInNone) {
  OnEe([&] {
    SoundGroup* top = Group("v");
    SoundGroup* middle = Group("v/m");
    SoundGroup* leaf = Group("v/m/l");
    middle->SetVoiceLimit(2);
    auto counts = [&] {
      return std::vector<int>{top->GetVoiceCount(), middle->GetVoiceCount(), leaf->GetVoiceCount()};
    };
    EXPECT_TRUE(leaf->AddVoice());
    EXPECT_TRUE(middle->AddVoice());
    EXPECT_EQ(counts(), (std::vector<int>{2, 2, 1}));
    EXPECT_FALSE(leaf->AddVoice()) << "the middle group is at its limit";
    EXPECT_EQ(counts(), (std::vector<int>{2, 2, 1}));
    EXPECT_TRUE(top->AddVoice());

    EXPECT_TRUE(leaf->RemoveVoice());
    EXPECT_EQ(counts(), (std::vector<int>{2, 1, 0}));
    EXPECT_FALSE(leaf->RemoveVoice()) << "the leaf counts none";
    EXPECT_EQ(counts(), (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(middle->RemoveVoice());
    EXPECT_TRUE(top->RemoveVoice());
    EXPECT_FALSE(top->RemoveVoice());
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0}));
  });
}

TEST_F(SoundTreeTest, PlayedSoundsLandInTheirGroupWithTheirVolumeAndPosition) {
  OnEe([&] {
    // The sound's own group, a given parent, and a group that lost its
    // parent (linked again on the way).
    ProbeInst* own = static_cast<ProbeInst*>(probe_->Play(nullptr, false, 0.5f));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetParent(), Group("sfx"));
    EXPECT_EQ(own->GetVolume(), 0.5f);
    EXPECT_EQ(own->GetActiveFlags(), vrk::SoundInst::kPlaying);

    SoundGroup* menu = Group("menu");
    vrk::SoundInst* given = probe_->Play(menu, false, 1.0f);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->GetParent(), menu);

    vrk::RefPtr<ProbeSound> lines(new ProbeSound("lines", Symbol("vo/lines")));
    SoundNode::Detach(Group("vo"), Group("vo/lines"));
    vrk::SoundInst* line = lines->Play(nullptr, false, 1.0f);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetParent(), Group("vo/lines"));
    EXPECT_EQ(Group("vo/lines")->GetParent(), Group("vo"));

    // PlayAt sets the volume only below 1.
    struct Case {
      float volume;
      float stored;
    };
    for (const Case& c : {Case{1.0f, 1.0f}, Case{NAN, 1.0f}, Case{0.25f, 0.25f}, Case{-1.0f, 0.0f}}) {
      vrk::SoundInst* at = probe_->PlayAt(vrk::Vector4(1.0f, 2.0f, 3.0f, 1.0f), nullptr, false, c.volume);
      ASSERT_NE(at, nullptr);
      EXPECT_EQ(at->GetVolume(), c.stored) << c.volume;
      EXPECT_TRUE(at->IsPositioned());
      EXPECT_EQ(at->GetPosition().z, 3.0f);
    }

    // Paused: started but kept by the caller, outside the active list.
    const uint32_t active = vrk::SoundInst::GetActiveCount();
    ProbeInst* held = static_cast<ProbeInst*>(probe_->Play(nullptr, true, 1.0f));
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->IsPlaying());
    EXPECT_EQ(held->GetActiveFlags(), 0);
    EXPECT_EQ(vrk::SoundInst::GetActiveCount(), active);
    held->Release();
    Manager().StopAll(false);
  });
}

TEST_F(SoundTreeTest, SoundsWithoutAGroupOrThatPlayNothingLeaveNoInstance) {
  OnEe([&] {
    vrk::RefPtr<ProbeSound> nowhere(new ProbeSound("nowhere", Symbol()));
    EXPECT_EQ(nowhere->Play(nullptr, false, 1.0f), nullptr);
    EXPECT_EQ(nowhere->CreateInstance(nullptr), nullptr);
    probe_->instancesPlay = false;
    EXPECT_EQ(probe_->Play(nullptr, false, 1.0f), nullptr);
    EXPECT_EQ(probe_->PlayAt(vrk::Vector4(), nullptr, false, 1.0f), nullptr);
    vrk::RefPtr<vrk::DummySound> dummy(new vrk::DummySound(Symbol("hush")));
    EXPECT_EQ(dummy->Play(nullptr, false, 1.0f), nullptr);
    EXPECT_EQ(ProbeInst::s_live, 0);
    EXPECT_EQ(vrk::SoundInst::GetActiveCount(), 0u);
  });
}

}  // namespace
}  // namespace soundtree
