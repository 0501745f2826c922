// Placed effect sources: which entries start at once and which after their
// delay, the on/off switch, effects following a moving creature, the saved
// switch and what a restore replays, the name query, and the LOD variants'
// choice of configuration by camera distance.
#include "world/creatures/EmitterBehaviors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <new>
#include <vector>

#include "CreatureWorld.h"
#include "foundation/ResourceInput.h"
#include "platform/StreamManager.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "render/textures/PixmapManager.h"
#include "support/EeRunner.h"
#include "support/EeRecords.h"
#include "tools/EffectWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/TextureImageWriter.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/creatures/StateStream.h"

namespace {

using console::test::RunOnEe;
using vrk::Creature;
using vrk::CreatureMessage;
using vrk::EffectEntry;
using vrk::EffectInstance;
using vrk::EffectManager;
using vrk::Matrix;
using vrk::ParticleEmitterBehavior;
using vrk::RefPtr;
using vrk::Symbol;
using vrk::Vector3;
using vrk::Vector4;

constexpr uint32_t kForever = 1u << 4;

using console::test::EeRecords;

// What the emitters' sounds did, in order ("name operation").
std::vector<std::string>& SoundLog() {
  static std::vector<std::string> log;
  return log;
}

// A sound whose instances play from Start until stopped and log what
// happens to them.
class LoggedSound : public vrk::Sound {
 public:
  explicit LoggedSound(const char* name) : Sound(Symbol(name)) {}
  // The instance made last (it may be gone).
  vrk::SoundInst* last = nullptr;

 protected:
  vrk::SoundInst* NewInstance() override { return last = new Inst(this); }

 private:
  class Inst : public vrk::SoundInst {
   public:
    explicit Inst(LoggedSound* sound) : sound_(sound) {}
    void OnParamChanged(int32_t, const vrk::SoundParams&) override {}
    void Release() override {
      Log("release");
      delete this;
    }
    vrk::Sound* GetSound() override { return sound_.Get(); }
    void Start() override {
      Log("start");
      playing_ = true;
    }
    void Stop() override {
      Log("stop");
      playing_ = false;
    }
    void StopNow() override { playing_ = false; }
    bool IsPlaying() override { return playing_; }

