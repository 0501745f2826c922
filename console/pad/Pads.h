// The console's controller ports: where the pad library's input comes from,
// and the ports' power-on. The programs' main installs the source (the SDL
// back end with a window), a scripted input file replaces it when one is
// given (--pad-script), and without either the ports are empty.
#pragma once
#include <cstdint>

#include "console/core/HostAlloc.h"
#include "console/host/Pads.h"

namespace console::pad {

// Installs the pad source (null: the null source). Not owned.
void SetPadSource(host::PadSource* source);
host::PadSource& GetPadSource();

// Reads a pad script file (console/pad/PadScript.h) and makes it the pad
// source, ahead of the installed one. False with a message when the file
// cannot be read or has a bad line.
bool LoadPadScript(const char* path, HostString* error);
// Drops the script (the installed source answers again).
void ClearPadScript();

// Both libraries ended, every socket closed, no script. The installed source
// stays (it belongs to the host).
void PowerOn();

// The last actuator bytes sent to a port's pad (for tests and the monitor).
struct Motors {
  bool small = false;
  uint8_t big = 0;
};
Motors LastMotors(int port);

}  // namespace console::pad
