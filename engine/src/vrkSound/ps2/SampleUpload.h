// Driver samples: stretches of sound memory holding ADPCM data that voices
// play. Each has a record in the driver's list, newest first; its data goes
// to sound memory in upload messages of at most 32768 bytes tagged with the
// sample's id. It is resident once the module has answered every piece posted
// for it: a voice keyed on earlier could play data still on its way.
#pragma once
#include <cstdint>

namespace vrk {

struct SndSample {
  static constexpr uint32_t kDumped = 0xFFFFFFFF;  // address and id of a deleted sample

  uint32_t address;  // sound-memory address; 0 none
  int32_t size;      // bytes passed at creation
  uint32_t user;     // the creator's word
  uint32_t id;       // unique; the tag of the sample's upload messages
  int32_t resident;  // 1 once the module has answered every upload piece posted for it
  int32_t pending;   // upload pieces posted and not yet answered
  SndSample* next;
  SndSample* prev;
  SndSample* poolLink;  // the next free record while in the pool
};

inline constexpr uint32_t kSndSampleRecords = 2048;

// Builds the record pool the first time (driver start-up).
void SND_InitSamples();

// The first record of the pool (reported when it was the last one), or null
// when the pool is empty.
SndSample* SND_AllocSampleRecord();
// A record for data already at address, linked first in the list; null for
// address 0 or when no record is left.
SndSample* SND_NewSample(uint32_t address, int bytes, uint32_t user);
// Sound memory for bytes, a record for it and the upload of data; null
// (nothing uploaded) when memory or records ran out.
SndSample* SND_CreateSample(const void* data, int bytes, uint32_t user);
// Copies bytes (rounded up to 16, zero-filled) to address, which must lie
// inside a listed sample; returns once every piece is in the out-ring. The
// sample is not resident until the module has answered them all.
void SND_UploadSoundData(uint32_t address, const void* data, int bytes);
// Stops the voices playing the sample, frees its sound memory and returns
// the record to the pool. A second dump of the same record is reported and
// changes nothing.
void SND_DumpSample(SndSample* sample);
// The first listed record with that id, or null.
SndSample* SND_FindSample(uint32_t id);
// The module's answer to an upload piece tagged `tag`: the sample is
// resident when no piece of it is outstanding any more.
void SND_SampleUploaded(uint32_t tag);
void SND_FreeSample(SndSample* sample);
// Sets the kind of the sample's sound-memory block; nothing for null.
void SND_SetSampleSramKind(SndSample* sample, int kind);
// Driver shutdown: frees every listed sample's sound memory and sets its
// address to 0 (the records stay listed).
void SND_ReleaseSampleMemory();

SndSample* SND_FirstSample();

}  // namespace vrk
