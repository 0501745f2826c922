// The host's main. This file forms the console_entry library on its own, so
// that only programs get a main from the console layer, and only they link
// the real host back ends (PNG screenshots, the SDL window).
#include "console/machine/Entry.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/cdvd/Cdvd.h"
#include "console/core/Clock.h"
#include "console/core/Console.h"
#include "console/core/Memory.h"
#include "console/core/Settings.h"
#include "console/core/internal/Events.h"
#include "console/core/internal/Scheduler.h"
#include "console/gs/Gs.h"
#include "console/core/RunStatus.h"
#include "console/host/png/PngWriter.h"
#include "console/host/sdl/SdlAudio.h"
#include "console/host/sdl/SdlHeadset.h"
#include "console/host/sdl/SdlPads.h"
#include "console/host/sdl/SdlWindow.h"
#include "console/host/wav/WavHeadset.h"
#include "console/machine/Boot.h"
#include "console/pad/Pads.h"
#include "console/spu2/Spu2.h"
#include "console/usb/LgAud.h"

namespace {

// The program's argv lives in EE memory, as a console program's does.
char** ConsoleArgv(const std::vector<std::string>& args) {
  auto** argv = static_cast<char**>(console::EeArenaAlloc(sizeof(char*) * (args.size() + 1)));
  if (!argv) return nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    argv[i] = static_cast<char*>(console::EeArenaAlloc(args[i].size() + 1));
    if (!argv[i]) return nullptr;
    std::memcpy(argv[i], args[i].c_str(), args[i].size() + 1);
  }
  argv[args.size()] = nullptr;
  return argv;
}

}  // namespace

int main(int argc, char** argv) {
  using console::CommandLine;
  CommandLine cl = console::ParseCommandLine(argc, argv, IsProgramFlag, ProgramArgError);
  const std::string name(cl.settings.programName.c_str());
  if (cl.outcome == CommandLine::Outcome::Help) {
    std::fputs(console::Usage(name, ProgramHelp()).c_str(), stdout);
    return console::kExitOk;
  }
  if (cl.outcome == CommandLine::Outcome::Error) {
    std::fprintf(stderr, "%s: %s\nRun %s --help for the console's flags and the program's options.\n", name.c_str(),
                 cl.error.c_str(), name.c_str());
    return console::kExitUsage;
  }
  console::SetSettings(cl.settings);
  // Before any thread starts, so that all of them inherit the mask.
  console::gs::BlockWindowCheckSignals();
  // In real time whoever runs the console may end it through the program's
  // power-off: SIGTERM presses the power button.
  if (cl.settings.realtime) console::PressPowerButtonOnSigterm();

  std::vector<std::string> args{console::BootPath(cl.settings)};
  args.insert(args.end(), cl.programArgs.begin(), cl.programArgs.end());
  char** eeArgv = ConsoleArgv(args);
  if (!eeArgv) {
    std::fprintf(stderr, "%s: no EE memory for the command line\n", name.c_str());
    return console::kExitUsage;
  }
  int eeArgc = static_cast<int>(args.size());

  // Never destroyed: the window's thread may still draw while the process exits.
  static auto* window = new console::host::SdlWindow;
  static auto* screenshots = new console::host::PngWriter;
  console::gs::SetDisplayBackends(window, screenshots);
  // The pads: a script when one is given, else the window's keyboard and
  // controllers, else none.
  static auto* pads = new console::host::SdlPads;
  window->SetPads(pads);
  window->SetHoldable(!cl.settings.windowChecksDir.empty());
  if (cl.settings.window) console::pad::SetPadSource(pads);
  if (!cl.settings.padScript.empty()) {
    console::HostString error;
    if (!console::pad::LoadPadScript(cl.settings.padScript.c_str(), &error)) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
      return console::kExitUsage;
    }
  }
  // The sound card plays with a window (opened before the window's thread
  // starts SDL); headless the sound goes only to the WAV file the flags name.
  // Without a sound card the run goes on, unheard.
  static auto* audio = new console::host::SdlAudio;
  if (cl.settings.window) {
    console::HostString error;
    if (!audio->Open(static_cast<int>(console::spu2::kSampleRate), &error))
      std::fprintf(stderr, "%s: no sound: %s\n", name.c_str(), error.c_str());
    console::spu2::SetAudioBackend(audio);
  }
  // The USB headset: WAV files when the flags name them, else SDL's audio
  // devices with a window; neither leaves the console without a headset.
  if (!cl.settings.headsetMic.empty() || !cl.settings.headsetSpeaker.empty()) {
    static auto* headset = new console::host::WavHeadset(
        cl.settings.headsetMic.c_str(), cl.settings.headsetSpeaker.c_str(),
        // Microseconds exactly: the clock's rate is not a whole number of MHz.
        [] {
          return static_cast<uint64_t>(static_cast<unsigned __int128>(console::ClockCycles()) * 1000000u /
                                       console::kEeClockHz);
        });
    console::HostString error;
    if (!headset->Load(&error)) {
      std::fprintf(stderr, "%s: headset: %s\n", name.c_str(), error.c_str());
      return console::kExitUsage;
    }
    console::usb::SetHeadsetBackend(headset);
  } else if (cl.settings.window) {
    static auto* headset = new console::host::SdlHeadset;
    console::usb::SetHeadsetBackend(headset);
  }
  console::SetVBlankLimit(cl.settings.vblankLimit);
  // The sound file starts before the clock does, so that in real time it
  // begins at the console's first cycle, as the VBlanks do.
  console::spu2::StartSoundOutput();
  console::BootConsole(cl.settings.realtime);
  if (!console::StartEeMainThread([eeArgc, eeArgv] { console::StopConsole(EeMain(eeArgc, eeArgv)); })) {
    std::fprintf(stderr, "%s: cannot start the EE main thread\n", name.c_str());
    return console::kExitRunError;
  }
  int code = console::WaitForStop();
  console::gs::FinishDisplayOutput();
  console::spu2::FinishSoundOutput();
  code = console::FinalExitStatus(code);
  std::fflush(nullptr);
  return code;
}
