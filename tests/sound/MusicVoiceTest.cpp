// Music voices: the pitch of a note from key, root, tunings and bend; the
// peak level and the notes too quiet to sound; the constant-power pan and
// the music gain; the release that ends a voice once it falls below half.
#include <gtest/gtest.h>

#include <cmath>

#include "MusicFixture.h"
#include "vrkSound/MusicTables.h"

namespace sound_test {
namespace {

using namespace vrk;
using tools::MusicTrackWriter;

class MusicVoiceTest : public MusicTest {
 protected:
  // A playing song of one idle track over the file's instruments.
  MidiSong* Song(tools::MusicFileDef m) {
    MusicTrackWriter idle;
    idle.End(480 * 1000);
    return Play(Load(WithTrack(std::move(m), idle)));
  }
  // The one sounding voice's driver record.
  static const SndVoice& OnlyVoice() {
    EXPECT_EQ(Sounding().size(), 1u);
    return SND_GetVoice(Sounding().empty() ? -1 : static_cast<int>(Sounding()[0]->voice));
  }
};

TEST_F(MusicVoiceTest, ThePitchFollowsKeyRootTuningsAndBend) {
  struct Case {
    int key;
    uint32_t rootOverride;
    int32_t sampleFine;
    int32_t layerFine;
    int bend;
    int bendSemitones;
    int32_t steps;  // 1/256 semitone above the sample's rate
  };
  const Case cases[] = {
      {60, 128, 0, 0, 0, 2, 0},      {72, 128, 0, 0, 0, 2, 3072},  {60, 48, 0, 0, 0, 2, 3072},
      {60, 128, 128, 0, 0, 2, 128},  {60, 128, 0, -256, 0, 2, -256}, {60, 128, 0, 0, 8191, 2, 511},
      {60, 128, 0, 0, -8192, 2, -512}, {60, 128, 0, 0, 8191, 12, 3071},
  };
  for (const Case& c : cases) {
    tools::MusicFileDef m = OneInstrumentFile();
    m.samples[0].tuning = (60 << 8) | c.sampleFine;
    m.instruments[0][0].rootKey = c.rootOverride;
    m.instruments[0][0].fineTune = c.layerFine;
    MidiSong* song = Song(m);
    song->channels[0].pitchBend = c.bend;
    song->channels[0].bendRange = c.bendSemitones * 256;
    MusicNoteOn(song, 0, c.key, 127);
    const float hz = OnlyVoice().frequency;
    if (c.steps == 0) {
      EXPECT_EQ(hz, 22050.0f) << "exactly the sample's rate";
    }
    EXPECT_NEAR(hz / 22050.0, std::pow(2.0, c.steps / 3072.0), 1e-5) << "key " << c.key << " bend " << c.bend;
    UnloadMusicSlot(GetMusicSlot(0));
  }
}

TEST_F(MusicVoiceTest, APitchOutsideTheTablesIsReportedAndHeldAtTheirEdge) {
  tools::MusicFileDef m = OneInstrumentFile();
  m.samples[0].tuning = 0;  // root key 0: key 127 is ten octaves up
  MidiSong* song = Song(m);
  testing::internal::CaptureStderr();
  MusicNoteOn(song, 0, 127, 127);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("musbank"), std::string::npos);
  EXPECT_NEAR(OnlyVoice().frequency / 22050.0, std::pow(2.0, (30719 - 15360) / 3072.0), 1e-4);
}

TEST_F(MusicVoiceTest, VelocitySetsThePeakAndTooQuietANoteGivesItsVoiceBack) {
  MidiSong* song = Song(OneInstrumentFile());
  MusicNoteOn(song, 0, 60, 127);
  ASSERT_EQ(Sounding().size(), 1u);
  EXPECT_EQ(Sounding()[0]->peak, 100.0f);
  MusicNoteOn(song, 0, 62, 1);  // about 84 dB down: below the 40 limit
  EXPECT_EQ(Sounding().size(), 1u);
  int allocated = 0;
  for (int n = 0; n < kSndVoices; ++n) allocated += SND_GetVoice(n).allocated;
  EXPECT_EQ(allocated, 1);
}

TEST_F(MusicVoiceTest, EveryMatchingLayerSoundsAndTheRestDoNot) {
  tools::MusicFileDef m = OneInstrumentFile();
  tools::MusicLayerDef low;
  low.keyHigh = 59;
  tools::MusicLayerDef loud;
  loud.velocityLow = 100;
  m.instruments[0].push_back(low);
  m.instruments[0].push_back(loud);
  m.programs[0].zones.push_back(tools::MusicZoneDef{0, 127, 0, 127, 0});  // the instrument again
  tools::MusicProgramDef other;
  other.program = 3;
  other.zones.push_back(tools::MusicZoneDef{});
  m.programs.push_back(other);
  MidiSong* song = Song(m);
  MusicNoteOn(song, 0, 60, 110);
  EXPECT_EQ(Sounding().size(), 4u) << "two zones, each with the full-range and the loud layer";
  MusicNoteOff(song, 0, 60);
  for (const MusicVoice* v : Sounding()) EXPECT_EQ(v->flags & MusicVoice::kKeyHeld, 0u);
}

TEST_F(MusicVoiceTest, PanIsConstantPowerAndTheMusicGainScalesOnlyMusicChannels) {
  MidiSong* song = Song(OneInstrumentFile());
  MusicNoteOn(song, 0, 60, 127);
  const MusicVoice& v = *Sounding()[0];
  // Controller 10 at 64 is 64/127 of the way right: o = 65.
  EXPECT_FLOAT_EQ(v.left, 32768.0f * MusicSine(63));
  EXPECT_FLOAT_EQ(v.right, 32768.0f * MusicSine(65));
  EXPECT_GT(v.right, v.left);
  SetMusicVolume(0.5f);
  MusicUpdate(0.001f);
  EXPECT_FLOAT_EQ(v.right, 16384.0f * MusicSine(65));
  song->channels[0].volumeType = 1;  // linked to the effects: gain 1
  MarkChannelLevel(song->channels[0]);
  MusicUpdate(0.001f);
  EXPECT_FLOAT_EQ(v.right, 32768.0f * MusicSine(65));
  const SndVoice& driver = SND_GetVoice(static_cast<int>(v.voice));
  EXPECT_FLOAT_EQ(driver.gainRight, static_cast<float>(static_cast<int>(v.right)) / 32768.0f);

  // A level under 2 dB above silence sends 1 on both sides, not 0.
  song->channels[1].controllers[7] = 0;
  MusicNoteOn(song, 1, 60, 20);
  const MusicVoice* quiet = nullptr;
  for (const MusicVoice* s : Sounding())
    if (s->channel == &song->channels[1]) quiet = s;
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(quiet->left, 1.0f);
  EXPECT_EQ(quiet->right, 1.0f);
}

TEST_F(MusicVoiceTest, AReleaseEndsTheVoiceWhenItsLevelFallsBelowHalf) {
  tools::MusicFileDef m = OneInstrumentFile();
  m.instruments[0][0].release = 2.0f;  // 2 s from level 100
  MidiSong* song = Song(m);
  MusicNoteOn(song, 0, 60, 127);
  MusicNoteOff(song, 0, 60);
  ASSERT_EQ(Sounding().size(), 1u);
  EXPECT_EQ(Sounding()[0]->releaseDuration, 2.0f);
  for (int frame = 0; frame < 9; ++frame) MusicUpdate(0.1f);
  ASSERT_EQ(Sounding().size(), 1u);
  EXPECT_NEAR(Sounding()[0]->level, 55.0f, 0.01f);
  EXPECT_LT(Sounding()[0]->releaseGain, 0.5f);
  MusicUpdate(0.1f);
  MusicUpdate(0.1f);
  EXPECT_TRUE(Sounding().empty()) << "stopped at half the level, after 1 s";
}

}  // namespace
}  // namespace sound_test
