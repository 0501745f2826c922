// Music banks and music assets: a bank chunk becomes a loaded music slot with
// its samples in SPU RAM; a music asset's one instance starts and stops the
// slot's music; loading another bank stops the music and unloads the first;
// damaged chunks load nothing and hold nothing.
#include <gtest/gtest.h>

#include "EffectFixture.h"
#include "MusicFixture.h"
#include "foundation/SymbolTable.h"
#include "vrkSound/MusicBank.h"
#include "vrkSound/SoundManager.h"

namespace sound_test {
namespace {

using namespace vrk;

// A bank whose song holds a note for 100 beats.
tools::MusicFileDef SongFile(uint8_t seed) {
  tools::MusicFileDef m = OneInstrumentFile();
  m.samples[0].adpcm = Pattern(2000, seed);
  tools::MusicTrackWriter t;
  t.NoteOn(0, 0, 60, 127).End(480 * 100);
  return WithTrack(m, t);
}

MusicBank* ReadBank(const std::string& name, const std::vector<uint8_t>& body) {
  MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
  return static_cast<MusicBank*>(MusicManager::Get()->Read(input, Symbol(name.c_str())));
}

Music* ReadMusic(const std::string& name, const std::string& bank) {
  tools::SymbolNames names;
  const std::vector<uint8_t> chunk = tools::WriteMusicDefinition(bank, names);
  return static_cast<Music*>(ReadSoundChunk(name, chunk, names));
}

TEST(MusicBanks, ABankPlaysThroughItsAssetAndTheNextBankUnloadsIt) {
  WithSoundSystem([] {
    const tools::MusicFileDef first = SongFile(1);
    RefPtr<MusicBank> a(ReadBank("music/battle", tools::WriteMusicBankBody(first)));
    ASSERT_TRUE(a);
    Settle();
    MusicSlot* slot = GetMusicSlot(a->GetSlot());
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->handles[0], nullptr);
    EXPECT_EQ(SpuRead(slot->handles[0]->address, 2000), tools::MusicSampleData(first));

    RefPtr<Music> music(ReadMusic("battle_theme", "music\\battle"));
    ASSERT_TRUE(music);
    EXPECT_EQ(music->GetBank(), a.Get());
    EXPECT_EQ(ReadMusic("lost_theme", "music/none"), nullptr) << "no bank, no asset";

    SoundInst* one = music->Play(nullptr, false, 1.0f);
    SoundInst* two = music->Play(nullptr, false, 1.0f);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one, two) << "one instance per asset";
    auto* instance = static_cast<MusicInst*>(one);
    EXPECT_EQ(instance->GetUses(), 1);
    EXPECT_EQ(slot->playing, 1);
    MusicUpdate(0.01f);
    EXPECT_EQ(Sounding().size(), 1u);

    RefPtr<MusicBank> b(ReadBank("music/calm", tools::WriteMusicBankBody(SongFile(2))));
    ASSERT_TRUE(b);
    EXPECT_FALSE(a->IsLoaded());
    EXPECT_EQ(FindMusicBank(Symbol("music/battle")), a.Get()) << "kept, without slot or image";
    EXPECT_TRUE(Sounding().empty());
    EXPECT_FALSE(instance->IsPlaying());
    instance->Start();
    EXPECT_FALSE(instance->IsPlaying()) << "the bank it was made for is gone";
    EXPECT_EQ(GetMusicSlot(b->GetSlot())->playing, 0);
    instance->Release();
    music = RefPtr<Music>();
  });
}

TEST(MusicBanks, PausingTheMusicGroupOrAGroupAboveItPausesTheMusic) {
  WithSoundSystem([] {
    SoundType* type = GetSoundManager()->FindType(Symbol("music"));
    ASSERT_NE(type, nullptr);
    type->PauseGroup(true, GetSoundManager()->GetSound(Symbol("sfx")));
    EXPECT_FALSE(IsMusicPaused());
    type->PauseGroup(true, GetSoundManager()->GetSound(Symbol("main")));
    EXPECT_TRUE(IsMusicPaused());
    type->PauseGroup(false, GetSoundManager()->GetSound(Symbol("music")));
    EXPECT_FALSE(IsMusicPaused());
  });
}

TEST(MusicBanks, DamagedChunksLoadNothingAndHoldNoSlot) {
  WithSoundSystem([] {
    const std::vector<uint8_t> good = tools::WriteMusicBankBody(SongFile(3));
    const uint32_t imageSize = static_cast<uint32_t>(tools::WriteMusicImage(SongFile(3)).size());
    struct Case {
      const char* what;
      std::vector<uint8_t> body;
      const char* report;
    };
    std::vector<uint8_t> huge = good;
    huge[3] = 0x7F;
    std::vector<uint8_t> broken = good;
    broken[4 + 24] = 0xFF;  // the sequence count
    const Case cases[] = {
        {"empty", {}, "does not hold"},
        {"image size past the chunk", huge, "does not hold"},
        {"image cut short", std::vector<uint8_t>(good.begin(), good.begin() + 4 + imageSize / 2), "does not hold"},
        {"damaged image", broken, "is damaged"},
    };
    for (const Case& c : cases) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(ReadBank("music/broken", c.body), nullptr) << c.what;
      EXPECT_NE(testing::internal::GetCapturedStderr().find(c.report), std::string::npos) << c.what;
      EXPECT_EQ(FindFreeMusicSlot(), 0) << c.what;
    }
    // Sample data cut short: the bank loads, the missing sample stays silent.
    testing::internal::CaptureStderr();
    RefPtr<MusicBank> cut(ReadBank("music/cut", std::vector<uint8_t>(good.begin(), good.end() - 1500)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cut short"), std::string::npos);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->IsLoaded());
  });
}

}  // namespace
}  // namespace sound_test
