// Music files in music slots: the image checks, the slots, the sample upload
// into SPU RAM in pieces of any length, running out of SPU RAM, and
// unloading a slot whose music plays.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "DriverFixture.h"
#include "MusicFixture.h"
#include "tools/SampleWriter.h"
#include "vrkSound/ps2/SpuRam.h"

namespace sound_test {
namespace {

using namespace vrk;

using Image = std::vector<uint8_t>;

void Poke(Image& image, size_t at, uint32_t value) { std::memcpy(&image[at], &value, 4); }
uint32_t Peek(const Image& image, size_t at) {
  uint32_t v;
  std::memcpy(&v, &image[at], 4);
  return v;
}

TEST_F(MusicTest, DamagedImagesAreRefusedWholeAndTakeNoSlot) {
  tools::MusicTrackWriter t;
  t.End();
  const tools::MusicFileDef m = WithTrack(OneInstrumentFile(), t);
  const Image good = tools::WriteMusicImage(m);
  const uint32_t sequence = Peek(good, 64);
  const uint32_t instrument = Peek(good, 68);
  const uint32_t program = Peek(good, 72);
  struct Case {
    const char* what;
    std::function<void(Image&)> damage;
  };
  const Case cases[] = {
      {"cut header", [](Image& i) { i.resize(40); }},
      {"tables past the end", [](Image& i) { Poke(i, 24, 0x10000000); }},
      {"too many samples", [](Image& i) { Poke(i, 48, 3000); }},
      {"labels outside", [](Image& i) { Poke(i, 44, static_cast<uint32_t>(i.size()) + 4); }},
      {"sequence outside", [](Image& i) { Poke(i, 64, static_cast<uint32_t>(i.size()) - 8); }},
      {"33 tracks", [&](Image& i) { i[sequence + 12] = 33; }},
      {"track outside", [&](Image& i) { Poke(i, sequence + 16, 0xFFFFFF00u); }},
      {"layers past the end", [&](Image& i) { Poke(i, instrument + 20, 0x40000000); }},
      {"zones past the end", [&](Image& i) { Poke(i, program + 28, 1000); }},
      {"instrument outside", [](Image& i) { Poke(i, 68, 0xFFFFFFF0u); }},
  };
  for (const Case& c : cases) {
    Image image = good;
    c.damage(image);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadMusicSlot(0, image.data(), static_cast<uint32_t>(image.size()), "broken"), nullptr) << c.what;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("broken is damaged"), std::string::npos) << c.what;
    EXPECT_EQ(GetMusicSlot(0)->taken, 0) << c.what;
  }
  EXPECT_EQ(LoadMusicSlot(0, nullptr, 0, nullptr), nullptr);
}

TEST_F(MusicTest, AnOldVersionIsReportedAndUsedAndANinthFileFindsNoSlot) {
  tools::MusicTrackWriter t;
  t.NoteOn(0, 0, 60, 100).End(480 * 10);
  tools::MusicFileDef m = WithTrack(OneInstrumentFile(), t);
  m.version = 275;
  testing::internal::CaptureStderr();
  MusicSlot* slot = Load(m, 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("has an incorrect version"), std::string::npos);
  ASSERT_NE(slot, nullptr);
  StartMusicSlot(slot);
  MusicUpdate(0.01f);
  EXPECT_EQ(Sounding().size(), 1u) << "the old file plays";
  m.version = 276;
  for (int i = 1; i < kMusicSlots; ++i) ASSERT_NE(Load(m, FindFreeMusicSlot()), nullptr);
  EXPECT_EQ(FindFreeMusicSlot(), -1);
  for (int index : {-1, 3}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(m, index), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MUSIC: Slot allready taken!\n");
  }
}

// Two samples whose sizes are not whole 64-byte blocks.
tools::MusicFileDef TwoSampleFile(uint32_t first, uint32_t second) {
  tools::MusicFileDef m = OneInstrumentFile();
  m.samples[0].adpcm = Pattern(first, 1);
  tools::MusicSampleDef s;
  s.name = "second";
  s.adpcm = Pattern(second, 2);
  m.samples.push_back(s);
  return m;
}

