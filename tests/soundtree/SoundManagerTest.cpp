// The sound manager: options, sound definitions and the resource read, the
// reverb ramp, the bounded instance pass, group pauses and stopping all.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "SoundTreeFixture.h"
#include "foundation/CommandLine.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "tools/KeywordWriter.h"

namespace soundtree {
namespace {

using vrk::SoundGroup;
using vrk::Symbol;

// A sound whose load answers as told; it counts the live ones.
class LoadingSound : public vrk::Sound {
 public:
  LoadingSound(const Symbol& name, bool loads) : Sound(name), loads_(loads) { ++s_live; }
  ~LoadingSound() override { --s_live; }
  bool Load(const vrk::KeywordSet& definition) override { return loads_ && Sound::Load(definition); }
  static int s_live;

 protected:
  vrk::SoundInst* NewInstance() override { return nullptr; }

 private:
  bool loads_;
};
int LoadingSound::s_live = 0;

// A type that records the manager's calls.
class ProbeType : public vrk::SoundType {
 public:
  ProbeType() : SoundType(Symbol("probe")) {}
  vrk::Sound* CreateSound(const Symbol& name) override { return new LoadingSound(name, loads); }
  void Update(float dt) override { updates.push_back(dt); }
  void PauseGroup(bool paused, SoundGroup* group) override { pauses.push_back({paused, group}); }
  void StopAll() override { ++stops; }

