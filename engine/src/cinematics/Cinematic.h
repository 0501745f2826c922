// A loaded cinematic: a name, a duration, its tracks in stored order, the
// assets its commands pinned, and the state that commands and the player
// keep for it while it plays.
//
// Stored form (little-endian, values aligned to their size from the start of
// the stream, strings NUL-terminated and unaligned):
//   u8 looping, u8 skippable, u8 presentation style, f32 duration,
//   u16 track count, then per track a u16 kind (0 director, 1 field of view,
//   2 command, 3 actor) and that kind's body:
//   - director, command: u16 event count; per event f32 time, command list;
//   - field of view: u16 key count; per key f32 value, slope, time;
//   - actor: name; path keys (u16 count; per key three f32 position, three
//     f32 handle, f32 time, command list); roll keys (as field-of-view keys);
//     scale keys (as path keys); events (as above); target name; four f32;
//     creature class; double name; u8 double; u8 start at double; f32 value;
//   - any other kind: no body (the track is skipped).
//   Times ascend within each array.
#pragma once
#include <cstdint>

#include "cinematics/CinematicTrack.h"
#include "foundation/Matrix.h"

namespace vrk {

class Cinematic : public CategoryAllocated<Cinematic> {
 public:
  static constexpr MemCategory kCategory = kMemCinematic;

  explicit Cinematic(const Symbol& name);
  Cinematic(const Cinematic&) = delete;
  Cinematic& operator=(const Cinematic&) = delete;
  ~Cinematic();

  const Symbol& GetName() const { return name_; }
  // Takes ownership; false (the track deleted) when storage failed.
  bool AddTrack(CinematicTrack* track);
  int32_t GetTrackCount() const { return tracks_.GetCount(); }
  CinematicTrack* GetTrack(int32_t i) const { return tracks_.Data()[i]; }
  // The first track of that name, or -1 (also for the empty name).
  int32_t FindTrackIndex(const Symbol& name) const;
  CinematicActorTrack* FindActorTrack(const Symbol& name) const;
  CinematicCommandTrack* GetCommandTrack() const;
  // Releases the pinned assets, then every track's Prepare: the commands pin
  // their assets into the resources.
  void Prepare();
  ResourceRefArray& GetResources() { return resources_; }

  uint8_t looping = 0;
  uint8_t skippable = 1;
  uint8_t presentationStyle = 0;
  uint8_t presentation = 0;  // set by game code: play without the host's presentation
  float currentTime = 0.0f;
  // The lists at currentTime have run in play mode (a forward window or a
  // replay there); a rewind clears it. The next forward window then does
  // not run them again.
  uint8_t presentPlayed = 0;
  float duration = 0.0f;
  float lastStep = 0.0f;
  Matrix origin;
  uint8_t worldFaded = 0;
  // Interactive sections ("cinteractive", "endcinteractive").
  uint8_t interactive = 0;
  uint8_t interactiveEnded = 0;
  Vector3 angularVelocityOffset;
  Vector3 angleOffset;
  Vector3 lowerLimit;
  Vector3 upperLimit;
  uint8_t wrap = 0;
  int32_t interactiveValue = 0;

 private:
  Symbol name_;
  Array<CinematicTrack*> tracks_{kMemCinematic};
  ResourceRefArray resources_{kMemCinematic};
};

// Reads a cinematic's stored form into cinematic (which has no tracks yet);
// a track of a kind other than 0 to 3 is skipped. False on bad data,
// reported on one line; the tracks read before it stay.
bool ReadCinematic(ResourceInput& input, Cinematic& cinematic);

}  // namespace vrk
