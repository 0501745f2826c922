// The programs end to end on the sample disc folder, and the end of the
// program when an IOP module cannot be loaded.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "console/sif/ModuleList.h"
#include "foundation/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/IopModules.h"
#include "platform/PS2System.h"
#include "SampleDisc.h"
#include "support/EeRunner.h"
#include "support/ProgramFiles.h"

namespace {

namespace fs = std::filesystem;

using support::BinDir;
using support::BuiltDisc;

struct ProgramRun : support::CommandRun {
  std::string errors;  // stderr alone, when asked for
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program of the build; `env` goes before it (e.g. "env -u DISPLAY").
// With `errorsApart` its stderr is kept apart in `errors` as well.
ProgramRun RunProgram(const std::string& program, const std::string& args, const std::string& env = "",
                      bool errorsApart = false) {
  const fs::path errorFile = fs::temp_directory_path() / ("vx_boot_stderr_" + std::to_string(getpid()));
  const std::string redirect = errorsApart ? " 2>'" + errorFile.string() + "'" : " 2>&1";
  const std::string command = env + " timeout 120 '" + (BinDir() / program).string() + "' " + args + redirect;
  ProgramRun run;
  support::RunCommand(command, run);
  if (errorsApart) {
    run.errors = ReadText(errorFile);
    run.output += run.errors;
    fs::remove(errorFile);
  }
  return run;
}

// A scratch folder for one test, removed afterwards.
class Scratch {
 public:
  explicit Scratch(const std::string& name) {
    path_ = fs::temp_directory_path() / ("vx_boot_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// A host folder as the programs want it: with the folder of the log file
// that "game.ini" names.
struct HostFolder : Scratch {
  explicit HostFolder(const std::string& name) : Scratch(name) { fs::create_directories(Path() / "proj" / "vx2"); }
};

const char kDiscBootLines[] =
    "PS2System::Boot - argv[0]=\"cdrom0:\\SKIRMISH.ELF;1\"\n"
    "Disk Type= PlayStation2 DVD\n";

TEST(BootRun, SkirmishBootsFromTheDiscAndRunsUntilTheVBlankLimit) {
  ASSERT_TRUE(fs::exists(BuiltDisc() / "MODULES" / "DISCIO.IRX")) << BuiltDisc();
  HostFolder host("host");
  const ProgramRun run = RunProgram("skirmish", "--disc '" + BuiltDisc().string() + "' --host '" + host.Path().string() +
                                             "' --vblanks 120");
  EXPECT_EQ(run.status, 0) << run.output;
  // The frame loop was still running when the console's limit ended it.
  EXPECT_EQ(run.output, std::string(kDiscBootLines) + "console: stopped after 120 VBlanks\n");
}

using support::Picture;
using support::ReadPicture;

// The start screen that game.ini names fades in from black and fills the
// screen with its four pictures (each the sample picture, a checkerboard of
// palette colours), drawn through the textures, the render queue, the frame
// chain and the GS.
TEST(BootRun, TheStartScreenFadesInWithItsFourPictures) {
  HostFolder host("startscreen");
  const fs::path early = host.Path() / "early.png";
  const fs::path full = host.Path() / "full.png";
  const ProgramRun run = RunProgram("skirmish", "--disc '" + BuiltDisc().string() + "' --host '" +
                                                    host.Path().string() + "' --vblanks 72 --screenshot '20:" +
                                                    early.string() + "' --screenshot '72:" + full.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  const Picture a = ReadPicture(early);
  const Picture b = ReadPicture(full);
  ASSERT_GT(b.width, 0u);
  ASSERT_EQ(a.width, b.width);
  // The pictures are 8 x 8 cells of one colour each: sample every cell's
  // centre in each quarter.
  const auto centre = [](uint32_t size, int quarter, int cell) {
    return static_cast<uint32_t>((quarter + (cell + 0.5) / 8.0) * size / 2.0);
  };
  int differing = 0, brighter = 0, cells = 0;
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      const uint32_t x = centre(b.width, 0, i), y = centre(b.height, 0, j);
      const uint8_t* p = b.At(x, y);
      for (const auto& [qx, qy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        EXPECT_EQ(std::memcmp(p, b.At(centre(b.width, qx, i), centre(b.height, qy, j)), 3), 0) << i << "," << j;
      }
      differing += std::memcmp(p, b.At(centre(b.width, 0, 0), centre(b.height, 0, 0)), 3) != 0;
      brighter += p[0] + p[1] + p[2] > a.At(x, y)[0] + a.At(x, y)[1] + a.At(x, y)[2];
      ++cells;
    }
  }
  EXPECT_GT(differing, cells / 4) << "the picture is a checkerboard, not one colour";
  EXPECT_GT(brighter, cells * 9 / 10) << "the picture fades in";
}

// Start-up reaches the frame loop with no error in the log, and runs the
// same way each time, in both programs; with option "b" skirmish goes
// straight on to shutdown, which ends the program cleanly.
TEST(BootRun, StartUpHasNoErrorsRunsTheSameWayEveryTimeAndShutsDownCleanly) {
  const char* const kErrors[] = {"*** Error loading chunk file", "Cannot Load", "Invalid version", "FATAL ERROR",
                                 "ERROR: Out of memory"};
  // As make run and make run-campaign run them (campaign on the front end,
  // with the pads of data/campaign.pad).
  const std::string campaignPads =
      " --pad-script '" + (BinDir().parent_path().parent_path() / "data" / "campaign.pad").string() + "'";
  const std::pair<const char*, std::string> kPrograms[] = {{"skirmish", ""}, {"campaign", campaignPads}};
  for (const auto& [program, level] : kPrograms) {
    SCOPED_TRACE(program);
    std::string first;
    for (int run = 0; run < 2; ++run) {
      HostFolder host(std::string(program) + std::to_string(run));
      const ProgramRun r = RunProgram(program, "--disc '" + BuiltDisc().string() + "' --host '" +
                                                   host.Path().string() + "' --vblanks 60" + level);
      EXPECT_EQ(r.status, 0) << r.output;
      const std::string log = ReadText(host.Path() / "proj" / "vx2" / "VX2LOG.TXT");
      EXPECT_FALSE(log.empty());
      for (const char* error : kErrors) {
        EXPECT_EQ(log.find(error), std::string::npos) << error << "\n" << log;
        EXPECT_EQ(r.output.find(error), std::string::npos) << error << "\n" << r.output;
      }
      if (run == 0)
        first = r.output + log;
      else
        EXPECT_EQ(r.output + log, first);
    }
  }

  HostFolder host("shutdown");
  const ProgramRun r = RunProgram("skirmish", "--disc '" + BuiltDisc().string() + "' --host '" + host.Path().string() +
                                                  "' --vblanks 600 b=1", "", true);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.output, kDiscBootLines);
}

TEST(BootRun, HostBootTakesModulesFromTheDiscWithCdData) {
  HostFolder host("hostboot");
  const ProgramRun run = RunProgram("skirmish", "--host-boot --disc '" + BuiltDisc().string() + "' --host '" +
                                             host.Path().string() + "' --vblanks 30 -cddata");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("PS2System::Boot - argv[0]=\"host0:skirmish.elf\"\n"), std::string::npos) << run.output;
}

TEST(BootRun, CampaignStartsItsGameFlowAndSaysWhenALevelHasNone) {
  HostFolder host("campaign");
  const std::string flags = "--disc '" + BuiltDisc().string() + "' --host '" + host.Path().string() + "' --vblanks 60";
  const fs::path shot = host.Path() / "campaign.png";
  ProgramRun run = RunProgram("campaign", flags + " --screenshot '60:" + shot.string() + "' -fromloader");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("PS2System::Boot - argv[0]=\"cdrom0:\\CAMPAIGN.ELF;1\"\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("console: stopped after 60 VBlanks"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists(shot));

  // Without a level the default game flow opens on its title (the front
  // end) and waits there; a game flow without a title at its "Select
  // Mission" menu.
  run = RunProgram("campaign", flags + " startscreennum=0");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("front end: femarkettingscreen"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("console: stopped after 60 VBlanks"), std::string::npos) << run.output;
  run = RunProgram("campaign", flags + " startscreennum=0 range.gfl");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Game flow \"range\" started"), std::string::npos) << run.output;

