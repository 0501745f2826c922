// The script commands embedded in music tracks: variables and their
// arithmetic, argument substitution, loops, labels and conditional jumps,
// mutes with hold, tempo, and the commands that refuse what lies outside the
// file, the tables or the loop stack.
#include <gtest/gtest.h>

#include "MusicFixture.h"

namespace sound_test {
namespace {

using namespace vrk;
using tools::MusicTrackWriter;

class MusicScriptTest : public MusicTest {
 protected:
  // Loads a file of the one track and runs it for a frame long enough for
  // every event at tick 0.
  MidiSong* Run(const MusicTrackWriter& t, std::vector<uint32_t> labels = {}) {
    tools::MusicFileDef m = WithTrack(OneInstrumentFile(), t);
    m.labels = std::move(labels);
    return RunFile(m);
  }
  MidiSong* RunFile(const tools::MusicFileDef& m) {
    slot_ = Load(m);
    MidiSong* song = Play(slot_);
    MusicUpdate(0.001f);
    return song;
  }
  MusicSlot* slot_ = nullptr;
};

TEST_F(MusicScriptTest, VariableArithmeticWrapsAtAByteAndComparesUnsigned) {
  struct Case {
    uint8_t command;
    uint8_t before;
    uint8_t a;
    uint8_t after;
  };
  const Case cases[] = {
      {51, 9, 200, 200}, {53, 250, 10, 4}, {54, 3, 5, 254}, {55, 0x0F, 0xF0, 0xFF},
      {56, 0xFF, 0x0F, 0xF0}, {80, 20, 13, 4}, {81, 200, 7, 28}, {81, 200, 0, 200},
  };
  for (const Case& c : cases) {
    MusicTrackWriter t;
    t.Command(0, 51, {c.before, 9}).Command(0, c.command, {c.a, 9}).End();
    testing::internal::CaptureStderr();
    Run(t);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Var(9), c.after) << "command " << int(c.command) << " with " << int(c.a);
    EXPECT_EQ(err.find("by 0") != std::string::npos, c.command == 81 && c.a == 0);
    UnloadMusicSlot(slot_);
  }
  MusicTrackWriter copy;
  copy.Command(0, 51, {77, 3}).Command(0, 52, {3, 4}).End();
  Run(copy);
  EXPECT_EQ(Var(4), 77);
}

TEST_F(MusicScriptTest, ArgumentSubstitutionTakesVariablesForTheNextCommandOnly) {
  MusicTrackWriter t;
  t.Command(0, 51, {42, 9});                           // var[9] = 42
  t.Command(0, 65).Command(0, 51, {9, 7});             // var[7] = var[9]
  t.Command(0, 51, {9, 8});                            // as it stands: var[8] = 9
  t.Command(0, 51, {3, 10}).Command(0, 66).Command(0, 65).Command(0, 51, {9, 10});  // var[var[10]] = var[9]
  t.End();
  Run(t);
  EXPECT_EQ(Var(7), 42);
  EXPECT_EQ(Var(8), 9);
  EXPECT_EQ(Var(3), 42) << "65 and 66 leave each other's arguments alone";
}

TEST_F(MusicScriptTest, LoopsPlayTheirBodyCountTimesAndZeroLoopsForever) {
  for (uint8_t count : {1, 2, 5}) {
    MusicTrackWriter t;
    t.Command(0, 46, {count}).Command(0, 53, {1, 20}).Command(1, 47).End();
    Run(t);
    for (int frame = 0; frame < 10; ++frame) MusicUpdate(0.01f);
    EXPECT_EQ(Var(20), count);
    MusicVariables()[20] = 0;
    UnloadMusicSlot(slot_);
  }
  MusicTrackWriter forever;
  forever.Control(0, 0, 20, 0).Command(0, 53, {1, 20}).Control(1, 0, 21, 0).End();
  MidiSong* song = Run(forever);
  for (int frame = 0; frame < 30; ++frame) MusicUpdate(0.01f);
  EXPECT_GT(Var(20), 20);
  EXPECT_NE(song->tracks[0]->flags & MidiTrack::kActive, 0u);
}

TEST_F(MusicScriptTest, TheLoopStackRefusesASeventeenthLevelAndABreakWithoutLoops) {
  MusicTrackWriter t;
  t.Command(0, 48, {0, 0, 0});  // no loop: no jump either
  for (int i = 0; i < 17; ++i) t.Command(0, 46, {2});
  t.Command(0, 51, {1, 5}).End(480 * 100);
  testing::internal::CaptureStderr();
  MidiSong* song = Run(t);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("curLevel < MUSSCRIPT_MaxNestedLoops"), std::string::npos);
  EXPECT_EQ(song->tracks[0]->curLevel, 15);
  EXPECT_EQ(Var(5), 1);
}

