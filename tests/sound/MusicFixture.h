// What the music tests share: music files built with the music compiler's
// writer, loaded into music slots with the music system started. Tests that
// do not need SPU RAM give the slot's samples stand-in driver records, so
// notes reach the driver's voice layer (which records frequency and volume
// without a running module).
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tools/MusicWriter.h"
#include "vrkSound/MusicFile.h"
#include "vrkSound/MusicScript.h"
#include "vrkSound/MusicSequencer.h"
#include "vrkSound/MusicVoice.h"
#include "vrkSound/ps2/SampleUpload.h"
#include "vrkSound/ps2/Voices.h"

namespace sound_test {

// One sample (22050 Hz, root key 60), one instrument of one full-range
// layer, program 0 of bank 0 playing it over every key and velocity.
inline tools::MusicFileDef OneInstrumentFile() {
  tools::MusicFileDef m;
  tools::MusicSampleDef s;
  s.name = "tone";
  s.rate = 22050;
  s.adpcm.assign(64, 0);
  m.samples.push_back(s);
  m.instruments.push_back({tools::MusicLayerDef{}});
  tools::MusicProgramDef p;
  p.zones.push_back(tools::MusicZoneDef{});
  m.programs.push_back(p);
  return m;
}

// A sequence of one track (id 1, 480 ticks a beat, 500 ms a beat).
inline tools::MusicFileDef WithTrack(tools::MusicFileDef m, const tools::MusicTrackWriter& track, uint32_t id = 1) {
  tools::MusicSequenceDef s;
  s.id = id;
  s.tracks.push_back(track);
  m.sequences.push_back(s);
  return m;
}

// The active music voices.
inline std::vector<const vrk::MusicVoice*> Sounding() {
  std::vector<const vrk::MusicVoice*> voices;
  for (int n = 0; n < vrk::kMusicVoices; ++n)
    if ((vrk::GetMusicVoice(n).flags & vrk::MusicVoice::kActive) != 0) voices.push_back(&vrk::GetMusicVoice(n));
  return voices;
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vrk::SND_InitVoices();
    vrk::MusicInit();
    vrk::SetMusicVolume(1.0f);
  }
  void TearDown() override {
    for (int i = 0; i < vrk::kMusicSlots; ++i) vrk::UnloadMusicSlot(vrk::GetMusicSlot(i));
    vrk::MusicShutdown();
    vrk::SND_InitVoices();
  }

  // Loads the file into slot `index`; unless the test uploads them, its
  // samples get driver records at made-up addresses, marked resident.
  vrk::MusicSlot* Load(const tools::MusicFileDef& m, int index = 0, bool standIns = true) {
    images_.push_back(tools::WriteMusicImage(m));
    vrk::MusicSlot* slot = vrk::LoadMusicSlot(index, images_.back().data(),
                                              static_cast<uint32_t>(images_.back().size()), "test");
    for (uint32_t i = 0; standIns && slot != nullptr && i < slot->sampleCount; ++i) {
      slot->handles[i] = vrk::SND_NewSample(0x10000 + 0x1000 * i, 64, 0);
      slot->handles[i]->resident = 1;
    }
    return slot;
  }

  // Loads sequence 1 into song slot 0 and plays it.
  vrk::MidiSong* Play(vrk::MusicSlot* slot, uint32_t id = 1) {
    vrk::MidiSong* song = vrk::LoadSequence(slot, id, 0);
    vrk::ResetSong(song);
    vrk::PlaySong(song);
    return song;
  }

  static uint8_t Var(int n) { return vrk::MusicVariables()[n]; }

 private:
  std::deque<std::vector<uint8_t>> images_;
};

}  // namespace sound_test
