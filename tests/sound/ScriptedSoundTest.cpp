// Scripted sounds read from sound records: the script path selects the class
// of the "sounds" package, records preset the class's variables (at most 32,
// never outside the instance data), the script plays and stops the layers
// while the instance hands its parameters on to them, and bad records fail
// with a clear error.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "script/ScriptPackage.h"
#include "scriptsupport/ScriptFixture.h"
#include "support/EeRunner.h"
#include "support/SoundScriptNatives.h"
#include "tools/KeywordWriter.h"
#include "vrkSound/ScriptedSound.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundScriptObject.h"

namespace {

using script_fixture::FloatBits;
using vrk::RefPtr;
using vrk::ScriptedSoundInst;
using vrk::SoundScript;
using vrk::SoundScriptObject;
using vrk::Symbol;

// Instances play from Start until Stop.
class ToneInst : public vrk::SoundInst {
 public:
  explicit ToneInst(vrk::Sound* sound) : sound_(sound) { ++s_live; }
  ~ToneInst() override { --s_live; }
  void OnParamChanged(int32_t, const vrk::SoundParams&) override {}
  void Release() override { delete this; }
  vrk::Sound* GetSound() override { return sound_.Get(); }
  void Start() override { playing_ = true; }
  void StopNow() override { playing_ = false; }
  bool IsPlaying() override { return playing_; }

  static inline int s_live = 0;

 private:
  RefPtr<vrk::Sound> sound_;
  bool playing_ = false;
};

class ToneSound : public vrk::Sound {
 public:
  explicit ToneSound(const char* name) : Sound(Symbol(name)) {}

 protected:
  vrk::SoundInst* NewInstance() override { return new ToneInst(this); }
};

// "birds" plays layer 0, waits for it to end and stops itself; "many" has 40
// integers; "plain" is no sound script.
std::string SoundsPackage() {
  std::string many = "class many extends soundscript\n";
  for (int i = 0; i < 40; ++i) many += "  var int v" + std::to_string(i) + " = 0\n";
  many += "end\n";
  return R"(
package sounds
import native
class birds extends soundscript
  state idle
  state stopped
  state playing
  var char mode = 1
  var int count = 5
  var float gain = 0.5
  var string label = "x"
  func Sing() kind 2
    imm 0
    self
    ncall PlayLayer
    imm 0
    self
    latent WaitLayer
    imm 1
    goto
  end
  entry playing Sing
end
class plain
  var int count = 0
end
)" + many;
}

tools::KeywordList Record() {
  tools::KeywordList list;
  list.Symbols("type", {"scripted"});
  return list;
}

class ScriptedSoundTest : public script_fixture::ScriptFixture {
 protected:
  void SetUp() override {
    OnEe([&] {
      OpenScripts();
      vm_->AddNativeType(vrk::NewSoundScriptType());
      vrk::CreateSoundManager();
      tone_ = RefPtr<ToneSound>(new ToneSound("tone"));
      ToneInst::s_live = 0;
    });
  }
  void TearDown() override {
    OnEe([&] {
      if (instance_ != nullptr) instance_->Release();
      instance_ = nullptr;
      sounds_.clear();
      tone_ = RefPtr<ToneSound>();
      vrk::DestroySoundManager();
      vrk::ScriptManager::KillAll(vm_.Get());
      CloseScripts();
      EXPECT_EQ(ToneInst::s_live, 0) << "every layer instance was released";
      EXPECT_EQ(ScriptedSoundInst::GetCount().live, 0);
    });
  }
  static void OnEe(const std::function<void()>& fn) { console::test::RunOnEe(fn); }
  // Loads the script packages (the "sounds" package imports "native").
  void LoadScripts() { Load(std::string(support::kSoundScriptNatives) + SoundsPackage()); }

  // The record read by the sound manager as the sound `name` (kept for the
  // test); null, with the reports in *errors, when it made no sound.
  SoundScript* Read(const char* name, const tools::KeywordList& list, std::string* errors = nullptr) {
    tools::SymbolNames names;
    const std::vector<uint8_t> chunk = tools::WriteKeywordChunk(list, names);
    vrk::SymbolTable table;
    for (const std::string& n : names.Names()) table.Add(Symbol(n.c_str()));
    vrk::MemoryInputStream input(chunk.data(), static_cast<uint32_t>(chunk.size()));
    input.SetSymbolTable(&table);
    testing::internal::CaptureStderr();
    vrk::RefObject* read = vrk::GetSoundManager()->Read(input, Symbol(name));
    const std::string reported = testing::internal::GetCapturedStderr();
    input.SetSymbolTable(nullptr);
    if (errors != nullptr) *errors = reported;
    auto* sound = static_cast<SoundScript*>(vrk::Sound::FromDefinition(read));
    if (sound != nullptr) sounds_.emplace_back(sound);
    return sound;
  }

  // A started instance of sound and its script object.
  SoundScriptObject* Play(SoundScript* sound) {
    instance_ = static_cast<ScriptedSoundInst*>(sound->CreateInstance(nullptr));
    EXPECT_NE(instance_, nullptr);
    return instance_ ? instance_->GetScriptObject() : nullptr;
  }