   private:
    void Log(const char* what) { SoundLog().push_back(std::string(sound_->GetName().GetText()) + " " + what); }
    vrk::RefPtr<LoggedSound> sound_;
    bool playing_ = false;
  };
};

class EmitterBehaviorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      CreateStreamManager();
      vrk::CreateTextureType();
      EffectManager::Create();
      const std::vector<uint8_t> image = tools::SampleTextureImage(16);
      spark_ = vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16, "fx/spark",
                                 vrk::PixmapManager::Get());
      worldtest::EnterCreatureWorld(&frame_);
      vrk::BehaviorRegistry::Create();
      vrk::RegisterEngineBehaviors();
      Read("fx/burst", 0);
      Read("fx/loop", kForever);
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      vrk::SetActiveCameraCreature(nullptr);
      worldtest::LeaveCreatureWorld();
      vrk::BehaviorRegistry::Destroy();
      EffectManager::KillAll();
      factories_.clear();
      spark_.Reset();
      EffectManager::Destroy();
      vrk::DestroyTextureType();
      DestroyStreamManager();
    });
  }
  // Sprite types: with kForever the type runs until stopped; without it the
  // type is finite.
  void Read(const char* name, uint32_t flags) {
    tools::EffectDesc d;
    d.flags = 1 | flags;
    d.textures = {"fx/spark"};
    const std::vector<uint8_t> body = tools::WriteEffectBody(d);
    vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    input.PushLimit(static_cast<uint32_t>(body.size()));
    vrk::EffectFactory* f = EffectManager::Get()->ReadFactory(input, Symbol(name));
    ASSERT_NE(f, nullptr) << name;
    factories_.emplace_back(f);
  }
  template <class F>
  void Ee(F body) {
    RunOnEe([&] { body(); });
  }
  static Creature* Spawn(const Vector3& at, float turnZ = 0.0f) {
    vrk::CreatureSetup setup;
    setup.name = Symbol("source");
    auto* c = new Creature(setup);
    Matrix m;
    Matrix::FromEuler(m, Vector3(0, 0, turnZ));
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    c->SetMatrix(m);
    return c;
  }
  // An effect record of the entry table.
  vrk::EffectRecord* Entries(std::initializer_list<vrk::EffectRecord> records) {
    auto* first = ee_.New<vrk::EffectRecord>(static_cast<uint32_t>(records.size()));
    vrk::EffectRecord* p = first;
    for (const vrk::EffectRecord& r : records) *p++ = r;
    return first;
  }
  console::Ptr32<const char> Name(const char* s) { return console::Ptr32<const char>(ee_.Text(s)); }
  // "fx/loop" as main effect, then a second "fx/loop" one unit along x that
  // waits two seconds, and a record without a name.
  vrk::EmitterRecord* LoopRecord(bool startDisabled) {
    auto* r = ee_.New<vrk::EmitterRecord>();
    r->mainEffect = Name("fx/loop");
    r->startDisabled = startDisabled ? 1 : 0;
    r->entries = Entries({{2.0f, Name("fx/loop"), {1, 0, 0}, {}, 0}, {0.0f, {}, {5, 0, 0}, {}, 0}});
    r->entryCount = 2;
    return r;
  }
  static ParticleEmitterBehavior* Attach(Creature* c, const char* type, const void* parameters,
                                         const void* classData = nullptr, vrk::StateReader* reader = nullptr) {
    vrk::BehaviorFactory factory = vrk::BehaviorRegistry::FindFactory(Symbol(type));
    EXPECT_NE(factory, nullptr) << type;
    return static_cast<ParticleEmitterBehavior*>(c->AddBehavior(factory, parameters, classData, reader, nullptr));
  }
  static bool Step(ParticleEmitterBehavior* b, float dt) {
    return b->HandleMessage(CreatureMessage(vrk::kMsgProcess, CreatureMessage::kModeTargeted, &dt));
  }
  static void ExpectAt(const EffectInstance* e, float x, float y, float z) {
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->GetPosition().x, x, 1e-4f);
    EXPECT_NEAR(e->GetPosition().y, y, 1e-4f);
    EXPECT_NEAR(e->GetPosition().z, z, 1e-4f);
  }

  uint32_t frame_ = 1;
  EeRecords ee_;
  std::vector<RefPtr<vrk::EffectFactory>> factories_;
  RefPtr<vrk::Pixmap> spark_;
};

TEST_F(EmitterBehaviorTest, RegisteredTypesAndTheirNames) {
  Ee([] {
    const struct {
      const char* type;
      const char* name;
    } kCases[] = {{"settableeffect", "settableParticleEmitter"},
                  {"fixedeffect", "fixedParticleEmitter"},
                  {"settablelodeffect", "settableParticleLODEmitter"},
                  {"fixedlodeffect", "fixedParticleLODEmitter"}};
    for (const auto& c : kCases) {
      vrk::BehaviorFactory factory = vrk::BehaviorRegistry::FindFactory(Symbol(c.type));
      ASSERT_NE(factory, nullptr) << c.type;
      vrk::Behavior* b = factory(nullptr);
      EXPECT_STREQ(b->GetTypeName().CStr(), c.name);
      delete b;
    }
  });
}