TEST_F(MusicScriptTest, JumpsGoThroughTheLabelTableAndWaitForTheNextFrame) {
  MusicTrackWriter t;
  t.Command(0, 51, {1, 1});
  t.Command(0, 57, {1, 1, 0});  // var[1] == 1: to label 0
  t.Command(0, 51, {1, 2}).End();
  const uint32_t label = t.Position();
  t.Command(0, 51, {1, 3});
  t.Command(0, 50, {7});  // beyond the table: refused
  t.Command(0, 51, {1, 4}).End();
  MidiSong* song = Run(t, {label});
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(Var(3), 0) << "the target's events wait for the next frame";
  testing::internal::CaptureStderr();
  MusicUpdate(0.001f);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("label 7"), std::string::npos);
  EXPECT_EQ(Var(2), 0);
  EXPECT_EQ(Var(3), 1);
  EXPECT_EQ(Var(4), 1);
  EXPECT_EQ(song->playing, 0u) << "the track ended, and with it the music";
}

TEST_F(MusicScriptTest, ConditionalJumpsCompareTheVariableUnsigned) {
  struct Case {
    uint8_t command;
    uint8_t value;
    uint8_t operand;
    bool jumps;
  };
  const Case cases[] = {{57, 5, 5, true},   {57, 5, 6, false},   {58, 5, 6, true},  {59, 200, 100, false},
                        {59, 5, 5, false},    {59, 4, 5, true},    {60, 5, 5, false}, // strict at equal values
                        {60, 200, 100, true}, {61, 5, 5, true},   {62, 4, 5, false}, {63, 0x81, 0x01, true},
                        {64, 0x81, 0x01, false}, {64, 0x80, 0x01, true}};
  for (const Case& c : cases) {
    MusicTrackWriter t;
    t.Command(0, 51, {c.value, 1}).Command(0, c.command, {1, c.operand, 0}).Command(0, 51, {1, 2}).End();
    const uint32_t label = t.Position();
    t.Command(0, 51, {1, 3}).End();
    MusicVariables()[2] = MusicVariables()[3] = 0;
    Run(t, {label});
    MusicUpdate(0.001f);
    EXPECT_EQ(Var(3) == 1, c.jumps) << "command " << int(c.command);
    EXPECT_EQ(Var(2) == 1, !c.jumps);
    UnloadMusicSlot(slot_);
  }
}

TEST_F(MusicScriptTest, AHeldMuteKeepsTheLastWishUntilTheUpdate) {
  MusicTrackWriter t;
  t.NoteOn(0, 2, 60, 100);
  t.Command(0, 0, {3});            // channel 3 (index 2)
  t.Command(0, 76, {0x04, 0});     // hold channel 2
  t.Command(0, 18).Command(0, 19);  // mute, then unmute: wishes only
  t.Command(0, 77, {0x04, 0});     // release the hold: the last wish, unmute
  t.Command(0, 41, {10, 11});
  t.End(480 * 100);
  MidiSong* song = Run(t);
  EXPECT_EQ(song->channels[2].flags & MidiChannel::kMuted, 0u);
  ASSERT_EQ(Sounding().size(), 1u);
  EXPECT_NE(Sounding()[0]->flags & MusicVoice::kKeyHeld, 0u) << "the note was not released";
  EXPECT_EQ(Var(10), 0);

  // Without a hold a mute releases the channel's notes and blocks new ones.
  MusicTrackWriter m;
  m.NoteOn(0, 1, 60, 100).Command(0, 20, {0x02, 0x80}).NoteOn(0, 1, 62, 100).Command(0, 41, {10, 11}).End(48000);
  UnloadMusicSlot(slot_);
  Run(m);
  EXPECT_EQ(Var(10), 0x02);
  EXPECT_EQ(Var(11), 0x80);
  EXPECT_TRUE(Sounding().empty()) << "key 60 released (no release time), key 62 never sounded";
}

