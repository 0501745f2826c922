// The IOP's sound library over the SPU2. Each call first brings the output
// up to the present, so that what it changes is heard from its own time on.
#include "console/spu2/Libsd.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/spu2/internal/State.h"

namespace iop {
namespace {

using console::spu2::Core;
using console::spu2::kCores;
using console::spu2::kFrameBytes;
using console::spu2::kRamBytes;
using console::spu2::kVoices;
using console::spu2::S;
using console::spu2::Spu2State;
using console::spu2::Voice;

void Report(const char* fmt, ...) {
  char text[200];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "console: sound library: %s\n", text);
}

// The library's lock, with the output brought up to the present.
struct Locked {
  std::lock_guard<std::mutex> lock{S().mu};
  Spu2State& s = S();
  Locked() { console::spu2::FollowClockLocked(s); }
};

int CoreOf(uint16_t entry) { return entry & 1; }

// The voice an entry names, or null (reported) when it names none.
Voice* VoiceOf(Spu2State& s, const char* call, uint16_t entry) {
  const int voice = (entry >> 1) & 31;
  if (voice >= kVoices) {
    Report("%s: entry 0x%04x names voice %d; a core has %d", call, entry, voice, kVoices);
    return nullptr;
  }
  return &s.cores[CoreOf(entry)].voices[voice];
}

bool IsVoiceEntry(uint16_t entry, uint16_t code) { return (entry & ~0x3Fu) == code; }
bool IsCoreEntry(uint16_t entry, uint16_t code) { return (entry & ~1u) == code; }

bool SetParamLocked(Spu2State& s, uint16_t entry, uint16_t value) {
  Core& c = s.cores[CoreOf(entry)];
  const bool volume = entry < 0x0200 || IsCoreEntry(entry, kSdMasterVolL) || IsCoreEntry(entry, kSdMasterVolR);
  if (volume && (value & 0x8000)) {
    Report("sceSdSetParam: entry 0x%04x: volume 0x%04x asks for a sweep, which the SPU2 here does not do", entry, value);
    return false;
  }
  if (entry < 0x0500) {
    Voice* v = VoiceOf(s, "sceSdSetParam", entry);
    if (!v) return false;
    switch (entry & ~0x3Fu) {
      case kSdVoiceVolL: v->volL = value; return true;
      case kSdVoiceVolR: v->volR = value; return true;
      case kSdVoicePitch: v->pitch = value; return true;
      case kSdVoiceAdsr1: v->adsr1 = value; return true;
      case kSdVoiceAdsr2: v->adsr2 = value; return true;
    }
  }
  switch (entry & ~1u) {
    case kSdMixRouting: c.mmix = value; return true;
    case kSdMasterVolL: c.masterL = value; return true;
    case kSdMasterVolR: c.masterR = value; return true;
    case kSdEffectVolL: c.effectVolL = static_cast<int16_t>(value); return true;
    case kSdEffectVolR: c.effectVolR = static_cast<int16_t>(value); return true;
    case kSdInputVolL: c.inputVolL = static_cast<int16_t>(value); return true;
    case kSdInputVolR: c.inputVolR = static_cast<int16_t>(value); return true;
  }
  Report("sceSdSetParam: entry 0x%04x is no parameter register", entry);
  return false;
}

bool SetSwitchLocked(Spu2State& s, uint16_t entry, uint32_t value) {
  const int core = CoreOf(entry);
  Core& c = s.cores[core];
  const uint32_t mask = value & 0xFFFFFF;
  switch (entry & ~1u) {
    case kSdKeyOn: console::spu2::KeyOnLocked(s, core, mask); return true;
    case kSdKeyOff: console::spu2::KeyOffLocked(s, core, mask); return true;
    case kSdMixDryL: c.dryL = mask; return true;
    case kSdMixDryR: c.dryR = mask; return true;
    case kSdMixEffectL: c.effectL = mask; return true;
    case kSdMixEffectR: c.effectR = mask; return true;
  }
  Report("sceSdSetSwitch: entry 0x%04x is no switch register", entry);
  return false;
}

// The start of a core's work area for its mode below an end address; false
// when the area would not fit below it.
bool EffectStartFor(uint32_t end, uint32_t words, uint32_t* start) {
  if (end + 1 < 2 * words) return false;
  *start = (end + 1 - 2 * words) & ~1u;
  return true;
}

bool SetAddrLocked(Spu2State& s, uint16_t entry, uint32_t value) {
  if (value >= kRamBytes) {
    Report("sceSdSetAddr: entry 0x%04x: address 0x%x lies outside sound memory", entry, value);
    return false;
  }
  if (IsCoreEntry(entry, kSdEffectEnd)) {
    Core& c = s.cores[CoreOf(entry)];
    uint32_t start = 0;
    if (!EffectStartFor(value, c.reverb.size, &start)) {
      Report("sceSdSetAddr: effect end 0x%x leaves no room for effect mode %d", value, c.mode);
      return false;
    }
    c.effectEnd = value, c.effectStart = start, c.reverbPos = 0;
    return true;
  }
  if (entry >= kSdVoiceStart && entry < kSdVoiceNext + 0x40) {
    Voice* v = VoiceOf(s, "sceSdSetAddr", entry);
    if (!v) return false;
    const uint32_t frame = value & ~(kFrameBytes - 1);
    if (IsVoiceEntry(entry, kSdVoiceStart)) v->start = frame;
    else if (IsVoiceEntry(entry, kSdVoiceLoop)) v->loop = frame;
    else console::spu2::SetNextAddressLocked(s, *v, frame);
    return true;
  }
  Report("sceSdSetAddr: entry 0x%04x is no address register", entry);
  return false;
}

}  // namespace