TEST_F(EmitterBehaviorTest, TheMainEffectStartsAtOnceAndADelayedEntryWhenItsTimeHasPassed) {
  Ee([this] {
    Creature* c = Spawn(Vector3(10, 20, 0), 1.5707964f);
    ParticleEmitterBehavior* b = Attach(c, "settableeffect", LoopRecord(false));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->GetEntryCount(), 2) << "the record without a name is skipped";
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_EQ(b->GetEntry(0).state, EffectEntry::kStarted);
    ExpectAt(b->GetEntry(0).GetEffect(), 10, 20, 0);
    EXPECT_EQ(b->GetEntry(1).state, EffectEntry::kNotStarted);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Step(b, 0.5f));
    EXPECT_EQ(b->GetEntry(1).GetEffect(), nullptr) << "1.5 s of 2";
    Step(b, 0.5f);
    EXPECT_EQ(b->GetEntry(1).state, EffectEntry::kStarted);
    // One unit along x in the frame of a creature turned a quarter about z.
    ExpectAt(b->GetEntry(1).GetEffect(), 10, 21, 0);
    EXPECT_NEAR(b->GetEntry(1).GetEffect()->GetAngles().z, 1.5707964f, 1e-5f);
  });
}

// Records from a bad level file: an entry table outside memory, or a count
// that runs it past the end of memory, is refused with a report and only
// the main effect runs; a main name outside memory is left out.
TEST_F(EmitterBehaviorTest, ARecordPointingOutsideMemoryIsRefusedWithAReport) {
  Ee([this] {
    const struct {
      uint32_t entries;  // 0: the good table
      int32_t count;
      uint32_t mainName;  // 0: "fx/loop"
      int expectedEntries;
    } kCases[] = {{0xFFFFFF00u, 2, 0, 1}, {0, 0x7FFFFFFF, 0, 1}, {0, 2, 0xFFFFFFF0u, 2}};
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.count);
      vrk::EmitterRecord* r = LoopRecord(false);
      if (c.entries != 0) r->entries.set_raw(c.entries);
      r->entryCount = c.count;
      if (c.mainName != 0) r->mainEffect.set_raw(c.mainName);
      testing::internal::CaptureStderr();
      Creature* creature = Spawn(Vector3(0, 0, 0));
      ParticleEmitterBehavior* b = Attach(creature, "settableeffect", r);
      const std::string errors = testing::internal::GetCapturedStderr();
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->GetEntryCount(), c.expectedEntries);
      EXPECT_NE(errors.find("lie"), std::string::npos) << errors;
      EXPECT_EQ(b->GetEntry(0).GetEffect() != nullptr, c.mainName == 0);
    }
  });
}

// A record laid out as tune data: words and texts at byte offsets, the
// pointer words relocated to offsets inside the block.
struct BlockBuilder {
  tools::TuneRecord record;
  void Word(uint32_t at, uint32_t value) {
    if (record.data.size() < at + 4) record.data.resize(at + 4, 0);
    std::memcpy(record.data.data() + at, &value, 4);
  }
  void Float(uint32_t at, float value) { Word(at, std::bit_cast<uint32_t>(value)); }
  void Pointer(uint32_t at, uint32_t target) {
    Word(at, 0);
    record.relocations.push_back({at, target});
  }
  // Bytes of text at an offset, with the terminator.
  void Text(uint32_t at, const char* text) {
    const size_t n = std::strlen(text) + 1;
    if (record.data.size() < at + n) record.data.resize(at + n, 0);
    std::memcpy(record.data.data() + at, text, n);
  }
  // The record read as a placement's properties are.
  RefPtr<vrk::TuneData> Load() const {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    vrk::MemoryInputStream input(body.Data().data(), static_cast<uint32_t>(body.Data().size()));
    input.PushLimit(static_cast<uint32_t>(body.Data().size()));
    RefPtr<vrk::TuneData> tune(new (vrk::TuneData::kAnonymousCategory) vrk::TuneData());
    EXPECT_TRUE(tune->Read(input));
    return tune;
  }
};

// An emitter record of a placement, loaded as tune data: main name, start
// disabled, entries, count, sound; the main name at 20, one entry record at
// 28 naming the text at 64.
BlockBuilder PlacedEmitter(int32_t entryCount) {
  BlockBuilder b;
  b.Pointer(0, 20);
  b.Word(4, 0);
  b.Pointer(8, 28);
  b.Word(12, static_cast<uint32_t>(entryCount));
  b.Word(16, 0);
  b.Text(20, "fx/loop");
  b.Float(28, 0.0f);
  b.Pointer(32, 64);
  b.Text(64, "fx/burst");
  return b;
}

