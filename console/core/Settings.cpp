#include "console/core/Settings.h"

#include <cctype>
#include <cstdlib>
#include <utility>

namespace console {
namespace {

enum class FlagId {
  Disc, Host, Mc, HostBoot, VBlanks, Realtime, Screenshot, ScreenshotEvery, FrameCrc, Window, WindowChecks, NoDraw,
  TimeZone, SummerTime, PadScript, PowerOffAt, Wav, HeadsetMic, HeadsetSpeaker, ConsoleId, NetFaults, CableUnplugged,
  Help
};

struct Flag {
  FlagId id;
  const char* name;
  const char* value;  // null: the flag takes none
  const char* help;
};

// Every console flag, in the order --help shows them.
constexpr Flag kFlags[] = {
    {FlagId::Disc, "--disc", "DIR", "folder that stands for the disc, cdrom0: (default ./disc)"},
    {FlagId::Host, "--host", "DIR", "folder for host0: and host: (default .)"},
    {FlagId::Mc, "--mc", "DIR", "folder holding the memory-card slot folders (default ./mc)"},
    {FlagId::HostBoot, "--host-boot", nullptr, "boot from host0: (argv[0] host0:NAME.elf) instead of the disc"},
    {FlagId::VBlanks, "--vblanks", "N", "stop after N VBlanks and exit with status 0"},
    {FlagId::Realtime, "--realtime", nullptr, "real-time clock: both CPUs run in parallel at host speed"},
    {FlagId::Screenshot, "--screenshot", "FRAME:FILE", "write the picture of VBlank FRAME as a PNG file (repeatable)"},
    {FlagId::ScreenshotEvery, "--screenshot-every", "N:DIR", "write the picture of every Nth VBlank into DIR"},
    {FlagId::FrameCrc, "--frame-crc", "FILE", "log a CRC-32 of every VBlank's picture into FILE (VBlank, CRC a line)"},
    {FlagId::Window, "--window", nullptr, "show each frame in a window (also WINDOW=1); implies --realtime"},
    {FlagId::WindowChecks, "--window-checks", "DIR",
     "for checks (implies --window): SIGUSR1 holds the window on the next VBlank's picture, written into DIR too; "
     "SIGUSR2 lets it go; SIGTERM closes it"},
    {FlagId::NoDraw, "--no-draw", nullptr,
     "the GS draws no pixels (registers, transfers and timing as ever): for runs whose pictures nobody takes"},
    {FlagId::TimeZone, "--time-zone", "MINUTES", "the console's time zone, minutes east of Greenwich (default 0)"},
    {FlagId::SummerTime, "--summer-time", nullptr, "the console's summer-time setting: local time one hour ahead"},
    {FlagId::PadScript, "--pad-script", "FILE", "the pads' input from a script file (frame, port, state) instead of the host"},
    {FlagId::PowerOffAt, "--power-off-at", "N", "press the console's power button at VBlank N"},
    {FlagId::Wav, "--wav", "FILE", "write the console's sound (48 kHz stereo) into a WAV file"},
    {FlagId::HeadsetMic, "--headset-mic", "FILE", "plug in a USB headset whose microphone plays a 16-bit mono WAV file"},
    {FlagId::HeadsetSpeaker, "--headset-speaker", "FILE", "plug in a USB headset whose earpiece writes a WAV file"},
    {FlagId::ConsoleId, "--console-id", "ID", "the console's identity, which its network configuration files name"},
    {FlagId::NetFaults, "--net-faults", "LOSS,DUP,REORDER,SEED",
     "the network device loses, duplicates and reorders that percentage of sent datagrams (seeded)"},
    {FlagId::CableUnplugged, "--cable-unplugged", nullptr, "the network cable starts pulled"},
    {FlagId::Help, "--help", nullptr, "show this text"},
};

const Flag* FindFlag(const std::string& name) {
  for (const Flag& f : kFlags)
    if (name == f.name) return &f;
  return nullptr;
}

std::string BaseName(const char* path) {
  std::string p = path ? path : "";
  size_t slash = p.rfind('/');
  if (slash != std::string::npos) p = p.substr(slash + 1);
  return p.empty() ? "program" : p;
}

bool ParseCount(const std::string& text, uint64_t* out) {
  if (text.empty() || text.size() > 18) return false;
  for (char ch : text)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  *out = std::strtoull(text.c_str(), nullptr, 10);
  return *out > 0;
}

// LOSS,DUP,REORDER,SEED: three percentages (0 to 100) and a seed.
bool ParseNetFaults(const std::string& value, Settings::NetFaults* out, CommandLine& cl) {
  unsigned long long v[4] = {};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    size_t end = value.find(',', at);
    std::string part = value.substr(at, end == std::string::npos ? std::string::npos : end - at);
    char* stop = nullptr;
    bool ok = !part.empty() && part.size() <= 18 && std::isdigit(static_cast<unsigned char>(part[0]));
    if (ok) v[i] = std::strtoull(part.c_str(), &stop, 10);
    if (!ok || *stop != '\0' || (i < 3 && v[i] > 100) || (i < 3) != (end != std::string::npos)) {
      cl.error = "--net-faults needs LOSS,DUP,REORDER,SEED (percentages 0 to 100), not \"" + value + "\"";
      return false;
    }
    at = end + 1;
  }
  *out = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), v[3]};
  return true;
}