  static bool IsActive(vrk::SoundInst* inst) {
    for (vrk::SoundInst* i = vrk::SoundInst::GetFirstActive(); i != nullptr; i = i->GetNextActive()) {
      if (i == inst) return true;
    }
    return false;
  }

  RefPtr<ToneSound> tone_;
  std::vector<RefPtr<SoundScript>> sounds_;
  ScriptedSoundInst* instance_ = nullptr;
};

TEST_F(ScriptedSoundTest, TheScriptPathsLastComponentSelectsTheClass) {
  struct Case {
    const char* path;
    const char* error;  // null: the class is birds
  };
  const Case cases[] = {
      {"scripts/Ambient\\Birds", nullptr},
      {"BIRDS", nullptr},
      {"a\\b/c/birds", nullptr},
      {"scripts/plain", "is not a sound script"},
      {"scripts/nosuch", "no script class 'nosuch'"},
      {"scripts/birds/", "no script class ''"},
  };
  OnEe([&] {
    LoadScripts();
    vrk::ScriptClass* birds = Class("sounds", "birds");
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      const std::string name = "path" + std::to_string(n++);
      tools::KeywordList list = Record();
      list.Symbols("script", {c.path});
      std::string errors;
      SoundScript* sound = Read(name.c_str(), list, &errors);
      if (c.error == nullptr) {
        ASSERT_NE(sound, nullptr) << errors;
        EXPECT_EQ(sound->GetScriptClass(), birds);
        EXPECT_EQ(errors, "");
      } else {
        EXPECT_EQ(sound, nullptr);
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        EXPECT_EQ(vrk::GetSoundManager()->FindSound(Symbol(name.c_str())), nullptr);
      }
    }
  });
}

TEST_F(ScriptedSoundTest, WithoutTheSoundsPackageOrAScriptTheSoundHasNoClassAndNoInstances) {
  OnEe([&] {
    tools::KeywordList withScript = Record();
    withScript.Symbols("script", {"birds"});
    SoundScript* early = Read("early", withScript);
    ASSERT_NE(early, nullptr) << "no package yet: no class";
    EXPECT_EQ(early->GetScriptClass(), nullptr);

    LoadScripts();
    tools::KeywordList noScript = Record();
    noScript.Int32("count", {3});
    SoundScript* bare = Read("bare", noScript);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetScriptClass(), nullptr);
    EXPECT_EQ(bare->GetOverrideCount(), 0);
    for (SoundScript* s : {early, bare}) EXPECT_EQ(s->CreateInstance(nullptr), nullptr);
    EXPECT_EQ(ScriptedSoundInst::GetCount().live, 0);
  });
}

TEST_F(ScriptedSoundTest, LayersPlayUnderScriptControlWithTheInstancesParameters) {
  OnEe([&] {
    LoadScripts();
    tools::KeywordList list = Record();
    list.Symbols("script", {"birds"}).Symbols("layers", {"tone", "tone"}).Float("maxdist", {30.0f});
    SoundScript* sound = Read("song", list);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->GetLayerCount(), 2);
    EXPECT_TRUE(sound->HasMaxDistance());

    SoundScriptObject* object = Play(sound);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetLayerCount(), 2);
    EXPECT_FALSE(instance_->IsPlaying()) << "created, not started";
    EXPECT_EQ(object->GetLayer(0).instance, nullptr);

    instance_->Start();
    EXPECT_TRUE(instance_->IsPlaying());
    EXPECT_TRUE(IsActive(instance_)) << "a playing script takes updates";
    vrk::SoundInst* layer = object->GetLayer(0).instance;
    ASSERT_NE(layer, nullptr) << "the script played layer 0";
    EXPECT_TRUE(layer->IsPlaying());
    EXPECT_EQ(layer->GetParams().maxDistance, 30.0f);
    EXPECT_EQ(object->GetLayer(1).instance, nullptr);

    instance_->SetVolume(0.5f);
    instance_->SetPitch(2.0f);
    instance_->SetPan(0.75f);
    EXPECT_EQ(layer->GetVolume(), 0.5f);
    EXPECT_EQ(layer->GetPitch(), 2.0f);
    EXPECT_EQ(layer->GetPan(), 0.0f) << "pan stays with the scripted instance";

    // The script waits while its layer plays, then stops itself; the
    // instance leaves the update list on that update.
    instance_->Update(0.1f);
    EXPECT_TRUE(instance_->IsPlaying());
    layer->Stop();
    instance_->Update(0.1f);
    EXPECT_EQ(object->GetState(), SoundScriptObject::kStateStopped);
    EXPECT_FALSE(instance_->IsPlaying());
    EXPECT_FALSE(IsActive(instance_));

    // Started again and stopped from outside: the layers stop with it.
    instance_->Start();
    layer = object->GetLayer(0).instance;
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->IsPlaying());
    instance_->StopNow();
    EXPECT_FALSE(layer->IsPlaying());
    EXPECT_FALSE(instance_->IsPlaying());
    EXPECT_FALSE(IsActive(instance_));

    instance_->Release();
    instance_ = nullptr;
    EXPECT_EQ(ToneInst::s_live, 0) << "the layers went with the instance";
  });
}