// A placed creature whose main behaviour reads its parameters from the
// tune record, with the record's extent.
ParticleEmitterBehavior* PlaceEmitter(const char* type, vrk::TuneData* tune) {
  vrk::CreatureSetup setup;
  setup.name = Symbol("placed");
  setup.mainBehavior = vrk::BehaviorRegistry::FindFactory(Symbol(type));
  setup.parameters = tune->GetData();
  setup.parametersExtent = vrk::RecordExtent(tune);
  auto* c = new Creature(setup);
  return static_cast<ParticleEmitterBehavior*>(c->GetMainBehavior());
}

// Placed records are read only within their own data: a record shorter
// than its layout, a table or a name that runs past the end of the block
// is refused with a report, although the bytes after it lie in memory.
TEST_F(EmitterBehaviorTest, APlacedRecordIsReadOnlyWithinItsOwnData) {
  Ee([] {
    BlockBuilder cutRecord;  // 8 of the record's 20 bytes
    cutRecord.Pointer(0, 4);
    cutRecord.Text(4, "fx/");
    BlockBuilder unterminated = PlacedEmitter(1);
    unterminated.record.data.resize(72);  // the block ends inside the name
    BlockBuilder lodPastEnd;  // a level list claiming two levels where one fits
    lodPastEnd.Pointer(0, 8);
    lodPastEnd.Word(4, 2);
    lodPastEnd.Pointer(8, 32);
    lodPastEnd.Text(32, "fx/loop");
    const struct {
      const char* what;
      const char* type;
      BlockBuilder block;
      int entries;          // -1: no behaviour expected to have been configured
      const char* report;   // null: none
    } kCases[] = {
        {"whole", "settableeffect", PlacedEmitter(1), 2, nullptr},
        {"record cut", "settableeffect", cutRecord, 0, "runs past the end of its data"},
        {"count past the end", "settableeffect", PlacedEmitter(3), 1, "3 effect records at"},
        {"name past the end", "settableeffect", unterminated, 1, "runs past the end of its data"},
        {"levels past the end", "settablelodeffect", lodPastEnd, 0, "2 detail levels at"},
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.what);
      RefPtr<vrk::TuneData> tune = c.block.Load();
      ASSERT_NE(tune->GetData(), nullptr);
      testing::internal::CaptureStderr();
      ParticleEmitterBehavior* b = PlaceEmitter(c.type, tune.Get());
      const std::string errors = testing::internal::GetCapturedStderr();
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->GetEntryCount(), c.entries);
      if (c.report == nullptr) {
        EXPECT_EQ(errors, "");
        EXPECT_STREQ(b->GetEntry(1).name.CStr(), "fx/burst");
      } else {
        EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
      }
    }
  });
}

TEST_F(EmitterBehaviorTest, SwitchingOffStopsEveryEntryAndOnStartsThemAgain) {
  Ee([this] {
    Creature* c = Spawn(Vector3(0, 0, 0));
    ParticleEmitterBehavior* b = Attach(c, "settableeffect", LoopRecord(true));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_EQ(b->GetEntry(0).state, EffectEntry::kStopped);
    EXPECT_EQ(b->GetEntry(1).state, EffectEntry::kNotStarted) << "still waiting for its delay";
    for (int i = 0; i < b->GetEntryCount(); ++i) EXPECT_EQ(b->GetEntry(i).GetEffect(), nullptr);
    EXPECT_FALSE(Step(b, 1.0f)) << "a switched-off emitter does not take the frame";

    b->SetEnabled(true);
    for (int i = 0; i < b->GetEntryCount(); ++i) ASSERT_NE(b->GetEntry(i).GetEffect(), nullptr) << i;
    vrk::WeakRef early(b->GetEntry(1).GetEffect());
    const int filed = EffectManager::Get()->GetFiledCount(EffectManager::kGlobalKey);
    Step(b, 2.0f);
    EXPECT_EQ(early.Get<EffectInstance>(), nullptr) << "the delayed entry starts again when its time comes";
    EXPECT_NE(b->GetEntry(1).GetEffect(), nullptr);
    EXPECT_EQ(EffectManager::Get()->GetFiledCount(EffectManager::kGlobalKey), filed) << "the first was replaced";

    vrk::WeakRef keep(b->GetEntry(0).GetEffect());
    b->SetEnabled(false);
    EXPECT_EQ(b->GetEntry(0).state, EffectEntry::kStopped);
    EXPECT_EQ(b->GetEntry(0).GetEffect(), nullptr);
    ASSERT_NE(keep.Get<EffectInstance>(), nullptr) << "a stopped effect ends by itself";
    EXPECT_TRUE(keep.Get<EffectInstance>()->IsEmissionFinished());
  });
}