int sceSdInit(int) {
  Locked l;
  console::spu2::ResetRegistersLocked(l.s);
  // Every voice is heard dry until told otherwise.
  for (Core& c : l.s.cores) c.dryL = c.dryR = 0xFFFFFF;
  return 0;
}

void sceSdSetParam(uint16_t entry, uint16_t value) {
  Locked l;
  SetParamLocked(l.s, entry, value);
}

uint16_t sceSdGetParam(uint16_t entry) {
  Locked l;
  const Core& c = l.s.cores[CoreOf(entry)];
  if (entry < 0x0600) {
    const Voice* v = VoiceOf(l.s, "sceSdGetParam", entry);
    if (!v) return 0;
    switch (entry & ~0x3Fu) {
      case kSdVoiceVolL: return v->volL;
      case kSdVoiceVolR: return v->volR;
      case kSdVoicePitch: return v->pitch;
      case kSdVoiceAdsr1: return v->adsr1;
      case kSdVoiceAdsr2: return v->adsr2;
      case kSdVoiceEnvx: return static_cast<uint16_t>(v->level);
    }
  }
  switch (entry & ~1u) {
    case kSdMixRouting: return c.mmix;
    case kSdMasterVolL: return c.masterL;
    case kSdMasterVolR: return c.masterR;
    case kSdEffectVolL: return static_cast<uint16_t>(c.effectVolL);
    case kSdEffectVolR: return static_cast<uint16_t>(c.effectVolR);
    case kSdInputVolL: return static_cast<uint16_t>(c.inputVolL);
    case kSdInputVolR: return static_cast<uint16_t>(c.inputVolR);
  }
  Report("sceSdGetParam: entry 0x%04x is no parameter register", entry);
  return 0;
}

void sceSdSetSwitch(uint16_t entry, uint32_t value) {
  Locked l;
  SetSwitchLocked(l.s, entry, value);
}

void sceSdSetAddr(uint16_t entry, uint32_t value) {
  Locked l;
  SetAddrLocked(l.s, entry, value);
}

uint32_t sceSdGetAddr(uint16_t entry) {
  Locked l;
  if (IsCoreEntry(entry, kSdEffectEnd)) return l.s.cores[CoreOf(entry)].effectEnd;
  if (entry >= kSdVoiceStart && entry < kSdVoiceNext + 0x40) {
    const Voice* v = VoiceOf(l.s, "sceSdGetAddr", entry);
    if (!v) return 0;
    if (IsVoiceEntry(entry, kSdVoiceStart)) return v->start;
    if (IsVoiceEntry(entry, kSdVoiceLoop)) return v->loop;
    return console::spu2::NextAddressOf(*v);
  }
  Report("sceSdGetAddr: entry 0x%04x is no address register", entry);
  return 0;
}

void sceSdSetCoreAttr(uint16_t entry, uint16_t value) {
  Locked l;
  if ((entry & ~1u) != kSdCoreEffectEnable) {
    Report("sceSdSetCoreAttr: attribute 0x%04x is not one the SPU2 here has", entry);
    return;
  }
  l.s.cores[CoreOf(entry)].effectOn = value != 0;
}