TEST_F(MusicTest, SampleDataInPiecesOfAnyLengthGivesTheSameSoundMemory) {
  WithDriver([&] {
    const tools::MusicFileDef m = TwoSampleFile(1000, 4112);
    const Bytes data = tools::MusicSampleData(m);
    Bytes whole;
    // First fit: the samples land where a probe block does; around them the
    // memory is marked, so a write past a sample's data would show.
    const uint32_t start = SND_AllocSRAM(64);
    SND_FreeSRAM(start);
    const uint32_t spanBytes = 1024 + 4160 + 64;
    for (uint32_t piece : {static_cast<uint32_t>(data.size()), 1u, 7u}) {
      SpuWrite(start, Bytes(spanBytes, 0xEE));
      MusicSlot* slot = Load(m, 0, false);
      ASSERT_NE(slot, nullptr);
      for (size_t at = 0; at < data.size(); at += piece) {
        const uint32_t n = std::min<uint32_t>(piece, static_cast<uint32_t>(data.size() - at));
        EXPECT_EQ(UploadMusicSamples(slot, data.data() + at, n), n);
      }
      Settle();
      ASSERT_NE(slot->handles[0], nullptr);
      ASSERT_NE(slot->handles[1], nullptr);
      EXPECT_EQ(slot->handles[0]->address, start);
      EXPECT_EQ(SpuRead(slot->handles[0]->address, 1000), Bytes(data.begin(), data.begin() + 1000));
      EXPECT_EQ(SpuRead(slot->handles[1]->address, 4112), Bytes(data.begin() + 1000, data.end()));
      const Bytes span = SpuRead(start, spanBytes);
      if (piece == data.size()) whole = span;
      else EXPECT_EQ(span, whole) << "pieces of " << piece << " bytes";
      UnloadMusicSlot(slot);
    }
  });
}

TEST_F(MusicTest, WithRoomForOnlyTheFirstSampleTheSecondIsConsumedSilently) {
  WithDriver([&] {
    Settle();
    std::vector<uint32_t> taken;
    for (int bytes : {0x10000, 64})
      for (uint32_t a = SND_AllocSRAM(bytes); a != 0; a = SND_AllocSRAM(bytes)) taken.push_back(a);
    SND_FreeSRAM(taken.back());
    taken.pop_back();
    const tools::MusicFileDef m = TwoSampleFile(64, 0x10000);
    const Bytes data = tools::MusicSampleData(m);
    MusicSlot* slot = Load(m, 0, false);
    EXPECT_EQ(UploadMusicSamples(slot, data.data(), static_cast<uint32_t>(data.size())), data.size());
    Settle();
    ASSERT_NE(slot->handles[0], nullptr);
    EXPECT_EQ(slot->handles[1], nullptr);
    EXPECT_EQ(SpuRead(slot->handles[0]->address, 64), Bytes(data.begin(), data.begin() + 64));
    EXPECT_EQ(slot->currentSample, 2u) << "every byte was consumed";
    UnloadMusicSlot(slot);
    for (uint32_t a : taken) SND_FreeSRAM(a);
  });
}

TEST_F(MusicTest, UnloadingAPlayingSlotStopsItsNotesAtOnceAndFreesItsSamples) {
  WithDriver([&] {
    tools::MusicFileDef m = OneInstrumentFile();
    m.samples[0].adpcm = tools::SineAdpcm(440.0, 22050, 0.5, 0.5, true);
    m.instruments[0][0].release = 5.0f;
    tools::MusicTrackWriter t;
    t.NoteOn(0, 0, 60, 127).End(480 * 100);
    m = WithTrack(m, t);
    MusicSlot* slot = Load(m, 0, false);
    const Bytes data = tools::MusicSampleData(m);
    UploadMusicSamples(slot, data.data(), static_cast<uint32_t>(data.size()));
    Settle();
    const uint32_t address = slot->handles[0]->address;
    StartMusicSlot(slot);
    MusicUpdate(0.01f);
    RunFrame();
    ASSERT_EQ(Sounding().size(), 1u);
    const int voice = static_cast<int>(Sounding()[0]->voice);
    EXPECT_EQ(SND_GetVoice(voice).playing, 1);
    UnloadMusicSlot(slot);
    EXPECT_TRUE(Sounding().empty());
    EXPECT_EQ(SND_GetVoice(voice).playing, 0) << "no release phase";
    EXPECT_EQ(SND_GetVoice(voice).allocated, 0);
    bool blockFree = false;
    for (const SramChunk* c = SND_SramHead(); c != nullptr; c = c->next)
      if (c->start == address) blockFree = c->used == 0;
    EXPECT_TRUE(blockFree);
    EXPECT_EQ(slot->handles[0], nullptr);
  });
}

}  // namespace
}  // namespace sound_test