TEST_F(EmitterBehaviorTest, EffectsFollowTheCreatureOnlyWhenItMovedOrTurnedEnough) {
  Ee([this] {
    Creature* c = Spawn(Vector3(0, 0, 0));
    ParticleEmitterBehavior* b = Attach(c, "settableeffect", LoopRecord(false));
    ASSERT_NE(b, nullptr);
    Step(b, 2.0f);
    EffectInstance* main = b->GetEntry(0).GetEffect();
    EffectInstance* offset = b->GetEntry(1).GetEffect();
    c->SetPosition(Vector4(0.05f, 0, 0, 1));
    Step(b, 0.1f);
    ExpectAt(main, 0, 0, 0);
    c->SetPosition(Vector4(3, 0, 0, 1));
    Step(b, 0.1f);
    ExpectAt(main, 3, 0, 0);
    ExpectAt(offset, 4, 0, 0);
    c->SetOrientation(Vector4(0, 0, 1.5707964f, 0));
    Step(b, 0.1f);
    ExpectAt(offset, 3, 1, 0);

    c->SetFlagWordBits(uint64_t{Creature::kStatic} << 32);
    c->SetPosition(Vector4(9, 0, 0, 1));
    Step(b, 0.1f);
    ExpectAt(main, 3, 0, 0);  // static creatures are never followed
  });
}

TEST_F(EmitterBehaviorTest, TheSwitchIsSavedAndARestoreReplaysOnlyEndlessEffects) {
  Ee([this] {
    auto* record = ee_.New<vrk::EmitterRecord>();
    record->mainEffect = Name("fx/burst");
    record->entries = Entries({{3.0f, Name("fx/loop"), {}, {}, 0}, {0.0f, Name("fx/burst"), {}, {}, 0}});
    record->entryCount = 2;

    Creature* first = Spawn(Vector3(0, 0, 0));
    ParticleEmitterBehavior* b = Attach(first, "settableeffect", record);
    ASSERT_NE(b, nullptr);
    uint8_t saved[8] = {};
    vrk::StateWriter writer(saved, sizeof saved);
    b->SaveState(writer);
    ASSERT_EQ(writer.GetOffset(), 2u);
    EXPECT_EQ(saved[0], 1);
    EXPECT_EQ(saved[1], 1);

    Creature* second = Spawn(Vector3(0, 0, 0));
    vrk::StateReader reader(saved, 2);
    ParticleEmitterBehavior* r = Attach(second, "settableeffect", record, nullptr, &reader);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetEntryCount(), 3);
    EXPECT_EQ(r->GetEntry(0).GetEffect(), nullptr) << "one-shot main effect is not replayed";
    EXPECT_EQ(r->GetEntry(1).state, EffectEntry::kStarted) << "endless: running again, without its delay";
    EXPECT_NE(r->GetEntry(1).GetEffect(), nullptr);
    EXPECT_EQ(r->GetEntry(1).delay, 0.0f);
    EXPECT_EQ(r->GetEntry(2).GetEffect(), nullptr);

    // A saved switch that is off: nothing runs, and a cut-off state takes
    // the record's defaults instead of garbage.
    const uint8_t off[] = {0, 1};
    vrk::StateReader offReader(off, 2);
    EXPECT_FALSE(Attach(Spawn(Vector3()), "settableeffect", record, nullptr, &offReader)->IsEnabled());
    const uint8_t cut[] = {0};
    vrk::StateReader cutReader(cut, 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Attach(Spawn(Vector3()), "settableeffect", record, nullptr, &cutReader)->IsEnabled());
    testing::internal::GetCapturedStderr();
  });
}

