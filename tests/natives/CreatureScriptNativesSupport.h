// Helpers of the creaturescript native tests: a test world (collector, VM,
// sound manager) with the "creaturescript" type and the value types its
// natives take registered, the native package that declares the 85
// functions of "creaturescript" at their indexes, creatures with a model
// (model set, render object, animation controller), and native calls by
// function index with arguments and results in EE memory.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "CreatureTestSupport.h"
#include "HandleTestSupport.h"
#include "anim/AnimController.h"
#include "render/device/RenderObject.h"
#include "render/textures/Texture.h"
#include "script/NativeType.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptVM.h"
#include "scriptsupport/ScriptFixture.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"
#include "world/models/AnimatedRenderInstances.h"
#include "world/cells/Cell.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureModifiers.h"
#include "world/creatures/CreatureNativeTypes.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/creatures/CreatureScriptType.h"
#include "world/models/ModelSetInst.h"
#include "world/regions/Region.h"
#include "world/scripts/ScriptHandles.h"
#include "world/scripts/ScriptObjects.h"
#include "world/creatures/StateStream.h"

namespace crnatives_test {

// The declaration of each "creaturescript" function, by index; 14, 15 and
// 65 are script functions.
inline const char* const kDeclarations[85] = {
    "GetCreatureWithName(string name) -> native<creature>",
    "GetCreature() -> native<creature>",
    "GetScriptFlag() -> bool",
    "GetAnimationTime() -> float",
    "SetAnimationTime(float t)",
    "PlayAnimation(string anim, int loops) kind 2",
    "PlayAnimationWith(string anim, native<creature> source, int loops) kind 2",
    "PlayAnimationEx(string anim, int loops, native<creature> target, int a, int b) kind 2",
    "StartFollowBehavior(native<creature> c, native<position> offset, native<rotation> turn, int node) kind 2",
    "StartAnimation(string anim)",
    "_startexternanimation(string anim, native<creature> source)",
    "HasAnimation(string anim) -> bool",
    "HasExternAnimation(string anim, native<creature> source) -> bool",
    "AnnounceSound(native<creature> c, bool withSound, native<sound> s, int value, int event)",
    nullptr,
    nullptr,
    "SetModelOverride(float x, float y, float z, int value, int key)",
    "PlayRenderAnimNow(int frame, int anim, int channel)",
    "ScheduleRenderAnim(float rate, int mode, int anim)",
    "SendValueMessage(float v, native<creature> c)",
    "SendValueMessageTo(native<creature> t, float v, native<creature> c)",
    "SetWorldModuleValue(float v)",
    "PlayRenderAnimBlend(int anim, float a, float b, int channel)",
    "SetRenderAnimTime(int anim, float[1] time, int mode)",
    "PlayRenderAnim(int anim, int frame, int channel)",
    "SetRenderAnimParams(int anim, bool a, bool b)",
    "SetRenderAnimMode(int anim, bool mode)",
    "SetModelPartsFlag(bool flag)",
    "RenderObjectCommand(int c, int a, int b)",
    "RenderObjectCommand2(int c, float f, int v)",
    "SetTerrainTextureUV(string n, int a, float u, float v, int b)",
    "SetTerrainModulate(string n, int a, native<color> c, int b)",
    "SetTerrainTexture(string n, int a, int b, int c)",
    "SetTerrainColorWrite(string n, int a, bool rgb, bool alpha)",
    "SetTerrainDepthWrite(string n, int a, bool on)",
    "SetTerrainReverseBFC(string n, bool on)",
    "SetTerrainBendBaseIndex(string n, int i)",
    "SetTerrainSortOffset(string n, int a, float f, int b)",
    "SetTerrainGroupTextureUV(int g, int a, float u, float v, int b)",
    "SetTerrainGroupModulate(int g, int a, native<color> c, int b)",
    "SetTerrainGroupTexture(int g, int a, int b, int c)",
    "AddCreatureItem(int id, native<position> p1, native<color> c1, int m, native<position> p2, native<color> c2, "
    "float w, bool f, int count, float v) -> int",
    "SetCreatureItemValue(int id, float v)",
    "SetAllCreatureItemsValue(float v)",
    "RemoveCreatureItem(int id)",
    "RemoveAllCreatureItems()",
    "ClearCreatureModifier()",
    "ModifierManagerCommand(int a, int b)",
    "StartModifier1(native<creature> c, float a, float b, int i, float d, float e, float f, float g)",
    "StartModifier3(native<creature> c, int i, float a, float b, int j, float d, float e, float f, float g)",
    "StartModifier4(native<creature> c, float a, float b, float d, float e, float f, float g)",
    "StartModifier5(native<creature> c, float a, float b, float d, int i, float f, float g)",
    "StartModifier6(native<creature> c, float a, float b, float d, int i, float f, float g)",
    "StartModifier7(native<creature> c, float a, float b, float d, int i, float f, float g)",
    "StartModifier8(float a, float b, float d, float e)",
    "SetAllRenderAnims(native<creature> c, bool a, bool b, bool m)",
    "SetModifierScale(float s)",
    "StartRenderChannel(native<creature> c, int ch, int count)",
    "StartRenderChannelByName(string n, int ch, int count)",
    "StopRenderChannel(native<creature> c, int ch)",
    "StopRenderChannelByName(string n, int ch)",
    "SetRenderChannelValue(native<creature> c, int ch, float v)",
    "SetRenderChannelValueByName(string n, int ch, float v)",
    "SetRenderChannelCurve(native<creature> c, int ch, int curve)",
    "SetRenderChannelCurveByName(string n, int ch, int curve)",
    nullptr,
    "EnablePortal(string cell, string portal, bool on)",
    "EnablePortalByAdjacentCellName(string cell, string adjacent, bool on)",
    "SetMusicVar(int variable, int value)",
    "UnloadMusicBank(string name)",
    "BirthDelayedCreature(string name)",
    "TriggerCreature(string name)",
    "SetMusicState(int state)",
    "SetGlobalSoundParam(float v)",
    "GetMusicState() -> int",
    "FindRegionItem(string name) -> int",
    "GetCreatureName() -> string",
    "GetCreaturePosition() -> native<position>",
    "GetCreatureRotation() -> native<rotation>",
    "GetNodePosition(native<creature> c, int node) -> native<position>",
    "StopProcessing()",
    "StopEndOfTickProcessing()",
    "Reserved82()",
    "Reserved83()",
    "ResumeProcessingOnStateChange()",
};

// The script functions at 14, 15 and 65 and their dispatch slots.
inline constexpr int kSlot14 = 40;
inline constexpr int kSlot65 = 41;

// The native package: the value types, "basecreaturescript" and
// "creaturescript" with its 85 functions (and three variables whose
// offsets the type caches).
inline std::string NativePackage() {
  std::string s =
      "package native\n"
      "class creature native 4 4\n  native GetScriptObject() -> object<null>\nend\n"
      "class position native 16 16\nend\n"
      "class rotation native 16 16\nend\n"
      "class color native 4 16\nend\n"
      "class sound native 4 4\nend\n"
      "class basecreaturescript native 0 0\nend\n"
      "class creaturescript extends basecreaturescript native 0 0\n"
      "  var bool motionDirect\n  var bool motionOff\n  var bool paused\n";
  for (int i = 0; i < 85; ++i) {
    if (kDeclarations[i] != nullptr) {
      s += std::string("  native ") + kDeclarations[i] + "\n";
    } else {
      const int slot = i == 14 ? kSlot14 : (i == 65 ? kSlot65 : 42);
      s += "  func script" + std::to_string(i) + "() slot " + std::to_string(slot) + "\n    ret\n  end\n";
    }
  }
  return s + "end\n";
}

// A value type of the test: plain bytes of a fixed size.
class PlainValueType : public vrk::NativeType {
 public:
  PlainValueType(const char* name, int32_t size, int32_t alignment)
      : NativeType(vrk::SymbolPair(vrk::Symbol("native")), vrk::SymbolPair(vrk::Symbol(name)), size, alignment, 0) {}
};

// The main behaviour of the test creatures: records the messages the
// creature receives (and what they carry) and answers animation queries
// as the engine does.
struct ReceivedMessage {
  uint32_t id = 0;
  float value = 0.0f;
  vrk::Creature* creature = nullptr;
  vrk::SoundInst* instance = nullptr;
  int32_t word = 0;
};
class RecordingBehavior : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    const uint32_t id = message.GetId();
    if (id == vrk::kMsgFindAnimation) {
      if (onQuery) onQuery(message.Payload<vrk::FindAnimationPayload>());
      return vrk::AnswerFindAnimation(GetOwner(), message.Payload<vrk::FindAnimationPayload>());
    }
    ReceivedMessage r;
    r.id = id;
    if (id == vrk::kMsgPathTrack) {
      auto* p = message.Payload<vrk::PathTrackPayload>();
      r.value = p->durations.GetCount() ? p->durations[0] : -1.0f;
      r.creature = p->creatures.GetCount() ? p->creatures[0].Get<vrk::Creature>() : nullptr;
      r.word = p->part;
    } else if (id == vrk::kMsgAnnounceSound) {
      auto* p = message.Payload<vrk::AnnounceSoundPayload>();
      r.instance = p->instance;
      r.word = p->value;
    } else if (id != vrk::kMsgSoundEvent) {
      return false;
    }
    received.push_back(r);
    return true;
  }
  std::vector<ReceivedMessage> received;
  std::function<void(vrk::FindAnimationPayload*)> onQuery;
};
inline vrk::Behavior* RecordingBehaviorFactory(vrk::Creature*) { return new RecordingBehavior; }
inline RecordingBehavior* Recorder(vrk::Creature* c) { return static_cast<RecordingBehavior*>(c->GetMainBehavior()); }

