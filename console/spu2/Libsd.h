// The IOP's sound library (LIBSD.IRX): the SPU2's registers by code, effect
// attributes, batches of register writes, and voice transfers between IOP
// memory and sound memory. In namespace iop, beside the IOP kernel's calls.
//
// Register entries: a register code with the core (0 or 1) in bit 0 and, for
// a voice register, the voice (0 ... 23) in bits 1 to 5. Addresses are byte
// addresses in sound memory (0 ... 2 MB - 1). A call given an entry, address
// or size that the SPU2 cannot take reports it on stderr and changes nothing.
#pragma once
#include <cstdint>

namespace iop {

// Voice parameters (sceSdSetParam).
inline constexpr uint16_t kSdVoiceVolL = 0x0000;   // volume: bit 15 clear, bits 14-0 the level (signed)
inline constexpr uint16_t kSdVoiceVolR = 0x0100;
inline constexpr uint16_t kSdVoicePitch = 0x0200;  // 4096 = 48 kHz, at most 0x3FFF
inline constexpr uint16_t kSdVoiceAdsr1 = 0x0300;  // attack mode and rate, decay rate, sustain level
inline constexpr uint16_t kSdVoiceAdsr2 = 0x0400;  // sustain mode, direction and rate, release mode and rate
inline constexpr uint16_t kSdVoiceEnvx = 0x0500;   // the envelope's current level (read only)
// Core parameters (sceSdSetParam).
inline constexpr uint16_t kSdMixRouting = 0x0800;  // MMIX, below
inline constexpr uint16_t kSdMasterVolL = 0x0980;
inline constexpr uint16_t kSdMasterVolR = 0x0A80;
inline constexpr uint16_t kSdEffectVolL = 0x0B80;  // effect return volume, signed
inline constexpr uint16_t kSdEffectVolR = 0x0C80;
// The sound-data input's volume (what a block transfer streams in): a
// plain signed level, 0x7FFF full.
inline constexpr uint16_t kSdInputVolL = 0x0F80;
inline constexpr uint16_t kSdInputVolR = 0x1080;
// Switches (sceSdSetSwitch): one bit per voice of the core.
inline constexpr uint16_t kSdKeyOn = 0x1500;
inline constexpr uint16_t kSdKeyOff = 0x1600;
inline constexpr uint16_t kSdMixDryL = 0x1800;
inline constexpr uint16_t kSdMixEffectL = 0x1900;
inline constexpr uint16_t kSdMixDryR = 0x1A00;
inline constexpr uint16_t kSdMixEffectR = 0x1B00;
// Core addresses (sceSdSetAddr). The effect work area ends there and starts
// as far below as the core's effect mode needs.
inline constexpr uint16_t kSdEffectEnd = 0x1D00;    // EEA: the last byte of the effect work area
// Voice addresses (sceSdSetAddr, sceSdGetAddr).
inline constexpr uint16_t kSdVoiceStart = 0x2040;   // SSA: where key-on starts
inline constexpr uint16_t kSdVoiceLoop = 0x2140;    // LSAX: where a loop end goes on
inline constexpr uint16_t kSdVoiceNext = 0x2240;    // NAX: the voice's current place

// MMIX bits: what goes into the core's dry and effect mixes. The input is
// core 0's output on core 1 (nothing on core 0).
inline constexpr uint16_t kMmixInputEffectR = 1u << 0;
inline constexpr uint16_t kMmixInputEffectL = 1u << 1;
inline constexpr uint16_t kMmixInputDryR = 1u << 2;
inline constexpr uint16_t kMmixInputDryL = 1u << 3;
// The core's sound-data input (block transfers, after its input volume).
inline constexpr uint16_t kMmixDataEffectR = 1u << 4;
inline constexpr uint16_t kMmixDataEffectL = 1u << 5;
inline constexpr uint16_t kMmixDataDryR = 1u << 6;
inline constexpr uint16_t kMmixDataDryL = 1u << 7;
inline constexpr uint16_t kMmixVoicesEffectR = 1u << 8;
inline constexpr uint16_t kMmixVoicesEffectL = 1u << 9;
inline constexpr uint16_t kMmixVoicesDryR = 1u << 10;
inline constexpr uint16_t kMmixVoicesDryL = 1u << 11;

// Core attributes (sceSdSetCoreAttr), with the core in bit 0.
inline constexpr uint16_t kSdCoreEffectEnable = 0x2;

// Entries.
inline constexpr uint16_t SdVoiceEntry(int core, int voice) { return static_cast<uint16_t>(core | (voice << 1)); }

// Batch functions.
inline constexpr uint16_t kSdBatchParam = 1;
inline constexpr uint16_t kSdBatchSwitch = 2;
inline constexpr uint16_t kSdBatchAddr = 3;

// One register write of a batch (8 bytes).
struct sceSdBatch {
  uint16_t func;
  uint16_t entry;
  uint32_t value;
};
static_assert(sizeof(sceSdBatch) == 8);

// Effect modes: 0 off, 1 room, 2 small studio, 3 medium studio, 4 large
// studio, 5 hall, 6 space, 7 echo, 8 delay, 9 pipe. Each needs a work area
// of its own size below the effect end address (all fit in 0xAFE0 bytes).
inline constexpr int kSdEffectModes = 10;
struct sceSdEffectAttr {
  uint16_t core;
  uint16_t mode;
  int16_t depthL;    // effect return volume, left
  int16_t depthR;    // and right
  int32_t delay;     // echo and delay modes: the echo time, 0 ... 127 (of the mode's longest)
  int32_t feedback;  // echo and delay modes: how much of each echo comes back, 0 ... 127
};

// Voice transfer modes.
inline constexpr uint16_t kSdTransWrite = 0;  // IOP memory to sound memory
inline constexpr uint16_t kSdTransRead = 1;   // sound memory to IOP memory
// Status modes.
inline constexpr int16_t kSdTransStatusCheck = 0;
inline constexpr int16_t kSdTransStatusWait = 1;

// Resets the SPU2's registers and voices (flag 0: cold, 1: hot; both the
// same here): every voice off and into both dry mixes, no effect sends,
// volumes 0. Sound memory keeps its contents. Returns 0.
int sceSdInit(int flag);

void sceSdSetParam(uint16_t entry, uint16_t value);
uint16_t sceSdGetParam(uint16_t entry);
void sceSdSetSwitch(uint16_t entry, uint32_t value);
void sceSdSetAddr(uint16_t entry, uint32_t value);
uint32_t sceSdGetAddr(uint16_t entry);
void sceSdSetCoreAttr(uint16_t entry, uint16_t value);
// Sets a core's effect mode (its start address follows from the end address
// and the mode), return volumes and echo settings; -1 when refused.
int sceSdSetEffectAttr(int core, const sceSdEffectAttr* attr);
// Runs `count` records in order; returns how many ran (a bad record is
// reported and skipped). `results` is unused (the functions here return
// nothing) and may be null.
int sceSdProcBatch(const sceSdBatch* batch, uint32_t* results, uint32_t count);

// Moves `size` bytes between IOP memory and sound memory on channel 0 or 1.
// The move is done when the call returns; the result is the size, or a
// negative value when refused (bad channel, mode, pointer or range).
int sceSdVoiceTrans(int16_t channel, uint16_t mode, uint8_t* iopAddr, uint32_t spuAddr, uint32_t size);
// 1 when the channel's last transfer has finished (both modes; a transfer
// finishes within its call), 0 for a channel that does not exist.
uint32_t sceSdVoiceTransStatus(int16_t channel, int16_t mode);

// Block transfers: a core's sound-data input streamed from IOP memory.
// Channel n feeds core n. The data is 16-bit PCM at 48 kHz in 1024-byte
// units, each 256 left samples followed by 256 right samples.
inline constexpr uint16_t kSdBlockWrite = 0;   // start streaming the buffer
inline constexpr uint16_t kSdBlockStop = 2;    // stop the channel's stream
inline constexpr uint16_t kSdBlockLoop = 0x10; // with write: start again at the buffer's start
                                               // (else the stream ends there)
inline constexpr uint32_t kSdBlockUnit = 1024;

// Starts or stops a channel's stream over `size` bytes at iopAddr (whole
// units, at least one); the buffer must stay in place until the stream stops.
// 0, or a negative value when refused (bad channel, mode, pointer or size).
int sceSdBlockTrans(int16_t channel, uint16_t mode, uint8_t* iopAddr, uint32_t size);
// The byte offset in the buffer that the stream reads next, 0 for a channel
// that is not streaming.
uint32_t sceSdBlockTransStatus(int16_t channel, int16_t flag);

}  // namespace iop
