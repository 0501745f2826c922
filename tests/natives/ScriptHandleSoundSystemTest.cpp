// What the handles rely on of the sound system: node parameters clamp as
// stored, groups combine their parent's values (a muted group hands on
// silence), paths build their groups, the mix's table turns factors into a
// volume and requests into a reverb target, music variables and banks, and
// calls without a sound manager that do nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "HandleTestSupport.h"
#include "foundation/Alloc.h"
#include "vrkSound/MusicBank.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundSystem.h"

namespace {

using handle_test::ToneInst;
using vrk::SoundGroup;
using vrk::Symbol;

class ScriptHandleSoundSystemTest : public handle_test::HandleTest {};

TEST_F(ScriptHandleSoundSystemTest, NodeParametersAreClampedAsTheyAreStored) {
  struct Case {
    void (vrk::SoundNode::*set)(float);
    float (vrk::SoundNode::*get)() const;
    float value;
    float stored;
  };
  const Case cases[] = {
      {&vrk::SoundNode::SetVolume, &vrk::SoundNode::GetVolume, 1.5f, 1.0f},
      {&vrk::SoundNode::SetVolume, &vrk::SoundNode::GetVolume, -0.2f, 0.0f},
      {&vrk::SoundNode::SetVolume, &vrk::SoundNode::GetVolume, NAN, 0.0f},
      {&vrk::SoundNode::SetPan, &vrk::SoundNode::GetPan, NAN, -1.0f},
      {&vrk::SoundNode::SetPan, &vrk::SoundNode::GetPan, 0.3f, 0.3f},
      {&vrk::SoundNode::SetReverb, &vrk::SoundNode::GetReverb, 2.0f, 1.0f},
      {&vrk::SoundNode::SetPitch, &vrk::SoundNode::GetPitch, -24.0f, -24.0f},
  };
  OnEe([&] {
    vrk::SoundInst* instance = tone_->CreateInstance(nullptr);
    ASSERT_NE(instance, nullptr);
    for (const Case& c : cases) {
      (instance->*c.set)(c.value);
      EXPECT_EQ((instance->*c.get)(), c.stored) << c.value;
    }
    instance->Release();
  });
}

TEST_F(ScriptHandleSoundSystemTest, GroupsCombineAlongTheTree) {
  OnEe([&] {
    vrk::SoundManager* manager = vrk::GetSoundManager();
    SoundGroup* leaf = manager->GetSound(Symbol("a/b/c"));
    ASSERT_NE(leaf, nullptr);
    SoundGroup* middle = manager->FindGroup(Symbol("a/b"));
    SoundGroup* root = manager->FindGroup(Symbol("a"));
    ASSERT_NE(middle, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(leaf->GetParent(), middle);
    EXPECT_EQ(middle->GetParent(), root);
    EXPECT_EQ(root->GetParent(), nullptr) << "the first stays a root";
    EXPECT_EQ(manager->GetSound(Symbol("a/b/c")), leaf);
    const char* const parts[] = {"a", "b", "c"};
    EXPECT_EQ(manager->GetSoundByPath(parts, 3), leaf);

    root->SetVolume(0.5f);
    middle->SetVolume(0.5f);
    middle->SetPan(0.75f);
    leaf->SetPan(0.75f);
    EXPECT_EQ(leaf->GetCombined().volume, 0.25f);
    EXPECT_EQ(leaf->GetCombined().pan, 1.0f) << "clamped";
    middle->SetMute(true);
    EXPECT_EQ(leaf->GetCombined().volume, 0.0f);
    middle->SetMute(false);
    EXPECT_EQ(leaf->GetCombined().volume, 0.25f);
    middle->SetReverb(0.2f);
    EXPECT_EQ(leaf->GetCombined().reverb, 1.0f) << "reverb is not combined";

    // Pausing a group pauses the active instances below it.
    vrk::SoundInst* playing = tone_->CreateInstance(leaf);
    vrk::SoundInst* idle = tone_->CreateInstance(leaf);
    playing->Start();
    playing->Play();
    root->SetPaused(true);
    EXPECT_TRUE(root->IsPaused());
    EXPECT_TRUE(playing->IsPaused());
    EXPECT_FALSE(idle->IsPaused());
    manager->PauseGroup(Symbol("a"), false);
    EXPECT_FALSE(playing->IsPaused());
    playing->Release();
    idle->Release();

    // A dummy sound played leaves no instance behind.
    vrk::RefPtr<vrk::DummySound> dummy(new vrk::DummySound(Symbol("Dummy")));
    EXPECT_EQ(dummy->Play(nullptr, false, 1.0f), nullptr);
    EXPECT_EQ(vrk::SoundInst::GetActiveCount(), 0u);
  });
}

TEST_F(ScriptHandleSoundSystemTest, TheMixTurnsRequestsIntoVolumesAndAReverbTarget) {
  OnEe([&] {
    vrk::SoundEmitter* emitter = vrk::GetSoundEmitter();
    ASSERT_NE(emitter, nullptr);
    SoundGroup* music = vrk::GetSoundManager()->GetSound(Symbol("music"));
    vrk::SoundEmitter::SetVectorParam(emitter, music, 0, 0.5f);
    EXPECT_EQ(music->GetVolume(), 0.5f) << "factor 0 x factor 1";
    vrk::SoundEmitter::SetVectorParam(emitter, music, 3, 0.5f);
    vrk::SoundEmitter::SetVectorParam(emitter, music, 5, 0.8f);
    EXPECT_EQ(music->GetVolume(), 0.5f * 0.8f) << "the highest factor set counts";
    vrk::SoundEmitter::SetVectorParam(emitter, music, 7, 0.0f);
    vrk::SoundEmitter::SetVectorParam(emitter, music, -1, 0.0f);
    EXPECT_EQ(music->GetVolume(), 0.4f) << "indexes outside 0..6 are ignored";

    vrk::SoundEmitter::SetParam(emitter, 1, 0.3f);
    EXPECT_EQ(vrk::GetSoundManager()->GetReverbTarget(), 0.3f);
    vrk::SoundEmitter::SetParam(emitter, 0, 0.9f);
    EXPECT_EQ(vrk::GetSoundManager()->GetReverbTarget(), 0.3f) << "the highest request set wins";
    vrk::SoundEmitter::SetParam(emitter, 3, 2.0f);
    EXPECT_EQ(vrk::GetSoundManager()->GetReverbTarget(), 1.0f);
    vrk::SoundEmitter::SetParam(emitter, 4, 0.0f);
    EXPECT_FALSE(emitter->IsParamSet(4));
  });
}

TEST_F(ScriptHandleSoundSystemTest, MusicVariablesStateAndBanks) {
  OnEe([&] {
    vrk::SoundSystem::SetVariable(127, 0x1FF);
    EXPECT_EQ(vrk::SoundSystem::GetVariable(127), 0xFF) << "the low byte";
    vrk::SoundSystem::SetVariable(256, 1);
    vrk::SoundSystem::SetVariable(-1, 1);
    EXPECT_EQ(vrk::SoundSystem::GetVariable(256), 0);
    vrk::SoundSystem::SetMusicState(4);
    EXPECT_EQ(vrk::SoundSystem::GetMusicState(), 4);

    auto* image = static_cast<uint8_t*>(vrk::Alloc::s_defAllocator->Alloc(64, 0));
    vrk::RefPtr<vrk::MusicBank> bank(new vrk::MusicBank(Symbol("battle"), image, 64, 2));
    EXPECT_EQ(vrk::FindMusicBank(Symbol("battle")), bank.Get());
    EXPECT_EQ(vrk::FindMusicBank(Symbol("calm")), nullptr);
    EXPECT_TRUE(bank->IsLoaded());
    vrk::UnloadMusicBank(bank.Get());
    EXPECT_FALSE(bank->IsLoaded());
    EXPECT_EQ(bank->GetSlot(), vrk::MusicBank::kNoSlot);
    vrk::UnloadMusicBank(bank.Get());
    vrk::UnloadMusicBank(nullptr);
    EXPECT_EQ(vrk::FindMusicBank(Symbol("battle")), bank.Get()) << "the bank stays while referenced";
    bank = vrk::RefPtr<vrk::MusicBank>();
    EXPECT_EQ(vrk::FindMusicBank(Symbol("battle")), nullptr);

    // Without a sound manager the calls do nothing.
    tone_ = vrk::RefPtr<handle_test::ToneSound>();
    vrk::DestroySoundManager();
    vrk::SoundSystem::SetVariable(1, 1);
    vrk::SoundSystem::SetMusicState(2);
    EXPECT_EQ(vrk::SoundSystem::GetVariable(1), 0);
    EXPECT_EQ(vrk::SoundSystem::GetMusicState(), 0);
    EXPECT_EQ(vrk::FindMusicBank(Symbol("battle")), nullptr);
    EXPECT_EQ(vrk::GetSoundEmitter(), nullptr);
  });
}

}  // namespace