class CreatureNatives : public creature_test::CreatureFixture {
 protected:
  void SetUp() override {
    console::test::RunOnEe([&] {
      OpenScripts();
      vrk::CreateSoundManager();
      for (vrk::NativeType* type :
           {vrk::NewCreatureType(), vrk::NewBaseCreatureScriptType(), vrk::NewCreatureScriptType(),
            static_cast<vrk::NativeType*>(new PlainValueType("position", 16, 16)),
            static_cast<vrk::NativeType*>(new PlainValueType("rotation", 16, 16)),
            static_cast<vrk::NativeType*>(new PlainValueType("color", 16, 4)),
            static_cast<vrk::NativeType*>(new PlainValueType("sound", 4, 4))}) {
        vm_->AddNativeType(type);
      }
      OpenCreatures();
    });
  }
  void TearDown() override {
    console::test::RunOnEe([&] {
      for (vrk::WeakRef* r : refs_) r->~WeakRef();
      refs_.clear();
      CloseCreatures();
      vrk::CellManager::RemoveAllLoadedCells();
      vrk::GetAnimatedRenderInstances().Clear();
      vrk::ClearCreatureModifiers();
      vrk::ModifierManager::Get().Reset();
      vrk::s_modifierScale = 1.0f;
      regions_.clear();
      modelSets_.clear();
      CloseScripts();
      for (vrk::Texture* texture : textures_) delete texture;  // after the models that name them
      textures_.clear();
      vrk::DestroySoundManager();
    });
  }

