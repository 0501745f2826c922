// The music sequencer: time to ticks, the tracks' events in order, running
// status, jumps that wait for the next frame, the end of the music, and the
// song and track pools.
#include <gtest/gtest.h>

#include "MusicFixture.h"

namespace sound_test {
namespace {

using namespace vrk;
using tools::MusicTrackWriter;

// Command 51: var[b] = a.
MusicTrackWriter& SetVar(MusicTrackWriter& t, uint32_t delta, uint8_t var, uint8_t value) {
  return t.Command(delta, 51, {value, var});
}

TEST_F(MusicTest, FrameTimeBecomesTicksAtTheSequencesTempo) {
  MusicTrackWriter t;
  SetVar(t, 95, 1, 1);
  SetVar(t, 1, 2, 1);
  SetVar(t, 0, 3, 1);  // a second event at the same tick plays in the same frame
  SetVar(t, 1, 4, 1).End(10000);
  MusicSlot* slot = Load(WithTrack(OneInstrumentFile(), t));
  MidiSong* song = Play(slot);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->tempo, 500u);
  MusicUpdate(0.1f);
  EXPECT_EQ(song->currentTick, 96u) << "0.2 beats of 480 ticks";
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(Var(2), 1);
  EXPECT_EQ(Var(3), 1);
  EXPECT_EQ(Var(4), 0) << "due at tick 97";
  MusicUpdate(0.01f);
  EXPECT_EQ(Var(4), 1);
}

TEST_F(MusicTest, ATempoBelowOneMillisecondABeatRunsAtOneMillisecond) {
  MusicTrackWriter t;
  SetVar(t, 480 * 50, 1, 7).End(480 * 100);
  tools::MusicFileDef m = WithTrack(OneInstrumentFile(), t);
  m.sequences[0].tempo = 999;
  MidiSong* song = Play(Load(m));
  EXPECT_EQ(song->tempo, 0u);
  MusicUpdate(0.05f);
  EXPECT_EQ(song->wholeBeats, 50u);
  EXPECT_EQ(Var(1), 7);
}

TEST_F(MusicTest, NotesFollowTheChannelStateAndVelocityZeroReleases) {
  MusicTrackWriter t;
  t.NoteOn(0, 0, 60, 100).NoteOn(0, 0, 64, 100);
  t.NoteOn(10, 0, 60, 0);  // note off by velocity 0
  t.Control(10, 0, 101, 0).Control(0, 0, 100, 0).Control(0, 0, 6, 12);  // bend range 12 semitones
  t.PitchBend(0, 0, 8191).Program(0, 1, 5).End(100000);
  MidiSong* song = Play(Load(WithTrack(OneInstrumentFile(), t)));
  MusicUpdate(0.001f);
  ASSERT_EQ(Sounding().size(), 2u);
  MusicUpdate(0.02f);
  int held = 0;
  for (const MusicVoice* v : Sounding()) held += (v->flags & MusicVoice::kKeyHeld) != 0 ? v->key : 0;
  EXPECT_EQ(held, 64) << "only key 64 is still held";
  EXPECT_EQ(song->channels[0].bendRange, 12 * 256);
  EXPECT_EQ(song->channels[0].pitchBend, 8191);
  EXPECT_EQ(song->channels[1].program, 5);
}

TEST_F(MusicTest, RunningStatusCarriesDataBytesAndScriptCommands) {
  MusicTrackWriter t;
  t.NoteOn(0, 0, 60, 100).Raw({0, 64, 100});  // a second note under the running status
  // A script command, then a further command number under its status.
  t.Command(0, 51, {5, 1}).Raw({0, 51, 2, 6, 2});
  t.Raw({0, 0x90, 67, 100});  // a status byte again before the next note
  t.End(100000);
  Play(Load(WithTrack(OneInstrumentFile(), t)));
  MusicUpdate(0.001f);
  EXPECT_EQ(Sounding().size(), 3u);
  EXPECT_EQ(Var(1), 5);
  EXPECT_EQ(Var(2), 6);
}

TEST_F(MusicTest, WhenTheFirstTrackOfSongSlotZeroEndsTheSlotsMusicStops) {
  MusicTrackWriter first;
  first.NoteOn(0, 0, 60, 100).End(480);
  MusicTrackWriter second;
  second.NoteOn(0, 1, 62, 100);
  SetVar(second, 480 * 100, 1, 1).End();
  tools::MusicFileDef m = WithTrack(OneInstrumentFile(), first);
  m.sequences[0].tracks.push_back(second);
  MusicSlot* slot = Load(m);
  StartMusicSlot(slot);
  MidiSong* song = slot->songs[0];
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(slot->playing, 1);
  MusicUpdate(0.1f);
  EXPECT_EQ(Sounding().size(), 2u);
  MusicUpdate(0.5f);
  EXPECT_EQ(slot->playing, 0);
  EXPECT_EQ(song->playing, 0u);
  EXPECT_TRUE(Sounding().empty()) << "the reset stops every voice at once";
}

TEST_F(MusicTest, TracksThatRunPastTheFileEndStopThere) {
  // A delta whose continuation bytes never end, and a command cut short.
  for (const std::vector<uint8_t>& tail : {std::vector<uint8_t>{0x81, 0x82}, std::vector<uint8_t>{0, 0xFF, 51, 9, 1}}) {
    MusicTrackWriter t;
    SetVar(t, 0, 1, 3).Raw(tail);
    // Without instruments the sequence is the last thing in the image.
    MidiSong* song = Play(Load(WithTrack(tools::MusicFileDef{}, t)));
    testing::internal::CaptureStderr();
    MusicUpdate(0.1f);
    MusicUpdate(0.1f);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("past the end"), std::string::npos);
    EXPECT_EQ(song->playing, 0u) << "the track ended, and with it the music";
    EXPECT_EQ(Var(1), 3);
    UnloadMusicSlot(GetMusicSlot(0));
  }
}

