// Driver samples: records and ids, uploads in pieces tagged with the
// sample's id, and deletion that silences the sample's voices first.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "EffectFixture.h"
#include "vrkSound/ps2/SpuRam.h"

namespace sound_test {
namespace {

using namespace vrk;

std::vector<uint32_t>& Tags() {
  static std::vector<uint32_t> tags;
  return tags;
}

// Records every upload answer (instead of marking samples resident).
void RecordUploads() {
  Tags().clear();
  SndReplyHandlers handlers;
  handlers.sampleUploaded = [](uint32_t tag) { Tags().push_back(tag); };
  SND_SetReplyHandlers(handlers);
}

bool BlockUsed(uint32_t address) {
  for (const SramChunk* c = SND_SramHead(); c != nullptr; c = c->next)
    if (c->start == address) return c->used != 0;
  return false;
}

TEST(SoundSamples, UploadsGoInPiecesOfAtMost32KTaggedWithTheSample) {
  WithDriver([] {
    const Bytes data = Pattern(70001, 3);
    SndSample* first = SND_CreateSample(data.data(), 16, 0);
    SndSample* sample = SND_NewSample(SND_AllocSRAM(70001), 70001, 77);
    EXPECT_EQ(sample->id, first->id + 1) << "ids are consecutive";
    EXPECT_EQ(sample->user, 77u);
    EXPECT_EQ(SND_FindSample(sample->id), sample);
    SpuWrite(sample->address + 69984, Bytes(64, 0xEE));
    Settle();

    RecordUploads();
    SND_UploadSoundData(sample->address, data.data(), 70000);
    Settle();
    EXPECT_EQ(Tags(), (std::vector<uint32_t>{sample->id, sample->id, sample->id})) << "32768 + 32768 + 4464";
    EXPECT_EQ(SpuRead(sample->address, 70000), Bytes(data.begin(), data.begin() + 70000));

    // 70001 bytes go as 70016: the padding is zeros, not what follows the data.
    Tags().clear();
    SND_UploadSoundData(sample->address, data.data(), 70001);
    Settle();
    EXPECT_EQ(Tags().size(), 3u);
    Bytes expected(data.begin() + 69984, data.end());
    expected.resize(32, 0);
    expected.resize(64, 0xEE);
    EXPECT_EQ(SpuRead(sample->address + 69984, 64), expected);

    // An address inside a sample takes that sample's tag; one in no sample
    // sends nothing.
    Tags().clear();
    SND_UploadSoundData(sample->address + 4096, data.data(), 32);
    SND_UploadSoundData(0x1F0000, data.data(), 32);
    SND_UploadSoundData(0, data.data(), 32);
    Settle();
    EXPECT_EQ(Tags(), std::vector<uint32_t>{sample->id});

    SND_SetReplyHandlers({});
    SND_DumpSample(first);
    SND_DumpSample(sample);
  });
}

// A sample is resident once the module has answered its last piece, not its
// first: a voice keyed on before then would play data still on its way.
TEST(SoundSamples, ASampleIsResidentOnlyWhenEveryPieceIsAnswered) {
  WithDriver([] {
    static std::vector<int32_t> s_residentAfter;
    s_residentAfter.clear();
    SndReplyHandlers handlers;
    handlers.sampleUploaded = [](uint32_t tag) {
      SND_SampleUploaded(tag);
      s_residentAfter.push_back(SND_FindSample(tag)->resident);
    };
    SND_SetReplyHandlers(handlers);
    const Bytes data = Pattern(70000, 4);
    SndSample* sample = SND_CreateSample(data.data(), 70000, 0);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->resident, 0);
    Settle();
    EXPECT_EQ(s_residentAfter, (std::vector<int32_t>{0, 0, 1})) << "after each of the three pieces' answers";

    // Uploading again takes residence away until that upload is answered.
    s_residentAfter.clear();
    SND_UploadSoundData(sample->address, data.data(), 40000);
    EXPECT_EQ(sample->resident, 0);
    Settle();
    EXPECT_EQ(s_residentAfter, (std::vector<int32_t>{0, 1}));
    SND_SetReplyHandlers({});
    SND_DumpSample(sample);
  });
}

TEST(SoundSamples, WithSoundMemoryFullNothingIsCreatedOrSent) {
  WithDriver([] {
    Settle();
    ASSERT_NE(SND_AllocSRAM(0x10000), 0u);
    ASSERT_NE(SND_AllocSRAM(0x1B5000), 0u);  // 32 bytes are left
    const uint32_t waiting = GetSoundLink().OutRingWaiting();
    const Bytes data = Pattern(64, 1);
    EXPECT_EQ(SND_CreateSample(data.data(), 64, 0), nullptr);
    EXPECT_TRUE(SND_OutOfSRAM());
    EXPECT_EQ(GetSoundLink().OutRingWaiting(), waiting);
  });
}

TEST(SoundSamples, DumpingASampleSilencesItsVoicesBeforeItsMemoryGoes) {
  WithDriver([] {
    const Bytes data = Pattern(1024, 9);
    SndSample* sample = SND_CreateSample(data.data(), 1024, 0);
    Settle();
    ASSERT_EQ(sample->resident, 1);
    const uint32_t address = sample->address;
    static bool s_usedInCallback;
    static uint32_t s_address;
    s_address = address;
    s_usedInCallback = false;
    const int voice = SND_AllocChannel(-1, 1, [](int) { s_usedInCallback = BlockUsed(s_address); });
    SND_SetVoiceSample(voice, sample);
    SND_SetVoiceFreq(voice, 48000.0f);
    SND_PlayVoice(voice);
    RunFrame();
    ASSERT_EQ(SND_GetVoice(voice).playing, 1);

    SND_DumpSample(sample);
    EXPECT_TRUE(s_usedInCallback) << "the owner hears of it while the memory is still the sample's";
    EXPECT_NE(SND_VoiceMasks().keyOff[voice & 1] & (1u << (voice >> 1)), 0u);
    EXPECT_FALSE(BlockUsed(address));
    EXPECT_EQ(SND_FindSample(sample->id), nullptr);
    EXPECT_EQ(sample->address, SndSample::kDumped);

    testing::internal::CaptureStderr();
    SND_DumpSample(sample);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Sample allready freed!"), std::string::npos) << err;
    EXPECT_EQ(SND_NewSample(0, 64, 0), nullptr);
  });
}

// Uploads the data in pieces of the given sizes, one after the other, into a
// sample of the data's size, and gives what sound memory then holds.
Bytes UploadInPieces(const Bytes& data, const std::vector<uint32_t>& pieces) {
  SndSample* sample = SND_NewSample(SND_AllocSRAM(static_cast<int>(data.size())), static_cast<int>(data.size()), 0);
  EXPECT_NE(sample, nullptr);
  if (sample == nullptr) return {};
  SpuWrite(sample->address, Bytes(data.size(), 0xEE));
  uint32_t at = 0;
  for (size_t i = 0; at < data.size(); ++i) {
    const uint32_t n = std::min<uint32_t>(pieces[i % pieces.size()], static_cast<uint32_t>(data.size()) - at);
    SND_UploadSoundData(sample->address + at, data.data() + at, static_cast<int>(n));
    at += n;
  }
  Settle();
  Bytes held = SpuRead(sample->address, static_cast<uint32_t>(data.size()));
  SND_DumpSample(sample);
  return held;
}

TEST(SoundSamples, ManyUploadsInARowGiveWhatOneUploadOfTheWholeGives) {
  struct Case {
    const char* name;
    uint32_t bytes;
    std::vector<uint32_t> pieces;
  };
  const Case cases[] = {
      {"512 lines one at a time", 512 * 16, {16}},
      {"messages of one header and one padded line", 4096, {48}},
      {"a mix of sizes", 200000, {16, 32768, 64, 4096, 16, 1008, 32, 20000}},
      {"pieces just over the largest", 3 * 32784, {32784}},
      {"many small pieces through a full ring", 40960, {16, 32, 16, 48}},
  };
  WithDriver([&] {
    for (const Case& c : cases) {
      const Bytes data = Pattern(c.bytes, 5);
      const Bytes whole = UploadInPieces(data, {c.bytes});
      ASSERT_EQ(whole, data) << c.name << ": one upload of the whole";
      EXPECT_EQ(UploadInPieces(data, c.pieces), whole) << c.name;
    }
  });
}

// Shutdown returns only once the module has run every upload, in the order
// posted, though its reply pipe fills many times over on the way.
TEST(SoundSamples, ShutdownLetsTheModuleRunEveryUploadInOrder) {
  WithDriver([] {
    RecordUploads();
    const Bytes data = Pattern(512 * 16, 7);
    SndSample* sample = SND_NewSample(SND_AllocSRAM(512 * 16), 512 * 16, 0);
    ASSERT_NE(sample, nullptr);
    const uint32_t address = sample->address;
    SpuWrite(address, Bytes(data.size(), 0xEE));
    for (uint32_t line = 0; line < 512; ++line) SND_UploadSoundData(address + 16 * line, data.data() + 16 * line, 16);
    // Later uploads to the same line replace earlier ones.
    const Bytes last = Pattern(16, 99);
    SND_UploadSoundData(address, Pattern(16, 98).data(), 16);
    SND_UploadSoundData(address, last.data(), 16);
    const uint32_t id = sample->id;
    SND_Shutdown();

    Bytes expected = data;
    std::copy(last.begin(), last.end(), expected.begin());
    EXPECT_EQ(SpuRead(address, static_cast<uint32_t>(data.size())), expected);
    EXPECT_EQ(Tags(), std::vector<uint32_t>(514, id)) << "every upload answered before shutdown returned";
    SND_DumpSample(sample);
  });
}

}  // namespace
}  // namespace sound_test