TEST_F(MusicScriptTest, TempoCommandsAndTheirRefusals) {
  MusicTrackWriter t;
  t.Command(0, 5, {0x07, 0xA1, 0x20}).Command(0, 35, {1, 2, 3});  // 500000 us
  t.Command(0, 7, {50}).Command(0, 35, {4, 5, 6});                 // half the speed: 1000 ms a beat
  t.Command(0, 7, {0});                                            // refused
  t.Command(0, 6, {9});                                            // no sequence 9: refused
  t.End(480 * 100);
  testing::internal::CaptureStderr();
  MidiSong* song = Run(t);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Var(1), 0x20);
  EXPECT_EQ(Var(2), 0xA1);
  EXPECT_EQ(Var(3), 0x07);
  const uint32_t slower = 1000000;  // 500 ms x 100 / 50
  EXPECT_EQ(Var(4), slower & 0xFF);
  EXPECT_EQ(Var(5), (slower >> 8) & 0xFF);
  EXPECT_EQ(Var(6), (slower >> 16) & 0xFF);
  EXPECT_EQ(song->tempo, 1000u);
  EXPECT_NE(err.find("0 percent"), std::string::npos);
  EXPECT_NE(err.find("i < musSong->header->numSequences"), std::string::npos);
}

TEST_F(MusicScriptTest, FadesMoveTheirValueOverTheirBeatsAndAZeroSlotFadeIsAtOnce) {
  MusicTrackWriter t;
  t.Command(0, 22, {2, 0});    // channel 1's volume to 0 over 2 beats (1 s)
  t.Command(0, 24, {0, 64});   // the song's volume fade level to 64/127 at once
  t.Command(0, 25, {1, 127});  // its pan fade level to 1 over 1 beat
  t.Command(0, 23, {0, 0});    // a channel fade of no beats changes nothing
  t.End(480 * 100);
  MidiSong* song = Run(t);
  EXPECT_FLOAT_EQ(song->volumeFade.level, 64.0f / 127.0f);
  EXPECT_EQ(song->channels[0].flags & MidiChannel::kPanFade, 0u);
  MusicUpdate(0.499f);
  EXPECT_EQ(song->channels[0].controllers[7], 63) << "half way";
  EXPECT_NEAR(song->panFade.level, 1.0f, 0.01f);
  EXPECT_EQ(song->panFade.running, 1);
  MusicUpdate(0.6f);
  EXPECT_EQ(song->panFade.running, 0);
  EXPECT_FLOAT_EQ(song->panFade.level, 1.0f);
  EXPECT_EQ(song->channels[0].controllers[7], 0);
  EXPECT_EQ(song->channels[0].flags & MidiChannel::kVolumeFade, 0u);
  EXPECT_EQ(song->channels[0].controllers[10], 64);
}

TEST_F(MusicScriptTest, LoadingIntoTheIssuingSongsSlotReplacesAndResetsIt) {
  MusicTrackWriter t;
  t.NoteOn(0, 0, 60, 100).Command(0, 1, {127}).Command(0, 2, {2}).Command(0, 51, {1, 1}).End();
  MusicTrackWriter other;
  other.Command(0, 51, {1, 2}).End(480);
  tools::MusicFileDef m = WithTrack(OneInstrumentFile(), t);
  m.sequences.push_back(tools::MusicSequenceDef{2, 250000, 96, {other}});
  MidiSong* song = RunFile(m);
  EXPECT_EQ(slot_->songs[0], song);
  EXPECT_EQ(song->sequenceId, 2u);
  EXPECT_EQ(song->tempo, 250u);
  EXPECT_EQ(song->playing, 0u) << "reset: it waits for a start";
  EXPECT_TRUE(Sounding().empty());
  EXPECT_EQ(Var(1), 0) << "the replaced track plays nothing more";
  PlaySong(song);
  MusicUpdate(0.001f);
  EXPECT_EQ(Var(2), 1);
}

}  // namespace
}  // namespace sound_test