// Applies one flag; false with a message when its value is unusable.
bool Apply(const Flag& f, const std::string& value, CommandLine& cl) {
  Settings& s = cl.settings;
  switch (f.id) {
    case FlagId::Disc:
    case FlagId::Host:
    case FlagId::Mc:
      if (value.empty()) {
        cl.error = std::string(f.name) + " needs a folder";
        return false;
      }
      (f.id == FlagId::Disc ? s.discDir : f.id == FlagId::Host ? s.hostDir : s.mcDir) = value.c_str();
      return true;
    case FlagId::HostBoot:
      s.hostBoot = true;
      return true;
    case FlagId::VBlanks:
      if (!ParseCount(value, &s.vblankLimit)) {
        cl.error = "--vblanks needs a positive whole number, not \"" + value + "\"";
        return false;
      }
      return true;
    case FlagId::Realtime:
      s.realtime = true;
      return true;
    case FlagId::Screenshot:
    case FlagId::ScreenshotEvery: {
      size_t colon = value.find(':');
      uint64_t n = 0;
      if (colon == std::string::npos || !ParseCount(value.substr(0, colon), &n) || colon + 1 == value.size()) {
        cl.error = std::string(f.name) + " needs " + f.value + ", not \"" + value + "\"";
        return false;
      }
      if (f.id == FlagId::Screenshot) {
        s.screenshots.push_back({n, value.substr(colon + 1).c_str()});
      } else {
        s.screenshotEvery = n;
        s.screenshotDir = value.substr(colon + 1).c_str();
      }
      return true;
    }
    case FlagId::FrameCrc:
      if (value.empty()) {
        cl.error = "--frame-crc needs a file";
        return false;
      }
      s.frameCrcFile = value.c_str();
      return true;
    case FlagId::Window:
      s.window = true;
      s.realtime = true;
      return true;
    case FlagId::WindowChecks:
      if (value.empty()) {
        cl.error = "--window-checks needs a folder";
        return false;
      }
      s.windowChecksDir = value.c_str();
      s.window = true;
      s.realtime = true;
      return true;
    case FlagId::NoDraw:
      s.noDraw = true;
      return true;
    case FlagId::TimeZone: {
      // The system configuration's range: UTC-12:00 to UTC+14:00.
      char* end = nullptr;
      const long minutes = value.empty() || value.size() > 6 ? 100000 : std::strtol(value.c_str(), &end, 10);
      if (end == nullptr || *end != '\0' || minutes < -12 * 60 || minutes > 14 * 60) {
        cl.error = "--time-zone needs minutes from -720 to 840, not \"" + value + "\"";
        return false;
      }
      s.timeZoneMinutes = static_cast<int32_t>(minutes);
      return true;
    }
    case FlagId::SummerTime:
      s.summerTime = true;
      return true;
    case FlagId::PadScript:
      if (value.empty()) {
        cl.error = "--pad-script needs a file";
        return false;
      }
      s.padScript = value.c_str();
      return true;
    case FlagId::PowerOffAt:
      if (!ParseCount(value, &s.powerOffVBlank)) {
        cl.error = "--power-off-at needs a positive whole number, not \"" + value + "\"";
        return false;
      }
      return true;
    case FlagId::Wav:
      if (value.empty()) {
        cl.error = "--wav needs a file";
        return false;
      }
      s.wavFile = value.c_str();
      return true;
    case FlagId::HeadsetMic:
    case FlagId::HeadsetSpeaker:
      if (value.empty()) {
        cl.error = std::string(f.name) + " needs a file";
        return false;
      }
      (f.id == FlagId::HeadsetMic ? s.headsetMic : s.headsetSpeaker) = value.c_str();
      return true;
    case FlagId::ConsoleId:
      if (value.empty() || value.size() > 31) {
        cl.error = "--console-id needs an identity of 1 to 31 characters";
        return false;
      }
      s.consoleId = value.c_str();
      return true;
    case FlagId::NetFaults:
      return ParseNetFaults(value, &s.netFaults, cl);
    case FlagId::CableUnplugged:
      s.cableUnplugged = true;
      return true;
    case FlagId::Help:
      cl.outcome = CommandLine::Outcome::Help;
      return true;
  }
  return false;
}

