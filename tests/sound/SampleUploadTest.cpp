// Driver samples: records and ids, uploads in pieces tagged with the
// sample's id, and deletion that silences the sample's voices first.
#include <gtest/gtest.h>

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
    EXPECT_EQ(sample->resident, 0);
    SND_SampleUploaded(sample->id);
    EXPECT_EQ(sample->resident, 1);
    SND_DumpSample(first);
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

}  // namespace
}  // namespace sound_test