TEST_F(EmitterBehaviorTest, FixedEmittersReadTheClassRecordPastItsExtraWord) {
  Ee([this] {
    auto* sound = ee_.New<vrk::EmitterSoundRecord>();
    auto* record = ee_.New<vrk::FixedEmitterRecord>();
    record->mainEffect = Name("fx/loop");
    record->reserved = 0x7fffffff;
    record->sound = sound;
    ParticleEmitterBehavior* b = Attach(Spawn(Vector3()), "fixedeffect", nullptr, record);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetSoundRecord(), sound);
    EXPECT_NE(b->GetEntry(0).GetEffect(), nullptr);

    ParticleEmitterBehavior* none = Attach(Spawn(Vector3()), "fixedeffect", nullptr, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetEntryCount(), 0) << "a class without data runs nothing";
    EXPECT_FALSE(Step(none, 0.1f));
  });
}

TEST_F(EmitterBehaviorTest, TheNameQueryRenamesTheMainEffectAndLodEmittersAnswerNo) {
  Ee([this] {
    auto* level = ee_.New<vrk::EmitterLevelRecord>();
    level->mainEffect = Name("fx/loop");
    auto* levels = ee_.New<vrk::EmitterLevelList>();
    levels->levels = level;
    levels->count = 1;
    const struct {
      const char* type;
      const void* parameters;
      bool answer;
    } kCases[] = {{"settableeffect", LoopRecord(false), true}, {"settablelodeffect", levels, false}};
    for (const auto& k : kCases) {
      ParticleEmitterBehavior* b = Attach(Spawn(Vector3()), k.type, k.parameters);
      ASSERT_NE(b, nullptr);
      vrk::String text("fx/burst");
      EXPECT_EQ(b->HandleMessage(CreatureMessage(vrk::kMsgEffectNameQuery, 0, &text)), k.answer) << k.type;
      EXPECT_STREQ(b->GetEntry(0).name.CStr(), "fx/burst") << k.type;
    }
  });
}

TEST_F(EmitterBehaviorTest, LodEmittersChooseTheirLevelByCameraDistance) {
  Ee([this] {
    auto* levels = ee_.New<vrk::EmitterLevelList>();
    auto* records = ee_.New<vrk::EmitterLevelRecord>(2);
    records[0].mainEffect = Name("fx/loop");
    records[0].maxDistance = 30.0f;
    records[1].mainEffect = Name("fx/burst");
    records[1].maxDistance = 80.0f;
    records[1].entries = Entries({{0.0f, Name("fx/loop"), {}, {}, 0}});
    records[1].entryCount = 1;
    levels->levels = records;
    levels->count = 2;

    Creature* camera = Spawn(Vector3(0, 50, 0));
    vrk::SetActiveCameraCreature(camera);
    auto* b = static_cast<vrk::ParticleLODEmitter*>(Attach(Spawn(Vector3()), "settablelodeffect", levels));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetCurrentLevel(), 0);
    b->SetEnabled(false);
    Step(b, 0.1f);
    EXPECT_EQ(b->GetCurrentLevel(), 0) << "a switched-off emitter is not processed";
    b->SetEnabled(true);
    Step(b, 0.1f);
    ASSERT_EQ(b->GetCurrentLevel(), 1);
    EXPECT_EQ(b->GetEntryCount(), 2);
    EXPECT_STREQ(b->GetEntry(0).name.CStr(), "fx/burst");
    EXPECT_NE(b->GetEntry(1).GetEffect(), nullptr);
    camera->SetPosition(Vector4(0, 90, 0, 1));
    Step(b, 0.1f);
    EXPECT_EQ(b->GetCurrentLevel(), 1) << "beyond every distance: the last level";
    camera->SetPosition(Vector4(0, 10, 0, 1));
    Step(b, 0.1f);
    EXPECT_EQ(b->GetCurrentLevel(), 0);
    EXPECT_EQ(b->GetEntryCount(), 1);
    EXPECT_TRUE(b->IsEnabled());
  });
}

