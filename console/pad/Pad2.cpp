// The controller-port and pad libraries over the installed pad source. The
// pad driver's work on the IOP (polling the port each frame and moving the
// data into the socket's DMA buffer) happens within each read: the source is
// sampled at the current VBlank and the channels land in the DMA buffer, from
// which the read copies them.
#include "console/pad/Pad2.h"

#include <cstring>

#include "console/core/Clock.h"
#include "console/core/HostAlloc.h"
#include "console/core/Memory.h"
#include "console/core/Tty.h"
#include "console/host/null/NullPads.h"
#include "console/pad/PadScript.h"
#include "console/pad/Pads.h"
#include "console/sif/Sif.h"

namespace console::pad {
namespace {

struct Socket {
  bool open = false;
  int port = 0;
  uint8_t* dma = nullptr;  // the caller's 256 bytes in EE memory
  // How far the pad is set up (by the state queries), and in which mode.
  enum Phase { kNone, kBusy, kStable } phase = kNone;
  bool analog = false;
};

struct Ports : HostObject {
  bool dbcUp = false;
  bool padUp = false;
  int mode = 0;
  Socket sockets[kScePad2MaxSockets];
  Motors motors[host::kPadPorts];
  host::PadSource* source = nullptr;  // the host's; null: the null source
  PadScript* script = nullptr;        // owned
};

Ports& P() {
  static Ports* p = new Ports;
  return *p;
}

bool Resident(const char* name) { return sceSifSearchModuleByName(name) >= 0; }

Socket* OpenSocket(int socket) {
  if (socket < 0 || socket >= kScePad2MaxSockets || !P().sockets[socket].open) return nullptr;
  return &P().sockets[socket];
}

// The port's pad at this VBlank, when it is there and set up as the last
// state query found it.
bool Sample(const Socket& s, host::PadReading* out) {
  if (!P().padUp) return false;
  *out = GetPadSource().Read(s.port, VBlankCount());
  return out->connected && s.phase == Socket::kStable && out->analog == s.analog;
}

}  // namespace

void SetPadSource(host::PadSource* source) { P().source = source; }

host::PadSource& GetPadSource() {
  if (P().script) return *P().script;
  return P().source ? *P().source : host::TheNullPads();
}

namespace {
// The program's text, for the script's waits.
void WatchText(const char* text) {
  if (P().script != nullptr) P().script->Printed(text, VBlankCount());
}
}  // namespace

bool LoadPadScript(const char* path, HostString* error) {
  PadScript* script = PadScript::Load(path, error);
  if (!script) return false;
  ClearPadScript();
  P().script = script;
  if (script->Waits()) SetTtyWatcher(&WatchText);
  return true;
}

void ClearPadScript() {
  SetTtyWatcher(nullptr);  // no text reaches the script from here on
  delete P().script;
  P().script = nullptr;
}

Motors LastMotors(int port) { return port >= 0 && port < host::kPadPorts ? P().motors[port] : Motors{}; }

void PowerOn() {
  Ports& p = P();
  p.dbcUp = false;
  p.padUp = false;
  p.mode = 0;
  for (Socket& s : p.sockets) s = Socket{};
  for (Motors& m : p.motors) m = Motors{};
}

}  // namespace console::pad

using namespace console::pad;

int sceDbcInit() {
  // The controller-port library talks to the port manager and its driver.
  if (!Resident("sio2man") || !Resident("dbcman")) return 0;
  P().dbcUp = true;
  return 1;
}

int sceDbcEnd() {
  scePad2End();
  P().dbcUp = false;
  return 1;
}

int scePad2Init(int mode) {
  if (!P().dbcUp || (!Resident("ds2u_s1") && !Resident("ds2u_d"))) return 0;
  P().padUp = true;
  P().mode = mode;
  return 1;
}

int scePad2End() {
  Ports& p = P();
  p.padUp = false;
  for (Socket& s : p.sockets) s = Socket{};
  return 1;
}

int scePad2CreateSocket(const scePad2SocketParam* param, void* dmaBuffer) {
  Ports& p = P();
  if (!p.padUp || !param || param->port < 0 || param->port >= console::host::kPadPorts || param->slot != 0)
    return -1;
  const uintptr_t addr = reinterpret_cast<uintptr_t>(dmaBuffer);
  if (!dmaBuffer || addr % kScePad2DmaBufferAlign != 0 || !console::InEeRange(addr, kScePad2DmaBufferSize))
    return -1;
  int free = -1;
  for (int i = 0; i < kScePad2MaxSockets; ++i) {
    if (p.sockets[i].open && p.sockets[i].port == param->port) return -1;
    if (!p.sockets[i].open && free < 0) free = i;
  }
  if (free < 0) return -1;
  p.sockets[free] = Socket{true, param->port, static_cast<uint8_t*>(dmaBuffer), Socket::kNone, false};
  return free;
}

int scePad2DeleteSocket(int socket) {
  Socket* s = OpenSocket(socket);
  if (!s) return 0;
  *s = Socket{};
  return 1;
}

int scePad2GetState(int socket) {
  Socket* s = OpenSocket(socket);
  if (!s) return -1;
  const console::host::PadReading r = GetPadSource().Read(s->port, console::VBlankCount());
  if (!r.connected) {
    s->phase = Socket::kNone;
    return scePad2StateNoLink;
  }
  // A pad in the mode it was set up in becomes (or stays) stable; a new one,
  // or one that changed mode, is set up first.
  if (s->phase != Socket::kNone && r.analog == s->analog) {
    s->phase = Socket::kStable;
    return scePad2StateStable;
  }
  s->phase = Socket::kBusy;
  s->analog = r.analog;
  return scePad2StateBusy;
}

int scePad2GetButtonProfile(int socket, unsigned char* profile) {
  const Socket* s = OpenSocket(socket);
  console::host::PadReading r;
  if (!s || !profile || !Sample(*s, &r)) return 0;
  // Every pad reports its 16 buttons; in analog mode also the sticks and the
  // pressures.
  const unsigned char analog = r.analog ? 0xFF : 0x00;
  const unsigned char bytes[kScePad2ProfileSize] = {0xFF, 0xFF, analog, analog};
  std::memcpy(profile, bytes, sizeof bytes);
  return kScePad2ProfileSize;
}

int scePad2Read(int socket, unsigned char* data) {
  const Socket* s = OpenSocket(socket);
  console::host::PadReading r;
  if (!s || !data || !Sample(*s, &r)) return 0;
  if (!r.analog) std::memset(r.channels + 16, 0, kScePad2DataSize - 16);
  std::memcpy(s->dma, r.channels, kScePad2DataSize);
  std::memcpy(data, s->dma, kScePad2DataSize);
  return kScePad2DataSize;
}

int scePad2SetActDirect(int socket, const unsigned char* data) {
  const Socket* s = OpenSocket(socket);
  console::host::PadReading r;
  if (!s || !data || !Sample(*s, &r)) return 0;
  Motors m{(data[0] & 1) != 0, data[1]};
  P().motors[s->port] = m;
  GetPadSource().SetMotors(s->port, m.small, m.big);
  return 1;
}