TEST_F(MusicTest, ExhaustedSongAndTrackPoolsRefuseTheLoadAndChangeNothing) {
  MusicTrackWriter t;
  t.End(480);
  tools::MusicFileDef m = WithTrack(OneInstrumentFile(), t);
  tools::MusicSequenceDef wide;
  wide.id = 2;
  wide.tracks.assign(32, t);
  m.sequences.push_back(wide);
  MusicSlot* a = Load(m, 0);
  MusicSlot* b = Load(m, 1);
  for (uint32_t s = 0; s < 8; ++s) ASSERT_NE(LoadSequence(a, 1, s), nullptr);
  ASSERT_NE(LoadSequence(b, 1, 0), nullptr);
  ASSERT_NE(LoadSequence(b, 1, 1), nullptr);
  EXPECT_EQ(FreeMusicSongs(), 0u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSequence(b, 1, 2), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("newSong != NULL"), std::string::npos);
  // 70 tracks are free; two 32-track sequences fit, the third does not.
  ASSERT_NE(LoadSequence(a, 2, 0), nullptr);
  ASSERT_NE(LoadSequence(a, 2, 1), nullptr);
  const uint32_t free = FreeMusicTracks();
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSequence(b, 2, 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("trackPtr != NULL"), std::string::npos);
  EXPECT_EQ(FreeMusicTracks(), free);
  EXPECT_EQ(b->songs[0]->trackCount, 1u) << "the song in the slot is untouched";
  EXPECT_EQ(LoadSequence(a, 9, 3), nullptr) << "an id not in the file";
  UnloadMusicSlot(a);
  UnloadMusicSlot(b);
  EXPECT_EQ(FreeMusicSongs(), kMusicSongPoolSize);
  EXPECT_EQ(FreeMusicTracks(), kMusicTrackPoolSize);
}

TEST_F(MusicTest, PauseFreezesTheMusicAndResumeSendsThePitchesAgain) {
  MusicTrackWriter t;
  t.NoteOn(0, 0, 60, 100).End(480 * 100);
  MidiSong* song = Play(Load(WithTrack(OneInstrumentFile(), t)));
  MusicUpdate(0.01f);
  ASSERT_EQ(Sounding().size(), 1u);
  const MusicVoice* v = Sounding()[0];
  PauseMusic();
  const uint64_t tick = song->currentTick;
  MusicUpdate(0.5f);
  EXPECT_EQ(song->currentTick, tick);
  ResumeMusic();
  EXPECT_NE(v->flags & MusicVoice::kPitchUpdate, 0u);
  MusicUpdate(0.01f);
  EXPECT_EQ(v->flags & MusicVoice::kPitchUpdate, 0u);
  EXPECT_GT(song->currentTick, tick);
}

}  // namespace
}  // namespace sound_test