  // A level that no game flow plays: refused before anything runs, with the
  // reason.
  run = RunProgram("campaign", flags + " startscreennum=0 sample", "", true);
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.errors.find("level \"sample\" is a map, but there is no game flow \"sample\""), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("stopped after"), std::string::npos) << run.output;
}

TEST(BootRun, AMissingIopImageEndsTheBoot) {
  Scratch disc("noimage");
  fs::copy(BuiltDisc(), disc.Path(), fs::copy_options::recursive);
  fs::remove(disc.Path() / "MODULES" / "IOPRP300.IMG");
  const ProgramRun run = RunProgram("skirmish", "--disc '" + disc.Path().string() + "' --vblanks 30");
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("IOPRP300.IMG"), std::string::npos) << run.output;
}

TEST(BootRun, WithoutTheFileServerModuleTheProgramEndsWithStatusMinusOne) {
  Scratch disc("nodiscio");
  fs::copy(BuiltDisc(), disc.Path(), fs::copy_options::recursive);
  fs::remove(disc.Path() / "MODULES" / "DISCIO.IRX");
  const ProgramRun run = RunProgram("skirmish", "--disc '" + disc.Path().string() + "' --vblanks 600");
  EXPECT_EQ(run.status, 255) << run.output;
  // The boot ran; the program ended at the file system's module load.
  EXPECT_EQ(run.output.rfind(kDiscBootLines, 0), 0u) << run.output;
  EXPECT_EQ(run.output.find("stopped after"), std::string::npos) << run.output;
}

// The log file in a host folder. On a disc boot the game's paths follow the
// disc's rules on every device, so its name is upper-cased.
fs::path LogFileIn(const fs::path& host) { return host / "proj" / "vx2" / "VX2LOG.TXT"; }