TEST_F(EmitterBehaviorTest, AnEmitterSetToDeleteWhenFinishedQueuesItsCreatureOnceEveryEffectEnded) {
  Ee([this] {
    auto* record = ee_.New<vrk::EmitterRecord>();
    record->mainEffect = Name("fx/burst");
    record->entries = Entries({{1.0f, Name("fx/burst"), {}, {}, 0}});
    record->entryCount = 1;
    Creature* c = Spawn(Vector3());
    ParticleEmitterBehavior* b = Attach(c, "settableeffect", record);
    ASSERT_NE(b, nullptr);
    b->SetDeleteWhenFinished(true);
    EffectManager::KillAll();
    Step(b, 0.5f);
    EXPECT_FALSE(b->IsFinished()) << "the delayed entry has not had its effect yet";
    Step(b, 0.5f);
    ASSERT_NE(b->GetEntry(1).GetEffect(), nullptr);
    Step(b, 0.1f);
    EXPECT_FALSE(b->IsFinished());
    EffectManager::KillAll();
    Step(b, 0.1f);
    EXPECT_TRUE(b->IsFinished());
    EXPECT_NE(c->GetStateWord() & Creature::kQueuedForDeletion, 0u);

    // Finished is final: no query changes it and the switch stays.
    vrk::String text("fx/loop");
    EXPECT_FALSE(b->HandleMessage(CreatureMessage(vrk::kMsgEffectNameQuery, 0, &text)));
    EXPECT_STREQ(b->GetEntry(0).name.CStr(), "fx/burst");
    b->SetEnabled(false);
    EXPECT_TRUE(b->IsEnabled());
  });
}

TEST_F(EmitterBehaviorTest, SwitchingPlaysTheStartAndStopSoundsAndTheLoopFollowsTheCreature) {
  Ee([this] {
    vrk::CreateSoundManager();
    {
      vrk::RefPtr<LoggedSound> on(new LoggedSound("on")), off(new LoggedSound("off")), hum(new LoggedSound("hum"));
      SoundLog().clear();
      auto* sound = ee_.New<vrk::EmitterSoundRecord>();
      sound->start = Name("on");
      sound->stop = Name("off");
      sound->loop = Name("hum");
      vrk::EmitterRecord* record = LoopRecord(true);
      record->sound = sound;
      Creature* c = Spawn(Vector3(1, 2, 3));
      ParticleEmitterBehavior* b = Attach(c, "settableeffect", record);
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(SoundLog().empty()) << "a record that starts disabled plays nothing";

      b->SetEnabled(true);
      b->SetEnabled(true);
      EXPECT_EQ(SoundLog(), (std::vector<std::string>{"on start", "hum start"})) << "once per switch";
      c->SetPosition(Vector4(5, 2, 3, 1));
      Step(b, 0.1f);
      ASSERT_NE(hum->last, nullptr);
      EXPECT_EQ(hum->last->GetPosition().x, 5.0f) << "the loop follows the creature";
      SoundLog().clear();
      b->SetEnabled(false);
      ASSERT_GE(SoundLog().size(), 2u);
      EXPECT_EQ(SoundLog()[0], "off start");
      EXPECT_EQ(SoundLog()[1], "hum stop");

      // Going away lets go of the loop without stopping it.
      b->SetEnabled(true);
      SoundLog().clear();
      c->DestroyBehaviors();
      EXPECT_EQ(std::count(SoundLog().begin(), SoundLog().end(), "hum stop"), 0);
    }
    vrk::DestroySoundManager();
  });
}

}  // namespace