int sceSdSetEffectAttr(int core, const sceSdEffectAttr* attr) {
  Locked l;
  if (core < 0 || core >= kCores || !attr) {
    Report("sceSdSetEffectAttr: core %d%s", core, attr ? " does not exist" : ": no attributes given");
    return -1;
  }
  Core& c = l.s.cores[core];
  console::spu2::ReverbParams params;
  if (!console::spu2::ReverbParamsOf(attr->mode, attr->delay, attr->feedback, &params)) {
    Report("sceSdSetEffectAttr: effect mode %d does not exist", attr->mode);
    return -1;
  }
  uint32_t start = 0;
  if (!EffectStartFor(c.effectEnd, params.size, &start)) {
    Report("sceSdSetEffectAttr: effect mode %d needs 0x%x bytes below the effect end 0x%x", attr->mode,
           2 * params.size, c.effectEnd);
    return -1;
  }
  c.mode = attr->mode;
  c.reverb = params;
  c.effectStart = start;
  c.reverbPos = 0;
  c.effectVolL = attr->depthL, c.effectVolR = attr->depthR;
  return 0;
}

int sceSdProcBatch(const sceSdBatch* batch, uint32_t*, uint32_t count) {
  Locked l;
  if (!batch && count != 0) {
    Report("sceSdProcBatch: %u records asked for and none given", count);
    return 0;
  }
  int ran = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const sceSdBatch& b = batch[i];
    bool ok = false;
    switch (b.func) {
      case kSdBatchParam: ok = SetParamLocked(l.s, b.entry, static_cast<uint16_t>(b.value)); break;
      case kSdBatchSwitch: ok = SetSwitchLocked(l.s, b.entry, b.value); break;
      case kSdBatchAddr: ok = SetAddrLocked(l.s, b.entry, b.value); break;
      default: Report("sceSdProcBatch: record %u has function %u, which the library does not have", i, b.func);
    }
    ran += ok ? 1 : 0;
  }
  return ran;
}

int sceSdVoiceTrans(int16_t channel, uint16_t mode, uint8_t* iopAddr, uint32_t spuAddr, uint32_t size) {
  Locked l;
  if (channel != 0 && channel != 1) {
    Report("sceSdVoiceTrans: channel %d does not exist", channel);
    return -1;
  }
  if (mode != kSdTransWrite && mode != kSdTransRead) {
    Report("sceSdVoiceTrans: mode %u is not a transfer", mode);
    return -1;
  }
  if (!iopAddr || spuAddr >= kRamBytes || size > kRamBytes - spuAddr) {
    Report("sceSdVoiceTrans: %u bytes between %p and sound memory at 0x%x do not fit", size,
           static_cast<void*>(iopAddr), spuAddr);
    return -1;
  }
  if (mode == kSdTransWrite) std::memcpy(l.s.ram.data() + spuAddr, iopAddr, size);
  else std::memcpy(iopAddr, l.s.ram.data() + spuAddr, size);
  return static_cast<int>(size);
}

uint32_t sceSdVoiceTransStatus(int16_t channel, int16_t) {
  return channel == 0 || channel == 1 ? 1 : 0;
}

int sceSdBlockTrans(int16_t channel, uint16_t mode, uint8_t* iopAddr, uint32_t size) {
  Locked l;
  if (channel != 0 && channel != 1) {
    Report("sceSdBlockTrans: channel %d does not exist", channel);
    return -1;
  }
  console::spu2::DataInput& in = l.s.cores[channel].input;
  if (mode == kSdBlockStop) {
    in = console::spu2::DataInput{};
    return 0;
  }
  if ((mode & ~kSdBlockLoop) != kSdBlockWrite) {
    Report("sceSdBlockTrans: mode 0x%x is not a block transfer", mode);
    return -1;
  }
  if (!iopAddr || size < kSdBlockUnit || size % kSdBlockUnit != 0) {
    Report("sceSdBlockTrans: %u bytes at %p are not whole %u-byte units", size, static_cast<void*>(iopAddr),
           kSdBlockUnit);
    return -1;
  }
  in.base = iopAddr;
  in.size = size;
  in.pos = in.sample = 0;
  in.loop = (mode & kSdBlockLoop) != 0;
  return 0;
}

uint32_t sceSdBlockTransStatus(int16_t channel, int16_t) {
  Locked l;
  if (channel != 0 && channel != 1) return 0;
  const console::spu2::DataInput& in = l.s.cores[channel].input;
  return in.base ? in.pos : 0;
}

}  // namespace iop