// Every occurrence of `from` in a file becomes `to` (the same length).
void ReplaceInFile(const fs::path& path, const std::string& from, const std::string& to) {
  std::string bytes = ReadText(path);
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
    bytes.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Overwrites the last two thirds of the first chunk tagged `tag` in a file
// (in the sample archive, the first one is the code bigfile's) with bytes no
// reader takes.
void GarbleChunk(const fs::path& path, const std::string& tag) {
  std::string bytes = ReadText(path);
  const size_t at = bytes.find(std::string(tag).append(8 - tag.size(), '\0'));
  ASSERT_NE(at, std::string::npos) << tag;
  uint32_t size = 0;
  std::memcpy(&size, bytes.data() + at + 8, 4);
  ASSERT_LE(at + size, bytes.size());
  for (size_t i = at + size / 3; i < at + size; ++i) bytes[i] = static_cast<char>(0xA5);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A copy of the built disc that a case may damage.
struct DiscCopy {
  explicit DiscCopy(const std::string& name) : scratch(name) {
    fs::copy(BuiltDisc(), scratch.Path() / "disc", fs::copy_options::recursive);
    fs::create_directories(Host() / "proj" / "vx2");  // the log file's folder
  }
  fs::path Disc() const { return scratch.Path() / "disc"; }
  fs::path Host() const { return scratch.Path() / "host"; }
  fs::path GameIni() const { return Disc() / "PROJ" / "VX2" / "GAME.INI"; }
  fs::path Archive() const { return Disc() / "PROJ" / "VX2" / "VX2.ARC"; }
  std::string Flags() const { return "--disc '" + Disc().string() + "' --host '" + Host().string() + "'"; }
  Scratch scratch;
};

// Bad data, output that cannot be written and bad flags: each case says what
// went wrong on stderr and ends the run with the status README.md gives.
TEST(BootRun, ErrorsAreReportedOnStderrAndSetTheExitStatus) {
  struct Case {
    const char* name;
    void (*damage)(const DiscCopy&);
    std::string (*extra)(const DiscCopy&);  // flags after --vblanks 10
    const char* env;
    int status;
    const char* says;
  };
  const auto none = [](const DiscCopy&) {};
  const auto noFlags = [](const DiscCopy&) { return std::string(); };
  const Case cases[] = {
      {"missing archive", [](const DiscCopy& d) { fs::remove(d.Archive()); }, noFlags, "", 1,
       "Archive: /proj/vx2/vx2.arc cannot be opened"},
      {"missing settings", [](const DiscCopy& d) { fs::remove(d.GameIni()); }, noFlags, "", 1,
       "Settings file \"/proj/vx2/game.ini\" cannot be opened"},
      {"garbage settings",
       [](const DiscCopy& d) { std::ofstream(d.GameIni(), std::ios::trunc) << "\x7f" "ELF\x01\x02 not settings at all"; },
       noFlags, "", 1, "Settings file \"/proj/vx2/game.ini\", line 1: no '{' begins the statements"},
      {"oversized settings",
       [](const DiscCopy& d) { fs::resize_file(d.GameIni(), static_cast<uintmax_t>(kMaxSettingsFileSize) + 1); },
       noFlags, "", 1, "Settings file \"/proj/vx2/game.ini\" is too large"},
      {"damaged start screen", [](const DiscCopy& d) { ReplaceInFile(d.Archive(), "vrkfile", "vrkjunk"); }, noFlags,
       "", 1, "*** Error loading chunk file /proj/vx2/legal.bg2: Invalid file header"},
      {"damaged code bigfile", [](const DiscCopy& d) { ReplaceInFile(d.Archive(), "vrkfile", "vrkjunk"); },
       [](const DiscCopy&) { return std::string(" startscreennum=0"); }, "", 1,
       "*** Error loading chunk file /proj/vx2/MPCode.bg2: Invalid file header"},
      // A chunk whose reader finds it damaged is named with its file.
      {"damaged chunk of the code bigfile", [](const DiscCopy& d) { GarbleChunk(d.Archive(), "bscripts"); },
       [](const DiscCopy&) { return std::string(" startscreennum=0"); }, "", 1,
       "*** Chunk file /proj/vx2/MPCode.bg2, chunk 'bscripts' \"sample\": damaged, as reported above"},
      {"screenshot not writable", none,
       [](const DiscCopy& d) { return " --screenshot '5:" + (d.Host() / "no" / "such" / "folder.png").string() + "'"; },
       "", 1, "console: screenshot "},
      {"frame never reached", none,
       [](const DiscCopy& d) { return " --screenshot '20:" + (d.Host() / "late.png").string() + "'"; }, "", 1,
       "late.png not written: the run ended before VBlank 20"},
      {"window without a display", none, [](const DiscCopy&) { return std::string(" --window"); },
       "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11", 1, "console: --window: no window can be shown"},
      {"window without a display, SDL choosing its driver", none,
       [](const DiscCopy&) { return std::string(" --window"); },
       "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", 1, "console: --window: no window can be shown"},
      // A setting out of its range is named, and the kit keeps its own value.
      {"connection time-out out of range",
       [](const DiscCopy& d) { ReplaceInFile(d.GameIni(), "netconnecttimeout 30000;", "netconnecttimeout 5;"); },
       [](const DiscCopy&) { return std::string(" startscreennum=0"); }, "", 1, "network: option \"netconnecttimeout\" is 5: not a whole number from 1000 to 600000"},
      {"level without a region", none, [](const DiscCopy&) { return std::string(" startscreennum=0 level=nosuch"); },
       "", 1, "level nosuch: no region"},
      {"unknown flag", none, [](const DiscCopy&) { return std::string(" --no-such-flag"); }, "", 2,
       "unknown console flag --no-such-flag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscCopy copy("errors");
    c.damage(copy);
    const ProgramRun run = RunProgram("skirmish", copy.Flags() + " --vblanks 10" + c.extra(copy), c.env, true);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.output;
  }
}

// Faults in "game.ini" are each reported with their line, and the run ends
// with status 1; none is taken as a value (a missing ';' no longer loses the
// start screen's name, which asked for the bigfile "/proj/vx2/.bg2").
TEST(BootRun, SettingsFileFaultsAreReportedWithTheirLines) {
  struct Case {
    const char* from;  // text of the sample's game.ini...
    const char* to;    // ...replaced with this
    const char* says;
  };
  const Case cases[] = {
      {"startscreennum 1;", "startscreennum abc;", "line 12: int32 startscreennum: \"abc\" is not a whole number"},
      {"int32 lan 1;", "int32 lan 99999999999;", "line 9: int32 lan: 99999999999 is out of range"},
      {"startscreennum 1;", "startscreennum 1",
       "line 12: int32 startscreennum: no ';' at its end (the statement runs on into \"symbol\" on line 13)"},
      {"startscreens/legal;\n}", "startscreens/legal;\n", "line 13: the text ends without its closing '}'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    DiscCopy copy("settings");
    const std::string before = ReadText(copy.GameIni());
    ReplaceInFile(copy.GameIni(), c.from, c.to);
    ASSERT_NE(ReadText(copy.GameIni()), before);
    const ProgramRun run = RunProgram("skirmish", copy.Flags() + " --vblanks 30", "", true);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.errors.find(std::string("Settings file \"/proj/vx2/game.ini\", ") + c.says), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("Cannot Load"), std::string::npos) << run.errors;
  }
}

#ifndef VX_SANITIZE
// Address-space limits from too small for the console's memories to enough
// for the run (the sanitizers need far more for themselves): whichever
// allocation a limit stops (the memories, a host record, a thread), the run
// ends with status 1 and says why, or plays to its end; none aborts.
TEST(BootRun, EveryAddressSpaceLimitEndsTheRunWithStatus1OrLetsItRun) {
  HostFolder host("limits");
  int stopped = 0, ran = 0;
  for (int kb = 440000; kb <= 640000; kb += 4000) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kb));
    const ProgramRun run = RunProgram("skirmish", "--disc '" + BuiltDisc().string() + "' --host '" +
                                                      host.Path().string() + "' --vblanks 120",
                                      "ulimit -v " + std::to_string(kb) + ";", true);
    if (run.status == 0) {
      ++ran;
      continue;
    }
    ++stopped;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(run.errors.find("console: cannot map") != std::string::npos ||
                run.errors.find("console: out of host memory") != std::string::npos)
        << run.errors;
  }
  EXPECT_GT(stopped, 0) << "no limit was too small";
  EXPECT_GT(ran, 0) << "no limit was large enough";
}
#endif