TEST_F(ScriptedSoundTest, RecordsPresetVariablesOfTheirOwnType) {
  OnEe([&] {
    LoadScripts();
    tools::KeywordList list = Record();
    list.Symbols("script", {"birds"}).Int8("mode", {-3}).Int32("count", {7}).Float("gain", {0.75f});
    list.Symbols("label", {"y"});
    SoundScript* typed = Read("typed", list);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetOverrideCount(), 3) << "the string is not preset";
    SoundScriptObject* object = Play(typed);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(*VarAddress(object, "mode"), 0xFD);
    EXPECT_EQ(Var(object, "count"), 7);
    EXPECT_EQ(Var(object, "gain"), FloatBits(0.75f));
    instance_->Release();
    instance_ = nullptr;

    // Values of another type than the variable's are no presets.
    tools::KeywordList mistyped = Record();
    mistyped.Symbols("script", {"birds"}).Float("count", {7.0f}).Int32("gain", {1}).Int32("mode", {9});
    SoundScript* wrong = Read("wrong", mistyped);
    ASSERT_NE(wrong, nullptr);
    EXPECT_EQ(wrong->GetOverrideCount(), 0);
    object = Play(wrong);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Var(object, "count"), 5);
    EXPECT_EQ(*VarAddress(object, "mode"), 1);
  });
}

TEST_F(ScriptedSoundTest, PresetsAreCappedAndStayInsideTheInstanceData) {
  OnEe([&] {
    LoadScripts();
    tools::KeywordList list = Record();
    list.Symbols("script", {"many"});
    for (int i = 0; i < 40; ++i) list.Int32("v" + std::to_string(i), {100 + i});
    SoundScript* many = Read("many", list);
    ASSERT_NE(many, nullptr);
    ASSERT_EQ(many->GetOverrideCount(), SoundScript::kMaxOverrides);
    SoundScriptObject* object = Play(many);
    ASSERT_NE(object, nullptr);
    for (int i = 0; i < 40; ++i) {
      const std::string v = "v" + std::to_string(i);
      EXPECT_EQ(Var(object, v.c_str()), i < 32 ? 100 + i : 0) << v;
    }
    instance_->Release();
    instance_ = nullptr;

    // A preset whose store would run past the instance data is refused when
    // the script starts; the rest still land.
    const uint16_t size = many->GetScriptClass()->GetInstanceSize();
    tools::KeywordList few = Record();
    few.Symbols("script", {"many"}).Int32("v39", {9});
    SoundScript* sound = Read("few", few);
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->AddOverride({static_cast<uint16_t>(size - 2), vrk::kOverrideInt32, -1}));
    testing::internal::CaptureStderr();
    object = Play(sound);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Var(object, "v39"), 9);
    EXPECT_NE(errors.find("lies outside the script's variables"), std::string::npos) << errors;
    EXPECT_EQ(object->GetInstanceData()[size - 2], 0) << "nothing written near the end";
  });
}

TEST_F(ScriptedSoundTest, BadRecordsFailClearlyOrLoadWithoutWhatTheyLack) {
  OnEe([&] {
    LoadScripts();
    std::string errors;
    tools::KeywordList missingLayer = Record();
    missingLayer.Symbols("script", {"birds"}).Symbols("layers", {"tone", "nosuch"});
    EXPECT_EQ(Read("missing", missingLayer, &errors), nullptr);
    EXPECT_NE(errors.find("layer sound 'nosuch' not found"), std::string::npos) << errors;

    // A script path or layer list of the wrong type counts as absent.
    tools::KeywordList mistyped = Record();
    mistyped.Int32("script", {5}).Int32("layers", {1}).Int32("maxdist", {3});
    SoundScript* sound = Read("mistyped", mistyped, &errors);
    ASSERT_NE(sound, nullptr) << errors;
    EXPECT_EQ(sound->GetScriptClass(), nullptr);
    EXPECT_EQ(sound->GetLayerCount(), 0);
    EXPECT_FALSE(sound->HasMaxDistance());
  });
}

TEST(ScriptedSoundNameKey, KeepsTheNameFromItsFirstLetterWithSafeCharacters) {
  struct Case {
    const char* name;
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {"12 My-Door ", "My_Door", "my_door"},
      {"Gate\t\r\n", "Gate", "gate"},
      {"a.b c2", "a_b_c2", "a_b_c2"},
      {"123 -", "", ""},
  };
  console::test::RunOnEe([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const vrk::NameKey made = vrk::MakeNameKey(Symbol(c.name));
      EXPECT_STREQ(made.name.GetText(), c.text);
      EXPECT_STREQ(made.key.GetText(), c.key);
    }
  });
}

}  // namespace

