// The controller-port library and the DualShock 2 pad library, as EE
// programs call them (global scope). A program initialises the controller-port
// library once (sceDbcInit, after loading the controller-port modules), then
// the pad library (scePad2Init, after loading the pad driver "DS2U_S1.IRX" or
// "DS2U_D.IRX"), and opens one socket per port with a 256-byte DMA buffer in
// EE memory, 64-byte aligned, that the library owns until the socket is
// deleted.
//
// A read gives the pad's 32 channels, one byte each (console/host/Pads.h
// numbers them): digital buttons 0-15 (non-zero while down), sticks 16-19,
// pressures 20-31. The button profile tells which channels the pad reports
// (bit c of byte c / 8): an analog pad reports all 32, a digital one only the
// buttons. The actuator bytes are {small motor on (bit 0), big motor level}.
//
// Input comes from the installed pad source (console/pad/Pads.h); each read
// samples it at the current VBlank.
#pragma once
#include <cstdint>

inline constexpr int kScePad2DmaBufferSize = 256;
inline constexpr int kScePad2DmaBufferAlign = 64;
inline constexpr int kScePad2DataSize = 32;
inline constexpr int kScePad2ProfileSize = 4;
inline constexpr int kScePad2ActSize = 2;
inline constexpr int kScePad2MaxSockets = 8;

// Socket states.
// A pad just plugged in, or one whose mode (analog or digital) changed, is
// busy being set up for one state query before it is stable.
inline constexpr int scePad2StateNoLink = 0;  // nothing plugged in the port
inline constexpr int scePad2StateStable = 1;  // a pad answers
inline constexpr int scePad2StateBusy = 2;    // the pad is being set up

struct scePad2SocketParam {
  int32_t flag;      // 2: a DualShock 2 socket
  int32_t port;      // 0 or 1
  int32_t slot;      // multitap slot (0)
  int32_t number;    // 0
  int32_t reserved;  // 0
};

// Controller-port library: 1 when started (0 when the controller-port modules
// are not resident). sceDbcEnd: 1.
int sceDbcInit();
int sceDbcEnd();

// Pad library: 1 when started; 0 when the controller-port library is not
// started or no pad driver module is resident. mode is the driver's (0 single,
// otherwise dual).
int scePad2Init(int mode);
int scePad2End();
// A socket number (0 ... 7), or -1: library not started, bad parameters, the
// port already has a socket, or a DMA buffer that is null, misaligned or not
// in EE memory.
int scePad2CreateSocket(const scePad2SocketParam* param, void* dmaBuffer);
// 1, or 0 for a socket that is not open.
int scePad2DeleteSocket(int socket);
// One of the states above; -1 for a socket that is not open.
int scePad2GetState(int socket);
// Writes the 4 profile bytes; their count, or 0 when the pad is not stable.
int scePad2GetButtonProfile(int socket, unsigned char* profile);
// Writes the latest 32 channel bytes (through the socket's DMA buffer); their
// count, or 0 when the pad is not stable.
int scePad2Read(int socket, unsigned char* data);
// Sends the 2 actuator bytes to the pad; 1, or 0 when the pad is not stable.
int scePad2SetActDirect(int socket, const unsigned char* data);