  // Assembles the native package and source and reads every chunk.
  void Load(const std::string& source = "") { ScriptFixture::Load(NativePackage() + source); }

  static vrk::ScriptClass* CreatureScriptClass() { return Class("native", "creaturescript"); }

  // A creature named name with a script of cls (creaturescript when null)
  // and a RecordingBehavior as its main behaviour, made on the EE; before
  // as in CreatureFixture::Spawn.
  static vrk::Creature* Spawn(const char* name, vrk::ScriptClass* cls = nullptr, vrk::Region* region = nullptr,
                              const std::function<void(vrk::Creature*)>& before = {}) {
    vrk::Creature* creature = nullptr;
    console::test::RunOnEe([&] {
      creature =
          CreatureFixture::Spawn(name, cls ? cls : CreatureScriptClass(), region, &RecordingBehaviorFactory, before);
    });
    return creature;
  }
  // Gives creature a model on the EE: a model set of one part whose render
  // animations (number i, groups 0 and 1) have the given lengths, a render
  // object (animated) and an animation controller of a class with the
  // animations {name, length}.
  static vrk::CreatureModel* GiveModel(vrk::Creature* creature,
                                       std::initializer_list<std::pair<const char*, float>> animations = {},
                                       std::initializer_list<int32_t> renderAnims = {}, float radius = 2.0f) {
    vrk::CreatureModel* model = nullptr;
    console::test::RunOnEe([&] {
      std::vector<tools::RenderAnimMaterial> materials;
      uint8_t id = 0;
      for (int32_t length : renderAnims) {
        for (uint8_t group : {0, 1}) materials.push_back({id, group, static_cast<uint16_t>(length)});
        ++id;
      }
      const tools::RenderModelImage source = tools::AnimatedRigidModel(materials);
      const std::vector<uint8_t> image = tools::WriteRenderModel(source);
      std::vector<vrk::Texture*> textures;  // one of its own for every table entry
      for (uint32_t i = 0; i < source.textureCount; ++i) {
        uint32_t size = 0;
        uint8_t* pixels = vrk::BuildDefaultTextureImage(&size);
        textures.push_back(vrk::CreateTexture(pixels, size, "table"));
        textures_.push_back(textures.back());
      }
      vrk::RefPtr<vrk::Model> part(new (vrk::kMemModel) vrk::Model(vrk::Symbol("givenmodel")));
      part->SetRenderModel(
          vrk::CreateRenderModel(image.data(), static_cast<uint32_t>(image.size()), textures.data(), nullptr));
      modelSets_.emplace_back(new (vrk::kMemModel) vrk::ModelSet);
      modelSets_.back()->AddModel({part.Get()});
      auto* modelSet = new vrk::ModelSetInst;
      modelSet->Init(creature->GetMatrixOrDefault(), modelSets_.back().Get(), nullptr, nullptr, nullptr);
      vrk::RefPtr<vrk::AnimClass> cls(new vrk::AnimClass);
      for (const auto& a : animations) cls->AddAnimation(vrk::Symbol(a.first), a.second);
      auto* controller = new vrk::AnimController(cls.Get());
      model = new vrk::CreatureModel(modelSet, new vrk::RenderObject(true), controller, radius);
      creature->SetComponent(vrk::kComponentModel, model);
    });
    return model;
  }
  // The overrides of render animation anim in group of a model given by
  // GiveModel; null before anything changed them.
  // The texture handle of entry i of the texture table of such a model.
  static uint32_t TableEntry(vrk::ModelSetInst* m, int i) {
    vrk::RenderInstance* r = m ? m->GetRenderInstance(0) : nullptr;
    return r ? r->GetModel()->GetTextureHandle(i) : 0;
  }
  static const vrk::RenderInstance::Override* RenderAnim(vrk::ModelSetInst* m, int anim, int group) {
    vrk::RenderInstance* r = m ? m->GetRenderInstance(0) : nullptr;
    return r ? r->GetOverride(anim * 2 + group) : nullptr;
  }
  vrk::Region* MakeRegion(const char* name) {
    regions_.emplace_back(new vrk::Region(vrk::Symbol(name)));
    return regions_.back().Get();
  }