// A log file that cannot be written is reported once; the run goes on with
// the log on the screen and ends with status 1.
TEST(BootRun, ALogFileThatCannotBeWrittenIsReported) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& host);
  };
  const Case cases[] = {
      {"no host folder", [](const fs::path& host) { fs::remove_all(host); }},
      {"no log folder in it", [](const fs::path& host) { fs::remove_all(host / "proj"); }},
      // (A read-only folder is no obstacle to root, which runs CI; a folder
      // where the file should be is one to everybody.)
      {"the log's name taken by a folder", [](const fs::path& host) { fs::create_directories(LogFileIn(host)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscCopy copy("nolog");
    c.prepare(copy.Host());
    const ProgramRun run = RunProgram("skirmish", copy.Flags() + " --vblanks 30", "", true);
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string says = "Log file \"/proj/vx2/vx2log.txt\" cannot be written on host0:";
    const size_t at = run.errors.find(says);
    EXPECT_NE(at, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find(says, at + 1), std::string::npos) << "reported more than once:\n" << run.errors;
    EXPECT_NE(run.output.find("console: stopped after 30 VBlanks"), std::string::npos) << run.output;
  }
}

// A flag in the wrong place is a usage error before anything runs: a
// console flag after the program's arguments, or a word that begins with '-'
// and is no flag of the console or the program. The program's own flags go
// through.
TEST(BootRun, FlagsInTheWrongPlaceAreUsageErrors) {
  struct Case {
    const char* args;  // after the disc and host flags
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"level=sample --vblanks 10", 2, "skirmish: console flag --vblanks after the program's arguments"},
      {"-vblanks 10", 2, "skirmish: unknown flag -vblanks (the console flag is --vblanks)"},
      {"--vblanks 10 -nosuchoption", 2, "skirmish: unknown flag -nosuchoption: no console flag, and no flag of skirmish"},
      {"--vblanks 10 -- --level=sample", 2, "skirmish: unknown flag --level"},
      {"--vblanks 10 -startscreennum=0 -b", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    DiscCopy copy("flags");
    const ProgramRun run = RunProgram("skirmish", copy.Flags() + " " + c.args, "", true);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    if (c.status == 2) {
      EXPECT_EQ(run.output.find("PS2System::Boot"), std::string::npos) << run.output;
    }
  }
}

// A start request or an option value that the program cannot take is
// refused with its name on stderr and status 2, nothing started: most before
// the console boots, the start request's level once the program reads it.
// A level of digits is a name like any other: one that names no game flow
// on the disc is refused as any other is.
TEST(BootRun, BadStartRequestsAndOptionValuesAreRefusedWithTheirNames) {
  struct Case {
    const char* program;
    const char* args;  // after --vblanks 200
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"campaign", "-fromloader -profile=0", 2, "campaign: option \"profile\" is \"0\": not a whole number from 1 to 3"},
      {"campaign", "-fromloader -profile=", 2, "campaign: option \"profile\" is \"\": not a whole number from 1 to 3"},
      {"campaign", "-fromloader -profile=7", 2, "campaign: option \"profile\" is \"7\""},
      {"campaign", "-fromloader -game=-1", 2, "campaign: option \"game\" is \"-1\": not a whole number from 1 to 3"},
      {"campaign", "-fromloader -profiletime=garbage", 2,
       "campaign: option \"profiletime\" is \"garbage\": not four whole numbers year:month:day:seconds"},
      {"campaign", "all.bfl", 2,
       "campaign: the start request is malformed: level \"all.bfl\" is a map list; campaign plays a map, a mission "
       "(.msn) or a game flow (.gfl)"},
      {"campaign", "-level=42", 2,
       "campaign: the start request is malformed: level \"42\" names no game flow on the disc (no game flow \"42\")"},
      {"skirmish", "netport=abc", 2, "skirmish: option \"netport\" is \"abc\": not a whole number from 0 to 65535"},
      {"skirmish", "netport=70000", 2, "skirmish: option \"netport\" is \"70000\""},
      {"skirmish", "netport=-1", 2, "skirmish: option \"netport\" is \"-1\""},
      {"skirmish", "net/create/GameType=99", 2,
       "skirmish: option \"net/create/gametype\" is \"99\": not a whole number from 0 to 8"},
      {"skirmish", "lanhost=yes", 2, "skirmish: option \"lanhost\" is \"yes\": not 0 or 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    HostFolder host("refused");
    const ProgramRun run = RunProgram(c.program,
                                      "--disc '" + BuiltDisc().string() + "' --host '" + host.Path().string() +
                                          "' --vblanks 200 " + c.args,
                                      "", true);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    EXPECT_EQ(run.output.find("stopped after"), std::string::npos) << "the run ends by itself: " << run.output;
    if (c.status == 2) {
      EXPECT_EQ(run.output.find("Game flow"), std::string::npos) << "nothing starts: " << run.output;
    }
  }
}

// What a player may have got wrong is named on stderr: a mistyped option
// (with the option it may mean), the network module missing from the disc
// or no module at all, start screens that the settings count but do not
// name. A mistyped option is a warning the run goes on past; a disc
// without its network module is damaged, and fails the run like any bad
// setting, though the game goes on without network play. Options the
// programs know, the game's kept settings among them, pass without a word.
TEST(BootRun, MistypedOptionsAMissingNetworkModuleAndUnnamedStartScreensAreNamed) {
  struct Case {
    const char* name;
    void (*damage)(const DiscCopy&);
    const char* args;  // after --vblanks 200
    int status;
    const char* says;  // null: no warning at all
  };
  const auto none = [](const DiscCopy&) {};
  const Case cases[] = {
      {"mistyped option", none, "startscreennum=0 levle=sample", 0,
       "Unknown option \"levle\" ignored; did you mean \"level\"? (--help lists the options)"},
      {"mistyped switch", none, "startscreennum=0 lanhots=1", 0,
       "Unknown option \"lanhots\" ignored; did you mean \"lanhost\"? (--help lists the options)"},
      {"options it knows", none, "startscreennum=0 level=sample -noplanner net/create/SessionName1=match", 0, nullptr},
      {"missing network module", [](const DiscCopy& d) { fs::remove(d.Disc() / "MODULES" / "TARN.IRX"); },
       "startscreennum=0", 1, "Network: the IOP module cdrom0:\\MODULES\\Tarn.irx is missing: network play cannot start"},
      // Random bytes: the LAN step asked for cannot bring the network up,
      // and the program ends at once.
      {"network module of random bytes",
       [](const DiscCopy& d) {
         std::string noise(50000, '\0');
         uint32_t x = 12345;
         for (char& ch : noise) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
         std::ofstream(d.Disc() / "MODULES" / "TARN.IRX", std::ios::binary | std::ios::trunc) << noise;
       },
       "startscreennum=0 lanhost=1", 1,
       "PS2NetLayer: the IOP module cdrom0:\\MODULES\\Tarn.irx cannot be loaded\n"
       "LanMatchFlow: the network configuration \"Loopback Ethernet\" is not supported or not connected"},
      {"unnamed start screens", none, "startscreennum=99", 1,
       "Start screens: startscreennum is 99, but options \"startscreen1\" to \"startscreen98\" are not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscCopy copy("mistakes");
    c.damage(copy);
    // The sample cards: the network's configuration is on the card in port 0.
    const ProgramRun run = RunProgram(
        "skirmish", copy.Flags() + " --mc '" + (BuiltDisc().parent_path() / "mc").string() + "' --vblanks 200 " + c.args,
        "", true);
    EXPECT_EQ(run.status, c.status) << run.output;
    if (c.says != nullptr) {
      EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    } else {
      EXPECT_EQ(run.output.find("Unknown option"), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find("is missing"), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.output.find("Cannot Load"), std::string::npos) << run.output;
  }
}

// A network configuration file that the card's library refuses (cut short)
// is said on stderr and fails the run; the LAN step asked for says why it
// cannot start, and the program ends.
TEST(BootRun, ARefusedNetworkConfigurationFileFailsTheRun) {
  DiscCopy copy("netcnf");
  const fs::path mc = copy.scratch.Path() / "mc";
  fs::copy(BuiltDisc().parent_path() / "mc", mc, fs::copy_options::recursive);
  const fs::path file = mc / "0" / "VXNETCNF" / "NETCNF.DAT";
  ASSERT_TRUE(fs::exists(file));
  fs::resize_file(file, fs::file_size(file) - 100);
  const ProgramRun run =
      RunProgram("skirmish", copy.Flags() + " --mc '" + mc.string() + "' --vblanks 600 startscreennum=0 lanhost=1", "",
                 true);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.errors.find("netcnf: the configuration file of the card in port 0 is refused (-20): "),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("LanMatchFlow: the memory card in slot 1 holds no Ethernet network configuration\n"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.output.find("stopped after"), std::string::npos) << "the run ends by itself: " << run.output;
}

// Little-endian words of a file's bytes.
uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}
uint32_t U16At(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}
size_t AlignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

// Where the resource chunk (tag, name) of the chunk files of an archive
// keeps the size of its body: the body follows at the next multiple of 16.
// The chunk files lie on 2048-byte sectors (tools/ArchiveWriter.h); each is
// laid out as tools/ChunkFileWriter.h writes it. 0 when no such chunk is
// found.
size_t FindChunk(const std::string& bytes, const std::string& tag, const std::string& name, size_t from = 0);

size_t FindChunkBodySize(const std::string& bytes, const std::string& tag, const std::string& name) {
  const size_t chunk = FindChunk(bytes, tag, name);
  if (chunk == 0) return 0;
  // Name, variant, the local list in a chunk of its own, then the body's
  // size.
  const size_t locals = AlignUp(chunk + 20, 4);
  return AlignUp(locals + U32At(bytes, locals + 8), 4);
}

// Where the resource chunk (tag, name) begins in the archive's bytes, in
// the first chunk file at or after `from`; 0 when there is none.
size_t FindChunk(const std::string& bytes, const std::string& tag, const std::string& name, size_t from) {
  const std::string fileTag("vrkfile\0", 8);
  const std::string chunkTag = tag + std::string(8 - tag.size(), '\0');
  for (size_t file = AlignUp(from, 2048); file + 16 <= bytes.size(); file += 2048) {
    if (bytes.compare(file, 8, fileTag) != 0) continue;
    const size_t fileEnd = file + U32At(bytes, file + 8);
    // The file's name list: a "symbols" chunk holding a count and the names.
    const size_t list = file + 16;
    std::vector<std::string> names;
    for (size_t at = list + 20, n = 0; n < U16At(bytes, list + 16); ++n) {
      names.push_back(bytes.c_str() + at);
      at += names.back().size() + 1;
    }
    for (size_t chunk = AlignUp(list + U32At(bytes, list + 8), 4); chunk + 16 <= fileEnd;) {
      const size_t size = U32At(bytes, chunk + 8);
      const uint32_t nameIndex = U16At(bytes, chunk + 16);
      if (bytes.compare(chunk, 8, chunkTag) == 0 && nameIndex < names.size() && names[nameIndex] == name) return chunk;
      if (size < 16) break;
      chunk = AlignUp(chunk + size, 4);
    }
  }
  return 0;
}

// Cuts the body of the resource chunk (tag, name) to `keep` bytes, as a
// chunk file damaged on the disc would hand it to its resource type; the
// chunk keeps its place, so the loader goes on with the next one. False when
// no such chunk is found or its body is not longer.
bool CutChunkBody(const fs::path& archive, const std::string& tag, const std::string& name, uint32_t keep) {
  std::string bytes = ReadText(archive);
  const size_t bodySize = FindChunkBodySize(bytes, tag, name);
  if (bodySize == 0 || U32At(bytes, bodySize) <= keep) return false;
  for (int i = 0; i < 4; ++i) bytes[bodySize + i] = static_cast<char>(keep >> (8 * i));
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  return true;
}

// Writes a little-endian word at `offset` of the body of the resource chunk
// (tag, name); false when there is no such chunk or the body is shorter.
bool PatchChunkBody(const fs::path& archive, const std::string& tag, const std::string& name, uint32_t offset,
                    uint32_t word) {
  std::string bytes = ReadText(archive);
  const size_t bodySize = FindChunkBodySize(bytes, tag, name);
  if (bodySize == 0 || U32At(bytes, bodySize) < offset + 4) return false;
  const size_t body = AlignUp(bodySize + 4, 16);
  for (int i = 0; i < 4; ++i) bytes[body + offset + i] = static_cast<char>(word >> (8 * i));
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  return true;
}

// Gives the resource chunk (tag, name) the name of index `index` of its
// file's symbol list (an index past the list's end names nothing); false
// when there is no such chunk.
bool RenameChunk(const fs::path& archive, const std::string& tag, const std::string& name, uint16_t index) {
  std::string bytes = ReadText(archive);
  const size_t chunk = FindChunk(bytes, tag, name);
  if (chunk == 0) return false;
  bytes[chunk + 16] = static_cast<char>(index);
  bytes[chunk + 17] = static_cast<char>(index >> 8);
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  return true;
}

// Flips one bit of the body of every resource chunk (tag, name) of the
// archive; the number of chunks changed.
int FlipChunkBodyBit(const fs::path& archive, const std::string& tag, const std::string& name, uint32_t offset, int bit) {
  std::string bytes = ReadText(archive);
  int flipped = 0;
  for (size_t chunk = FindChunk(bytes, tag, name); chunk != 0; chunk = FindChunk(bytes, tag, name, chunk + 1)) {
    const size_t locals = AlignUp(chunk + 20, 4);
    const size_t bodySize = AlignUp(locals + U32At(bytes, locals + 8), 4);
    if (U32At(bytes, bodySize) <= offset) continue;
    bytes[AlignUp(bodySize + 4, 16) + offset] ^= static_cast<char>(1 << bit);
    ++flipped;
  }
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  return flipped;
}

// One flipped bit in a model's drawing data gives VIF1 an invalid VIFcode,
// which stalls the frame's DMA chain until a cancel that never comes: the
// render device's watchdog reports the stall and the console ends the run
// with status 1, rather than running on with a picture of one colour.
TEST(BootRun, AModelWhoseDrawingDataStallsVif1EndsTheRun) {
  DiscCopy copy("vifstall");
  ASSERT_GT(FlipChunkBodyBit(copy.Archive(), "model", "soldier_body", 1259, 6), 0);
  const ProgramRun run = RunProgram("campaign", copy.Flags() + " --vblanks 1800 arena", "", true);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.errors.find("VIF1: invalid VIFcode 0x40000000; stalled until FBRST STC\n"), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("PS2RenderDevice VBlank timeout : "), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("console: VIF1 has been stalled on an invalid VIFcode for 60 VBlanks"), std::string::npos)
      << run.errors;
  EXPECT_EQ(run.output.find("stopped after"), std::string::npos) << run.output;
}

// A chunk that reads under no name (its name index past the file's symbol
// list) leaves what it held missing, and the run says so and fails: a
// level's region (each program names the level, rather than playing it
// empty) and the front end's record of the title (campaign ends at once,
// rather than showing a black screen for good).
TEST(BootRun, WhatANamelessChunkHeldIsReportedMissing) {
  struct Case {
    const char* program;
    const char* tag;
    const char* name;
    const char* args;
    const char* says;
    bool endsItself;
  };
  const Case cases[] = {
      {"skirmish", "region", "sample", "--vblanks 120 level=sample", "level sample: no region \"sample\" in its bigfile\n",
       false},
      {"campaign", "region", "checkpoint", "--vblanks 300 checkpoint",
       "Map \"checkpoint\": no region \"checkpoint\" in its bigfile\n", false},
      {"campaign", "tunedata", "festartscreens", "--vblanks 600",
       "festartscreens: the front end's record is missing (not in the data, or its chunk is damaged)\n"
       "campaign: the title of \"game\" cannot be shown; the run ends\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.name);
    DiscCopy copy("nameless");
    ASSERT_TRUE(RenameChunk(copy.Archive(), c.tag, c.name, 0xFFFF));
    const ProgramRun run = RunProgram(c.program, copy.Flags() + " " + c.args, "", true);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    EXPECT_EQ(run.output.find(std::string("region ") + c.name + ": creature"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("stopped after") == std::string::npos, c.endsItself) << run.output;
  }
}

// The sample's chunks with one of them damaged: the game plays on without
// what the chunk held, and the loss is reported on stderr, naming the
// resource, and ends the run with status 1.
TEST(BootRun, DamagedChunksOfTheSampleLevelAreReportedAndFailTheRun) {
  struct Case {
    const char* tag;
    const char* name;
    uint32_t keep;  // bytes of the body left
    const char* says;
    const char* file = "levels/sample.bg2";
    int lines = 2;  // 0: the loss shows again later
  };
  const Case cases[] = {
      {"model", "arm", 8, "model arm: the chunk is cut short or corrupt; the model is dropped\n"},
      {"etpdata", "cinetrigger", 3, "etpdata cinetrigger: "},
      {"animreel", "arm_wave", 2, "animreel arm_wave: the reel's header is cut short or wrong; the reel is dropped\n"},
      {"animreel", "arm_wave", 4, "animreel arm_wave: the reel's header is cut short or wrong; the reel is dropped\n"},
      {"animreel", "arm_wave", 8, "animreel arm_wave: the reel's header is cut short or wrong; the reel is dropped\n"},
      {"planinfo", "sample.pln", 0, "ERROR: plan data: the \"planinfo\" chunk is cut short (its header: 16 bytes, 0 there)"},
      {"planinfo", "sample.pln", 16, "ERROR: plan data: the \"planinfo\" chunk is cut short (its body: "},
      {"planinfo", "sample.pln", 24, "ERROR: plan data: the \"planinfo\" chunk is cut short (its body: "},
      {"strtable", "ui/keyboard", 20, "StringTable ui/keyboard (chunk 'strtable'): data cut short, kept ", "UIKeyboard.bg2"},
      {"animatio", "wave", 40, "ERROR: AnimClass wave (chunk 'animatio'): damaged", "levels/sample.bg2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.name + " cut to " + std::to_string(c.keep) + " bytes");
    DiscCopy copy("damaged");
    ASSERT_TRUE(CutChunkBody(copy.Archive(), c.tag, c.name, c.keep));
    const ProgramRun run = RunProgram("skirmish", copy.Flags() + " --vblanks 120 level=sample", "", true);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    // The reader's report once, then the loader's line naming the chunk file.
    const size_t at = run.errors.find(c.says);
    EXPECT_EQ(run.errors.find(c.says, at + 1), std::string::npos) << "reported more than once:\n" << run.errors;
    const std::string chunk = std::string("*** Chunk file /proj/vx2/") + c.file + ", chunk '" + c.tag + "' \"" +
                              c.name + "\": damaged, as reported above\n";
    EXPECT_NE(run.errors.find(chunk), std::string::npos) << run.errors;
    if (c.lines > 0)
      EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), c.lines) << "lines:\n" << run.errors;
  }
}

// A script package whose import count does not match its lists (65536
// written over the count and the first import reads as 0 imports and one
// class) is refused, naming the package, and the run fails.
TEST(BootRun, AScriptPackageThatDoesNotEndWithItsClassListIsRefused) {
  DiscCopy copy("package");
  // The body: version (2 bytes and 2 of padding), stamp (4), then the
  // import count.
  ASSERT_TRUE(PatchChunkBody(copy.Archive(), "bpackage", "samplecreature", 8, 65536));
  const ProgramRun run = RunProgram("skirmish", copy.Flags() + " --vblanks 120 level=sample", "", true);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.errors.find("Script package 'samplecreature' is damaged (the body goes on past its class list); not loaded.\n"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("chunk 'bpackage' \"samplecreature\": damaged, as reported above\n"), std::string::npos)
      << run.errors;
}

TEST(BootRun, ScreenshotEveryMakesItsFolder) {
  HostFolder host("every");
  const fs::path dir = host.Path() / "shots" / "deeper";
  const ProgramRun run = RunProgram("skirmish", "--disc '" + BuiltDisc().string() + "' --host '" + host.Path().string() +
                                                    "' --vblanks 10 --screenshot-every '5:" + dir.string() + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(dir / "frame-000005.png"));
  EXPECT_TRUE(fs::exists(dir / "frame-000010.png"));
}

// The log file that "game.ini" names begins with the start-up lines and
// receives every later line and error report, with DOS line ends (here of
// both bigfiles of start-up, damaged alike, of the player HUD's segment
// description the HUD's bigfile did not bring, of the dialogs' and the
// keyboard's bigfiles, and of the match player's bigfile and class; the
// start screen, damaged too, is left out).
TEST(BootRun, TheLogFileHoldsTheStartUpAndTheErrorReports) {
  DiscCopy copy("log");
  ReplaceInFile(copy.Archive(), "vrkfile", "vrkjunk");
  const ProgramRun run = RunProgram("skirmish", copy.Flags() + " --vblanks 10 startscreennum=0");
  EXPECT_EQ(run.status, 1) << run.output;
  const std::string log = ReadText(LogFileIn(copy.Host()));
  EXPECT_EQ(log,
            "PS2System::Boot - argv[0]=\"cdrom0:\\SKIRMISH.ELF;1\"\r\n"
            "Disk Type= PlayStation2 DVD\r\n"
            "*** Error loading chunk file /proj/vx2/MPCode.bg2: Invalid file header\r\n"
            "*** Error loading chunk file /proj/vx2/MPHUD.bg2: Invalid file header\r\n"
            "PlayerHUD : no segment description \"hudsegment_mp\"\r\n"
            "*** Error loading chunk file /proj/vx2/UIDialogs.bg2: Invalid file header\r\n"
            "*** Error loading chunk file /proj/vx2/UIKeyboard.bg2: Invalid file header\r\n"
            "*** Error loading chunk file /proj/vx2/marlow_net.bg2: Invalid file header\r\n"
            "PlayerState: no creature class \"marlow_net\"; the match's players spawn without a body\r\n");
}

// With the real-time clock the IOP starts the file server beside the EE: the
// bind waits for it to register, every time. With option "b" each run starts
// up (reading "game.ini" and opening the log file through the file server),
// shuts down and ends by itself; the VBlank limit only guards against a hang.
TEST(BootRun, RealTimeBootsBindTheFileServerEveryTime) {
  constexpr int kRuns = 50;
  constexpr int kAtOnce = 10;
  Scratch host("realtime");
  for (int first = 0; first < kRuns; first += kAtOnce) {
    std::vector<FILE*> pipes;
    for (int i = first; i < first + kAtOnce; ++i) {
      const fs::path dir = host.Path() / std::to_string(i);
      fs::create_directories(dir / "proj" / "vx2");
      const std::string command = "timeout 60 '" + (BinDir() / "skirmish").string() + "' --realtime --disc '" +
                                  BuiltDisc().string() + "' --host '" + dir.string() + "' --vblanks 600 b=1 2>&1";
      pipes.push_back(popen(command.c_str(), "r"));
    }
    for (size_t i = 0; i < pipes.size(); ++i) {
      ASSERT_NE(pipes[i], nullptr);
      std::string output;
      std::array<char, 4096> buf{};
      size_t got;
      while ((got = fread(buf.data(), 1, buf.size(), pipes[i])) > 0) output.append(buf.data(), got);
      const int raw = pclose(pipes[i]);
      const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      EXPECT_EQ(status, 0) << "run " << first + i << "\n" << output;
      EXPECT_EQ(output, kDiscBootLines) << "run " << first + i;
      // game.ini came through the file server: it named the log file.
      EXPECT_TRUE(fs::exists(LogFileIn(host.Path() / std::to_string(first + i))));
    }
  }
}

TEST(IopModuleDeathTest, AModuleThatCannotLoadEndsTheProgramWithStatusMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(console::test::RunOnEe([] {
                LoadIopModule("cdrom0:", "\\MODULES\\", "NOSUCH.IRX", 0, nullptr);
                std::printf("came back\n");
              }),
              ::testing::ExitedWithCode(255), "");
}

// Text matched exactly by a death test's regular expression.
std::string Literally(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

// The start-up's module loads (the boot with its IOP image, the controller
// modules, the file server when the file system is made), from the disc and
// from the host. Each runs in a fresh process, so the IOP's list holds
// exactly what that start-up loaded, in its order, with the paths it used.
TEST(IopModuleBootDeathTest, TheStartUpLoadsItsModulesInOrderFromTheModuleDirectory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* programPath;
    const char* modules;  // id, name and path of each resident module
  };
  const Case cases[] = {
      {"cdrom0:\\SKIRMISH.ELF;1",
       "1 sio2man cdrom0:\\MODULES\\SIO2MAN.IRX;1\n"
       "2 dbcman cdrom0:\\MODULES\\DBCMAN.IRX;1\n"
       "3 sio2d cdrom0:\\MODULES\\SIO2D.IRX;1\n"
       "4 VRK_FSRV cdrom0:\\MODULES\\DISCIO.IRX;1\n"},
      {"host0:skirmish.elf",
       "1 sio2man host0:/proj/engine/bin/SIO2MAN.IRX\n"
       "2 dbcman host0:/proj/engine/bin/DBCMAN.IRX\n"
       "3 sio2d host0:/proj/engine/bin/SIO2D.IRX\n"
       "4 VRK_FSRV host0:/proj/engine/bin/discio.IRX\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.programPath);
    EXPECT_EXIT(
        {
          // A host boot finds the IOP image and the file server in the
          // host's module directory.
          const fs::path host = boot_test::UseSampleDisc("vx_modules");
          const fs::path hostModules = host / "proj" / "engine" / "bin";
          fs::create_directories(hostModules);
          fs::copy_file(BuiltDisc() / "MODULES" / "IOPRP300.IMG", hostModules / "IOPRP300.IMG");
          fs::copy_file(BuiltDisc() / "MODULES" / "DISCIO.IRX", hostModules / "discio.IRX");
          console::test::RunOnEe([&] {
            vrk::CommandLine::Create();
            CreatePS2System();
            char* argv[] = {const_cast<char*>(c.programPath)};
            GetPS2System()->Boot(1, argv);
            GetPS2System()->LoadControllerModules();
            CreateFileSystem();
            UnloadIopModule("no such module");  // absent: nothing happens
            DestroyFileSystem();
            DestroyPS2System();
            vrk::CommandLine::Destroy();
          });
          std::string list = "modules:\n";
          for (const console::sif::ResidentModule& m : console::sif::ResidentModules())
            list += std::to_string(m.id) + " " + m.name + " " + m.path + "\n";
          std::fprintf(stderr, "%send of modules\n", list.c_str());
          fs::remove_all(host);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), Literally(std::string("modules:\n") + c.modules + "end of modules\n"));
  }
}
}  // namespace
