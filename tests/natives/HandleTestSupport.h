// Helpers of the handle tests: a test world of its own (collector, script VM,
// sound manager, full-screen effects), a sound whose instances play from
// their start until stopped, and native types bound to a class so that
// natives can be called by function index with arguments and results in EE
// memory.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "foundation/GarbageCollector.h"
#include "foundation/RefObject.h"
#include "render/screen/FullScreenEffect.h"
#include "script/NativeType.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptVM.h"
#include "scriptsupport/ScriptFixture.h"
#include "support/EeRunner.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"

namespace handle_test {

// Instances of a ToneSound play from Start until Stop; they count
// themselves so tests can see leaks and releases.
class ToneInst : public vrk::SoundInst {
 public:
  explicit ToneInst(vrk::Sound* sound) : sound_(sound) { ++s_live; }
  ~ToneInst() override { --s_live; }
  void OnParamChanged(int32_t, const vrk::SoundParams&) override {}
  void Release() override { delete this; }
  vrk::Sound* GetSound() override { return sound_.Get(); }
  void Start() override {
    playing_ = true;
    ++starts;
  }
  void StopNow() override { playing_ = false; }
  bool IsPlaying() override { return playing_; }
  bool IsReady() override { return ready; }
  vrk::SoundInst* AsLipStreamInst() override { return lipSync ? this : nullptr; }

  static int s_live;
  int starts = 0;
  bool ready = true;
  bool lipSync = false;

 private:
  vrk::RefPtr<vrk::Sound> sound_;
  bool playing_ = false;
};
inline int ToneInst::s_live = 0;

class ToneSound : public vrk::Sound {
 public:
  explicit ToneSound(const char* name) : Sound(vrk::Symbol(name)) {}

 protected:
  vrk::SoundInst* NewInstance() override { return new ToneInst(this); }
};

// A native type bound to a class of its own with functions entries, so its
// natives can be called by index.
class BoundType {
 public:
  BoundType(vrk::NativeType* type, const char* className, int functions, uint16_t instanceSize = 4)
      : type_(type), class_(new vrk::ScriptClass(vrk::Symbol(className))) {
    class_->SetInstanceSize(instanceSize);
    class_->Functions().Resize(functions);
    EXPECT_TRUE(type_->Bind(class_.Get()));
  }
  ~BoundType() { type_->Unbind(); }

  vrk::NativeType* Type() const { return type_.Get(); }
  vrk::ScriptClass* Class() const { return class_.Get(); }

  // Calls native index on receiver with the arguments; the result word.
  int32_t Call(int index, void* receiver, std::initializer_list<int32_t> arguments = {}) {
    std::memset(result_.p, 0, 16);
    int i = 0;
    for (int32_t a : arguments) args_.p[i++] = a;
    auto f = class_->Functions()[index].nativeCallback;
    EXPECT_NE(f, nullptr) << "native " << index;
    EXPECT_FALSE(class_->Functions()[index].IsLatent()) << "native " << index;
    if (f) f(static_cast<vrk::ScriptObject*>(receiver), i, args_.p, result_.p);
    return result_.p[0];
  }
  float CallFloat(int index, void* receiver, std::initializer_list<int32_t> arguments = {}) {
    Call(index, receiver, arguments);
    return script_fixture::AsFloat(result_.p);
  }
  bool CallBool(int index, void* receiver, std::initializer_list<int32_t> arguments = {}) {
    Call(index, receiver, arguments);
    return (result_.p[0] & 0xFF) != 0;
  }
  // Starts latent native index; the task it returns (or null).
  vrk::ScriptTask* Start(int index, void* receiver, std::initializer_list<int32_t> arguments = {}) {
    int i = 0;
    for (int32_t a : arguments) args_.p[i++] = a;
    EXPECT_TRUE(class_->Functions()[index].IsLatent()) << "native " << index;
    auto f = vrk::AsLatent(class_->Functions()[index].nativeCallback);
    return f ? f(static_cast<vrk::ScriptObject*>(receiver), i, args_.p) : nullptr;
  }

 private:
  vrk::RefPtr<vrk::NativeType> type_;
  vrk::RefPtr<vrk::ScriptClass> class_;
  script_fixture::EeBlock args_;
  script_fixture::EeBlock result_;
};

// The test world: a collector, a script VM, a sound manager with the sounds
// "tone" and "Dummy", full-screen effects. Everything runs on the EE.
class HandleTest : public script_fixture::ScriptFixture {
 protected:
  void SetUp() override {
    console::test::RunOnEe([&] {
      OpenScripts();
      vrk::CreateSoundManager();
      vrk::FullScreenEffectManager::Create();
      tone_ = vrk::RefPtr<ToneSound>(new ToneSound("tone"));
      vrk::GetSoundManager()->SetDefinition(vrk::Symbol("tone"), tone_.Get());
      ToneInst::s_live = 0;
    });
  }
  void TearDown() override {
    console::test::RunOnEe([&] {
      vrk::ScriptManager::KillAll(vm_.Get());
      CloseScripts();
      vrk::FullScreenEffectManager::Destroy();
      tone_ = vrk::RefPtr<ToneSound>();
      vrk::DestroySoundManager();
      EXPECT_EQ(ToneInst::s_live, 0) << "every instance was released";
    });
  }
  static void OnEe(const std::function<void()>& fn) { console::test::RunOnEe(fn); }
  vrk::ScriptVM* Vm() const { return vm_.Get(); }
  void Step(float dt) { vrk::ScriptManager::Update(vm_.Get(), dt); }

  vrk::RefPtr<ToneSound> tone_;
};

}  // namespace handle_test