  // Native calls by index on creature's script object; slot values are
  // words (FloatBits for floats, Word for names and addresses).
  static int32_t Word(const vrk::Symbol& s) { return s.GetIndex(); }
  static int32_t Word(const void* p) { return static_cast<int32_t>(console::ToAddr(p)); }
  int32_t* Call(vrk::Creature* creature, int index, std::initializer_list<int32_t> arguments = {}) {
    return CallOn(creature ? creature->GetScriptObject() : nullptr, index, arguments);
  }
  int32_t* CallOn(vrk::ScriptObject* object, int index, std::initializer_list<int32_t> arguments = {}) {
    std::memset(result_.p, 0, 64);
    int n = 0;
    for (int32_t a : arguments) args_.p[n++] = a;
    vrk::ScriptFunction* f = CreatureScriptClass()->GetFunction(index);
    EXPECT_TRUE(f && f->nativeCallback && !f->IsLatent()) << "native " << index;
    if (f && f->nativeCallback) {
      console::test::RunOnEe([&] { f->nativeCallback(object, n, args_.p, result_.p); });
    }
    return result_.p;
  }
  vrk::ScriptTask* Start(vrk::Creature* creature, int index, std::initializer_list<int32_t> arguments = {}) {
    int n = 0;
    for (int32_t a : arguments) args_.p[n++] = a;
    vrk::ScriptFunction* f = CreatureScriptClass()->GetFunction(index);
    EXPECT_TRUE(f && f->nativeCallback && f->IsLatent()) << "native " << index;
    vrk::ScriptTask* task = nullptr;
    if (f && f->nativeCallback) {
      console::test::RunOnEe([&] { task = vrk::AsLatent(f->nativeCallback)(creature->GetScriptObject(), n, args_.p); });
    }
    if (task) Pin(task);
    return task;
  }

  // A "creature" value in EE memory referring to creature (null: empty).
  vrk::WeakRef* CreatureValue(vrk::Creature* creature) {
    values_.emplace_back(new script_fixture::EeBlock(16));
    auto* ref = new (values_.back()->p) vrk::WeakRef;
    if (creature) *ref = creature->GetWeakRef();
    refs_.push_back(ref);
    return ref;
  }
  // Four floats in EE memory (positions, rotations, colours).
  float* Floats(float a, float b, float c, float d = 0.0f) {
    values_.emplace_back(new script_fixture::EeBlock(16));
    float* f = values_.back()->As<float>();
    f[0] = a;
    f[1] = b;
    f[2] = c;
    f[3] = d;
    return f;
  }

  // One frame of the creatures passes on the EE; what was released
  // meanwhile is freed.
  void Frame(float dt) {
    console::test::RunOnEe([&] {
      CreatureFixture::Frame(dt);
      vrk::DrainPendingReleases();
    });
  }

  std::vector<vrk::RefPtr<vrk::Region>> regions_;
  inline static std::vector<vrk::RefPtr<vrk::ModelSet>> modelSets_;  // of GiveModel, dropped at TearDown
  inline static std::vector<vrk::Texture*> textures_;  // of GiveModel's models, deleted at TearDown
  std::vector<std::unique_ptr<script_fixture::EeBlock>> values_;
  std::vector<vrk::WeakRef*> refs_;
  script_fixture::EeBlock args_{64};
  script_fixture::EeBlock result_{64};
};

}  // namespace crnatives_test