// A program argument that begins with '-' is one of the program's flags, or
// an error: a console flag given after the program's arguments, or no flag
// at all.
bool CheckProgramArg(const std::string& arg, bool (*isProgramFlag)(const char*), CommandLine& cl) {
  if (arg.empty() || arg[0] != '-') return true;
  const std::string name = arg.substr(0, arg.find('='));
  const std::string program(cl.settings.programName.c_str());
  if (FindFlag(name) != nullptr) {
    cl.error = "console flag " + name + " after the program's arguments: console flags come first";
  } else if (isProgramFlag == nullptr || isProgramFlag(arg.c_str())) {
    return true;
  } else if (FindFlag("-" + name) != nullptr) {
    cl.error = "unknown flag " + name + " (the console flag is -" + name + ")";
  } else {
    cl.error = "unknown flag " + name + ": no console flag, and no flag of " + program;
  }
  return false;
}

// The first flag that takes the GS's pictures (null: none does).
const char* PictureFlag(const Settings& s) {
  if (s.window) return "--window (or WINDOW=1)";
  if (!s.screenshots.empty()) return "--screenshot";
  if (s.screenshotEvery != 0) return "--screenshot-every";
  if (!s.frameCrcFile.empty()) return "--frame-crc";
  return nullptr;
}

Settings& TheSettings() {
  static Settings* s = new (HostAlloc(sizeof(Settings), alignof(Settings))) Settings;
  return *s;
}

}  // namespace

const Settings& GetSettings() { return TheSettings(); }
void SetSettings(const Settings& s) { TheSettings() = s; }

std::string BootPath(const Settings& s) {
  std::string upper(s.programName.c_str());
  if (s.hostBoot) return "host0:" + upper + ".elf";
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return "cdrom0:\\" + upper + ".ELF;1";
}

CommandLine ParseCommandLine(int argc, const char* const* argv, bool (*isProgramFlag)(const char*),
                             std::string (*programArgError)(const char*)) {
  CommandLine cl;
  cl.settings.programName = BaseName(argc > 0 ? argv[0] : nullptr).c_str();
  if (const char* w = std::getenv("WINDOW"); w && std::string(w) == "1") {
    cl.settings.window = true;
    cl.settings.realtime = true;
  }
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.rfind("--", 0) != 0) break;  // the program's arguments begin
    std::string name = arg, value;
    size_t eq = arg.find('=');
    bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const Flag* f = FindFlag(name);
    if (!f) {
      cl.outcome = CommandLine::Outcome::Error;
      cl.error = "unknown console flag " + name + " (program arguments go after the console flags or \"--\")";
      return cl;
    }
    if (f->value && !inlineValue) {
      if (i + 1 >= argc) {
        cl.outcome = CommandLine::Outcome::Error;
        cl.error = name + " needs a value (" + f->value + ")";
        return cl;
      }
      value = argv[++i];
    } else if (!f->value && inlineValue) {
      cl.outcome = CommandLine::Outcome::Error;
      cl.error = name + " takes no value";
      return cl;
    }
    if (!Apply(*f, value, cl)) {
      cl.outcome = CommandLine::Outcome::Error;
      return cl;
    }
    if (cl.outcome == CommandLine::Outcome::Help) return cl;
  }
  if (const char* picture = PictureFlag(cl.settings); picture != nullptr && cl.settings.noDraw) {
    cl.outcome = CommandLine::Outcome::Error;
    cl.error = std::string("--no-draw leaves no picture for ") + picture + " to take";
    return cl;
  }
  for (; i < argc; ++i) {
    if (!CheckProgramArg(argv[i], isProgramFlag, cl)) {
      cl.outcome = CommandLine::Outcome::Error;
      return cl;
    }
    if (programArgError != nullptr) {
      if (std::string why = programArgError(argv[i]); !why.empty()) {
        cl.outcome = CommandLine::Outcome::Error;
        cl.error = std::move(why);
        return cl;
      }
    }
    cl.programArgs.emplace_back(argv[i]);
  }
  return cl;
}

std::string Usage(const std::string& programName, const std::string& programHelp) {
  std::string text = "usage: " + programName + " [console flags] [--] [program arguments]\n\nConsole flags:\n";
  for (const Flag& f : kFlags) {
    std::string left = std::string("  ") + f.name + (f.value ? std::string(" ") + f.value : "");
    if (left.size() < 18) left.resize(18, ' ');
    text += left + " " + f.help + "\n";
  }
  if (!programHelp.empty()) text += "\n" + programHelp;
  return text;
}

}  // namespace console