  bool loads = true;
  std::vector<float> updates;
  std::vector<std::pair<bool, SoundGroup*>> pauses;
  int stops = 0;
};

class SoundManagerTest : public SoundTreeTest {
 protected:
  ProbeType* RegisterProbeType() {
    auto* type = new ProbeType();
    Manager().RegisterType(type);
    return type;
  }
};

TEST_F(SoundManagerTest, TheStreamLimitComesFromTheOptionLoweredByTheCap) {
  OnEe([&] {
    vrk::CommandLine* options = vrk::CommandLine::Create();
    struct Case {
      int32_t option;  // -99: not set
      int32_t cap;
      uint32_t streams;
    };
    const Case cases[] = {{6, -1, 4}, {-99, 1, 1}, {0, -1, 0}, {3, 2, 2}, {2, 3, 2}, {-99, 0, 0}, {-5, -1, 4}};
    for (const Case& c : cases) {
      if (c.option != -99) options->SetInt(Symbol("MaxAudioStreams"), c.option);
      vrk::DestroySoundManager();
      vrk::CreateSoundManager(c.cap);
      EXPECT_EQ(Manager().GetMaxAudioStreams(), c.streams) << c.option << " " << c.cap;
    }
    options->SetInt(Symbol("DisableStrStreams"), 1);
    vrk::DestroySoundManager();
    vrk::CreateSoundManager();
    EXPECT_TRUE(Manager().AreStrStreamsDisabled());
    EXPECT_FALSE(Manager().AreSoundEffectsDisabled());
    vrk::CommandLine::Destroy();
  });
}

TEST_F(SoundManagerTest, DefinitionsMakeSoundsOfTheirTypeOrNothing) {
  OnEe([&] {
    EXPECT_EQ(GetStreamManager()->FindType("sound"), &Manager()) << "chunks of \"sound\" reach the manager";
    ProbeType* probe = RegisterProbeType();
    auto definition = [](const char* type, const char* group) {
      vrk::KeywordSet set = vrk::KeywordSet::Create();
      if (type) set.SetSymbol(Symbol("type"), Symbol(type));
      if (group) set.SetSymbol(Symbol("group"), Symbol(group));
      return set;
    };
    vrk::Sound* dummy = Manager().CreateSound(Symbol("hum"), definition("Dummy", "vo/lines"));
    ASSERT_NE(dummy, nullptr);
    vrk::RefPtr<vrk::Sound> hold(dummy);
    EXPECT_EQ(dummy->GetGroup(), Symbol("vo/lines"));
    EXPECT_EQ(Manager().FindSound(Symbol("hum")), dummy);

    vrk::Sound* plain = Manager().CreateSound(Symbol("plain"), definition("probe", nullptr));
    ASSERT_NE(plain, nullptr);
    vrk::RefPtr<vrk::Sound> holdPlain(plain);
    EXPECT_EQ(plain->GetGroup(), Symbol("sfx"));

    EXPECT_EQ(Manager().CreateSound(Symbol("x"), definition("nosuchtype", nullptr)), nullptr);
    EXPECT_EQ(Manager().CreateSound(Symbol("x"), definition(nullptr, "sfx")), nullptr);
    EXPECT_EQ(Manager().CreateSound(Symbol(), definition("probe", nullptr)), nullptr);
    probe->loads = false;
    const int live = LoadingSound::s_live;
    EXPECT_EQ(Manager().CreateSound(Symbol("broken"), definition("probe", nullptr)), nullptr);
    EXPECT_EQ(LoadingSound::s_live, live) << "a sound that fails to load is deleted";
    EXPECT_EQ(Manager().FindSound(Symbol("broken")), nullptr);
  });
}

TEST_F(SoundManagerTest, TheResourceReadMakesASoundOnceAndRefusesBadChunks) {
  OnEe([&] {
    tools::SymbolNames names;
    const std::vector<uint8_t> chunk = tools::WriteKeywordChunk(
        tools::KeywordList().Symbols("type", {"dummy"}).Symbols("group", {"menu/clicks"}), names);
    vrk::SymbolTable table;
    for (const std::string& n : names.Names()) table.Add(Symbol(n.c_str()));
    auto read = [&](const std::vector<uint8_t>& bytes, const char* name, uint32_t* left) {
      vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
      input.SetSymbolTable(&table);
      vrk::RefObject* result = Manager().Read(input, Symbol(name));
      if (left) *left = static_cast<uint32_t>(input.GetLimitRemaining());
      input.SetSymbolTable(nullptr);
      return result;
    };
    vrk::RefObject* first = read(chunk, "click", nullptr);
    ASSERT_NE(first, nullptr);
    vrk::RefPtr<vrk::RefObject> hold(first);
    EXPECT_EQ(vrk::Sound::FromDefinition(first)->GetGroup(), Symbol("menu/clicks"));
    uint32_t left = 0;
    EXPECT_EQ(read(chunk, "click", &left), first) << "the sound of that name is there already";
    EXPECT_EQ(left, chunk.size()) << "nothing was read";

    std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + chunk.size() / 2);
    std::vector<uint8_t> garbage(40, 0xA5);
    EXPECT_EQ(read(cut, "cut", nullptr), nullptr);
    EXPECT_EQ(read(garbage, "garbage", nullptr), nullptr);
    EXPECT_EQ(read({}, "empty", nullptr), nullptr);
    EXPECT_EQ(Manager().FindSound(Symbol("cut")), nullptr);
  });
}

TEST_F(SoundManagerTest, TheReverbVolumeRampsToItsTargetInThreeQuartersOfASecond) {
  OnEe([&] {
    Manager().SetReverbVolume(0.5f);
    Manager().Advance(0.375f);
    EXPECT_EQ(Manager().GetReverbVolume(), 0.25f);
    EXPECT_EQ(Manager().GetReverbDepth(), 8191);
    Manager().Advance(0.375f);
    EXPECT_EQ(Manager().GetReverbVolume(), 0.5f);
    EXPECT_EQ(Manager().GetReverbDepth(), 16383);
    Manager().Advance(0.5f);
    EXPECT_EQ(Manager().GetReverbVolume(), 0.5f);

    // A new target starts from where the volume stands.
    Manager().SetReverbVolume(NAN);
    EXPECT_EQ(Manager().GetReverbTarget(), 0.0f);
    Manager().Advance(0.375f);
    EXPECT_EQ(Manager().GetReverbVolume(), 0.25f);
    Manager().SetReverbVolume(7.0f);
    EXPECT_EQ(Manager().GetReverbTarget(), 1.0f);
  });
}

TEST_F(SoundManagerTest, EachFrameVisitsABoundedShareOfTheInstancesInTurn) {
  OnEe([&] {
    struct Case {
      int instances;
      size_t visited;
    };
    for (const Case& c : {Case{200, 20}, Case{100, 15}, Case{10, 10}}) {
      std::vector<ProbeInst*> all;
      for (int i = 0; i < c.instances; ++i) {
        all.push_back(Started(Group("sfx")));
        all.back()->SetUpdating(true);
      }
      std::set<ProbeInst*> seen;
      auto visitedNow = [&] {
        size_t n = 0;
        for (ProbeInst* p : all) {
          n += p->updates.size();
          if (!p->updates.empty()) seen.insert(p);
        }
        return n;
      };
      Manager().Advance(0.1f);
      EXPECT_EQ(visitedNow(), c.visited) << c.instances;
      Manager().Advance(0.1f);
      visitedNow();
      EXPECT_EQ(seen.size(), std::min<size_t>(2 * c.visited, c.instances)) << "the next frame goes on";
      for (ProbeInst* p : all) p->Release();
    }

    // An instance visited every tenth frame catches up in one call.
    std::vector<ProbeInst*> all;
    for (int i = 0; i < 150; ++i) {
      all.push_back(Started(Group("sfx")));
      all.back()->SetUpdating(true);
    }
    for (int frame = 0; frame < 20; ++frame) Manager().Advance(0.125f);
    for (ProbeInst* p : all) {
      ASSERT_EQ(p->updates.size(), 2u);
      EXPECT_FLOAT_EQ(p->updates[1], 1.25f);
      p->Release();
    }
  });
}

TEST_F(SoundManagerTest, InstancesThatEndOrDestroyThemselvesAreHandledSafely) {
  OnEe([&] {
    // A handed-over instance that stops playing is released on its visit.
    ProbeInst* ending = Playing(Group("sfx"));
    ending->StopNow();
    Manager().Advance(0.1f);
    EXPECT_EQ(ProbeInst::s_live, 0);

    // One deletes itself in its update, one deletes its successor: the pass
    // goes on with the rest.
    std::vector<ProbeInst*> all;
    for (int i = 0; i < 5; ++i) {
      all.push_back(Playing(Group("sfx")));
      all.back()->SetUpdating(true);
    }
    // The list runs newest first: all[4], all[3], ...
    all[4]->onUpdate = [](ProbeInst* self) { delete self; };
    all[3]->onUpdate = [&](ProbeInst*) { delete all[2]; };
    Manager().Advance(0.1f);
    EXPECT_EQ(ProbeInst::s_live, 3);
    EXPECT_EQ(vrk::SoundInst::GetActiveCount(), 3u);
    EXPECT_EQ(all[1]->updates.size(), 1u);
    EXPECT_EQ(all[0]->updates.size(), 1u);
    all[3]->onUpdate = nullptr;
    Manager().StopAll(false);
    EXPECT_EQ(ProbeInst::s_live, 0);
  });
}

TEST_F(SoundManagerTest, PausingAGroupReachesTheTypesAndTheActiveInstancesBelowIt) {
  OnEe([&] {
    ProbeType* probe = RegisterProbeType();
    ProbeInst* below = Playing(Group("sfx/guns"));
    ProbeInst* elsewhere = Playing(Group("vo"));
    ProbeInst* kept = Started(Group("sfx/guns"));
    below->SetUpdating(true);

    Group("sfx")->SetPaused(true);
    EXPECT_TRUE(Group("sfx")->IsPaused());
    EXPECT_TRUE(below->IsPaused());
    EXPECT_FALSE(elsewhere->IsPaused());
    EXPECT_FALSE(kept->IsPaused()) << "outside the active list";
    ASSERT_EQ(probe->pauses.size(), 1u);
    EXPECT_EQ(probe->pauses[0], std::make_pair(true, Group("sfx")));

    // Paused time is not handed to the next update.
    Manager().Advance(1.0f);
    EXPECT_TRUE(below->updates.empty());
    Manager().PauseGroup(Symbol("sfx"), false);
    EXPECT_FALSE(below->IsPaused());
    EXPECT_FALSE(Group("sfx")->IsPaused());
    Manager().Advance(0.25f);
    ASSERT_EQ(below->updates.size(), 1u);
    EXPECT_FLOAT_EQ(below->updates[0], 0.25f);
    kept->Release();
  });
}

TEST_F(SoundManagerTest, StopAllReleasesWhatPlaysStopsEveryTypeAndStepsOnce) {
  OnEe([&] {
    ProbeType* probe = RegisterProbeType();
    Manager().StopAll(true);
    EXPECT_EQ(probe->stops, 1);
    EXPECT_EQ(probe->updates.size(), 1u);

    Playing(Group("sfx"));
    Playing(Group("menu"));
    ProbeInst* updating = Started(Group("sfx"));
    updating->SetUpdating(true);
    Manager().StopAll(false);
    EXPECT_EQ(ProbeInst::s_live, 1) << "only the playing ones";
    EXPECT_EQ(updating->updates.size(), 1u);
    updating->Release();
  });
}

}  // namespace
}  // namespace soundtree
