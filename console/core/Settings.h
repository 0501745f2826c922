// The console layer's own settings, parsed from the flags that come before
// the program's arguments on the host command line. Later pieces read them:
// the file devices (disc, host and memory-card folders), the boot path, the
// clock mode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/core/HostAlloc.h"

namespace console {

// Console state: its strings come from the host allocator, whichever thread
// sets them.
struct Settings {
  HostString discDir = "./disc";  // cdrom0:
  HostString hostDir = ".";       // host0: and host:
  HostString mcDir = "./mc";      // holds one folder per memory-card slot
  bool hostBoot = false;           // argv[0] names host0: instead of the disc
  bool realtime = false;           // the clock follows the host; CPUs run in parallel
  uint64_t vblankLimit = 0;        // stop after this many VBlanks (0: never)
  HostString programName;          // the host executable's name ("skirmish")
  struct Screenshot {
    uint64_t frame = 0;  // VBlank number
    HostString file;     // PNG
  };
  HostVector<Screenshot> screenshots;  // --screenshot FRAME:FILE (repeatable)
  uint64_t screenshotEvery = 0;        // --screenshot-every N:DIR: every Nth VBlank
  HostString screenshotDir;
  HostString frameCrcFile;              // --frame-crc FILE: a CRC-32 of every VBlank's picture, one line each
  bool window = false;                  // --window or WINDOW=1: show each frame (real-time clock)
  // --window-checks DIR: signals taken at VBlank let a check hold the window
  // on one VBlank's picture, whose headless copy goes into DIR (gs/Gs.h).
  HostString windowChecksDir;
  // --no-draw: primitives reach the GS and count, but no pixel is drawn (a
  // third of a headless match station's CPU went to frames nobody saw). No
  // picture flag goes with it.
  bool noDraw = false;
  // The system configuration's clock settings: the time zone in minutes east
  // of Greenwich (--time-zone), and summer time (--summer-time), which puts
  // local time one hour ahead.
  int32_t timeZoneMinutes = 0;
  bool summerTime = false;
  HostString padScript;                 // --pad-script FILE: the pads' input (console/pad/PadScript.h)
  uint64_t powerOffVBlank = 0;          // --power-off-at N: the power button is pressed at VBlank N
  HostString wavFile;                   // --wav FILE: the sound output (console/spu2) as a WAV file
  // The USB headset in headless runs (console/usb): a 16-bit mono WAV file
  // as its microphone (--headset-mic) and one its earpiece writes
  // (--headset-speaker). Either plugs a headset in; with --window SDL's
  // audio devices are the headset. Neither: no headset.
  HostString headsetMic;
  HostString headsetSpeaker;
  // The network device (console/net): the console's identity, which its
  // network configuration files name (--console-id); faults the device
  // injects into the datagrams it sends, in percent, with the seed of their
  // choice (--net-faults LOSS,DUP,REORDER,SEED); and a cable that starts
  // pulled (--cable-unplugged).
  HostString consoleId = "VX-CONSOLE-0001";
  struct NetFaults {
    int lossPercent = 0;
    int duplicatePercent = 0;
    int reorderPercent = 0;
    uint64_t seed = 1;
  } netFaults;
  bool cableUnplugged = false;
};

// The settings in force (defaults until the entry sets them).
const Settings& GetSettings();
void SetSettings(const Settings& s);

// The program's argv[0]: "cdrom0:\SKIRMISH.ELF;1" on a disc boot (the name
// upper-cased), "host0:skirmish.elf" on a host boot.
std::string BootPath(const Settings& s);

struct CommandLine {
  enum class Outcome { Run, Help, Error };
  Outcome outcome = Outcome::Run;
  Settings settings;
  std::vector<std::string> programArgs;  // after argv[0]
  std::string error;
};

// Console flags come first; the first argument that is not one (or "--")
// begins the program's arguments. A console flag among the program's
// arguments is an error (it would reach the program unseen, and the console
// would run without it); with `isProgramFlag`, so is any other program
// argument that begins with '-' and is not one of the program's flags; with
// `programArgError`, so is a program argument for which it gives a reason
// (an option of the program whose value it cannot take).
CommandLine ParseCommandLine(int argc, const char* const* argv, bool (*isProgramFlag)(const char*) = nullptr,
                             std::string (*programArgError)(const char*) = nullptr);
// The console flags, then `programHelp` (the program's own arguments).
std::string Usage(const std::string& programName, const std::string& programHelp = "");

}  // namespace console
