// Program entry: the console's flags, the program's argv, stopping after N
// VBlanks, exit codes and the deadlock report. The probe program runs as a
// subprocess.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "console/core/Settings.h"
#include "ConsoleTest.h"

namespace console::test {
namespace {

// A program whose one flag is -cd.
bool CdIsAFlag(const char* arg) { return std::string(arg) == "-cd"; }

// ... whose "level" takes letters only.
std::string LevelOfLetters(const char* arg) {
  const std::string a(arg);
  if (a.rfind("level=", 0) != 0) return "";
  for (char ch : a.substr(6))
    if (!std::isalpha(static_cast<unsigned char>(ch))) return "option \"level\" is \"" + a.substr(6) + "\": not letters";
  return "";
}

CommandLine Parse(std::vector<const char*> args, bool (*isProgramFlag)(const char*) = CdIsAFlag) {
  args.insert(args.begin(), "/some/where/skirmish");
  return ParseCommandLine(static_cast<int>(args.size()), args.data(), isProgramFlag, LevelOfLetters);
}

TEST(ConsoleEntry, FlagsComeBeforeTheProgramArguments) {
  CommandLine cl = Parse({"--disc", "d", "--host=h", "--mc", "cards", "--vblanks", "25", "--realtime", "-cd",
                          "level=x", "word"});
  ASSERT_EQ(cl.outcome, CommandLine::Outcome::Run);
  EXPECT_EQ(cl.settings.discDir, "d");
  EXPECT_EQ(cl.settings.hostDir, "h");
  EXPECT_EQ(cl.settings.mcDir, "cards");
  EXPECT_EQ(cl.settings.vblankLimit, 25u);
  EXPECT_TRUE(cl.settings.realtime);
  EXPECT_FALSE(cl.settings.hostBoot);
  EXPECT_EQ(cl.settings.programName, "skirmish");
  EXPECT_EQ(cl.programArgs, (std::vector<std::string>{"-cd", "level=x", "word"}));

  cl = Parse({"--host-boot", "--", "-cd", "3"});
  ASSERT_EQ(cl.outcome, CommandLine::Outcome::Run);
  EXPECT_TRUE(cl.settings.hostBoot);
  EXPECT_EQ(cl.settings.vblankLimit, 0u);
  EXPECT_EQ(cl.programArgs, (std::vector<std::string>{"-cd", "3"}));

  cl = Parse({});
  EXPECT_EQ(cl.settings.discDir, "./disc");
  EXPECT_EQ(cl.settings.hostDir, ".");
  EXPECT_TRUE(cl.programArgs.empty());
}

TEST(ConsoleEntry, BadFlagsAreReported) {
  struct Case {
    std::vector<const char*> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "unknown console flag --frobnicate"},
      {{"--disc"}, "--disc needs a value"},
      {{"--disc="}, "--disc needs a folder"},
      {{"--vblanks", "0"}, "--vblanks needs a positive whole number"},
      {{"--vblanks", "12x"}, "--vblanks needs a positive whole number"},
      {{"--vblanks", "-4"}, "--vblanks needs a positive whole number"},
      {{"--vblanks", "99999999999999999999999"}, "--vblanks needs a positive whole number"},
      {{"--realtime=yes"}, "--realtime takes no value"},
      // Among the program's arguments a word that begins with '-' is one of
      // the program's flags, or a mistake.
      {{"level=x", "--vblanks", "10"}, "console flag --vblanks after the program's arguments: console flags come first"},
      {{"-cd", "--window"}, "console flag --window after the program's arguments"},
      {{"--", "--vblanks=10"}, "console flag --vblanks after the program's arguments"},
      {{"-vblanks", "10"}, "unknown flag -vblanks (the console flag is --vblanks)"},
      {{"--disc", "d", "-nosuch=1"}, "unknown flag -nosuch: no console flag, and no flag of skirmish"},
      {{"word", "--"}, "unknown flag --: no console flag, and no flag of skirmish"},
      // Without drawing there is no picture to take, in whichever order.
      {{"--no-draw", "--screenshot", "5:a.png"}, "--no-draw leaves no picture for --screenshot to take"},
      {{"--screenshot-every=5:shots", "--no-draw"}, "--no-draw leaves no picture for --screenshot-every to take"},
      {{"--no-draw", "--frame-crc", "crc.txt"}, "--no-draw leaves no picture for --frame-crc to take"},
      {{"--window", "--no-draw"}, "--no-draw leaves no picture for --window (or WINDOW=1) to take"},
      {{"--no-draw=1"}, "--no-draw takes no value"},
      // A value the program cannot take: the program's own reason.
      {{"-cd", "level=x1"}, "option \"level\" is \"x1\": not letters"},
  };
  for (const Case& c : cases) {
    CommandLine cl = Parse(c.args);
    EXPECT_EQ(cl.outcome, CommandLine::Outcome::Error) << c.says;
    EXPECT_NE(cl.error.find(c.says), std::string::npos) << cl.error;
  }
  // Without the program's flags to check against, only the console's are.
  EXPECT_EQ(Parse({"-anything"}, nullptr).outcome, CommandLine::Outcome::Run);
  EXPECT_EQ(Parse({"-anything", "--vblanks", "1"}, nullptr).outcome, CommandLine::Outcome::Error);
  EXPECT_EQ(Parse({"--disc", "d", "--help", "--bogus"}).outcome, CommandLine::Outcome::Help);
  CommandLine cl = Parse({"--no-draw", "--realtime", "--wav", "out.wav"});
  EXPECT_EQ(cl.outcome, CommandLine::Outcome::Run) << cl.error;
  EXPECT_TRUE(cl.settings.noDraw);
  EXPECT_FALSE(Parse({}).settings.noDraw);
}

TEST(ConsoleEntry, BootPathNamesTheDiscOrTheHost) {
  Settings s;
  s.programName = "skirmish";
  EXPECT_EQ(BootPath(s), "cdrom0:\\SKIRMISH.ELF;1");
  s.hostBoot = true;
  EXPECT_EQ(BootPath(s), "host0:skirmish.elf");
}

TEST(ConsoleEntry, ProgramRunsOnTheMainThreadUntilTheVBlankLimit) {
  ProbeRun run = RunProbe("--vblanks 10");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "argc=1\n"
            "argv[0]=cdrom0:\\CONSOLE_ENTRY_PROBE.ELF;1\n"
            "thread=1 priority=1\n"
            "console: stopped after 10 VBlanks\n");

  run = RunProbe("--host-boot --vblanks=2 -- -probe-flag word");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("argc=3\nargv[0]=host0:console_entry_probe.elf\nargv[1]=-probe-flag\nargv[2]=word\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("console: stopped after 2 VBlanks\n"), std::string::npos);

  // The same with the real-time clock (its length is not checked).
  run = RunProbe("--realtime --vblanks 3");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("console: stopped after 3 VBlanks\n"), std::string::npos) << run.output;
}

TEST(ConsoleEntry, AHostCallGivesUpTheCpuOnlyInRealTime) {
  EXPECT_EQ(RunProbe("hostcall").output, "other thread ran during the host call: no\n");
  EXPECT_EQ(RunProbe("--realtime hostcall").output, "other thread ran during the host call: yes\n");
}

// A long spin naps between its turns in real time, and keeps the CPU as a
// spin does: headless the same program behaves alike.
TEST(ConsoleEntry, ASpinningThreadKeepsTheCpuAndItsInterrupts) {
  for (const char* flags : {"spin", "--realtime spin"}) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(RunProbe(flags).output,
              "vblanks counted, clock spin lasted, other thread ran during the spin: no\nafter it: yes\n");
  }
}

TEST(ConsoleEntry, ExitStatusIsTheProgramsResult) {
  EXPECT_EQ(RunProbe("exit 7").status, 7);
  EXPECT_EQ(RunProbe("exit 0").status, 0);
}

TEST(ConsoleEntry, HelpListsEveryFlag) {
  ProbeRun run = RunProbe("--help");
  EXPECT_EQ(run.status, 0);
  for (const char* flag : {"--disc DIR", "--host DIR", "--mc DIR", "--host-boot", "--vblanks N", "--realtime", "--help"})
    EXPECT_NE(run.output.find(flag), std::string::npos) << flag;

  EXPECT_NE(run.output.find("-probe-flag        accepted and printed"), std::string::npos) << run.output;

  run = RunProbe("--bogus");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("unknown console flag --bogus"), std::string::npos);
}

// A flag in the wrong place ends the run before the console boots, instead
// of reaching the program unseen while the console runs without its limit.
TEST(ConsoleEntry, AFlagThatIsNoneOfTheConsolesOrTheProgramsIsAUsageError) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"-vblanks 3", "console_entry_probe: unknown flag -vblanks (the console flag is --vblanks)\n"},
      {"word --vblanks 3", "console_entry_probe: console flag --vblanks after the program's arguments"},
      {"-nosuch", "console_entry_probe: unknown flag -nosuch: no console flag, and no flag of console_entry_probe\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ProbeRun run = RunProbe(c.args);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("argc="), std::string::npos) << "the program ran:\n" << run.output;
  }
}

// VIF1 stalled on an invalid VIFcode stays stalled until the program
// cancels the stall; one that nothing cancels within 60 VBlanks would hang
// the console with a frozen picture, so the run ends with status 1.
TEST(ConsoleEntry, AVif1StallThatNothingCancelsEndsTheRun) {
  ProbeRun run = RunProbe("--vblanks 200 vif-stall 100000");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("VIF1: invalid VIFcode 0x40000000; stalled until FBRST STC\n"
                            "console: VIF1 has been stalled on an invalid VIFcode for 60 VBlanks and nothing cancels "
                            "the stall: the DMA chain cannot go on (damaged drawing data?); the run ends\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("stopped after"), std::string::npos) << run.output;
  run = RunProbe("--vblanks 200 vif-stall 30");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("stall cancelled\nconsole: stopped after 200 VBlanks\n"), std::string::npos) << run.output;
}

TEST(ConsoleEntry, DeadlockIsReportedNotHung) {
  struct Case {
    const char* args;
    const char* why;
  };
  const Case cases[] = {
      {"--vblanks 100000 deadlock", "no event can wake one (at cycle 0, after 0 VBlanks)"},
      // Handlers might wake a thread; after ten minutes of console time without
      // one doing so, the wait counts as stuck too.
      {"deadlock-vblank", "no interrupt handler has woken one for 10 minutes of console time"},
  };
  for (const Case& c : cases) {
    ProbeRun run = RunProbe(c.args);
    EXPECT_EQ(run.status, 3) << c.args;  // not 124: timeout did not have to end it
    EXPECT_NE(run.output.find(std::string("console: deadlock: every thread of both CPUs waits and ") + c.why),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("EE thread 1 (priority 1) waits for semaphore 1"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("stopped after"), std::string::npos);
  }
}

#ifndef VX_SANITIZE
// Too small an address space for the console's memories (the sanitizers
// need far more for themselves): the program says why and ends as other
// start-up failures do, with status 1.
TEST(ConsoleEntry, MemoriesThatCannotBeMappedEndTheRunWithStatus1) {
  ProbeRun run = RunProbe("--vblanks 1", "ulimit -v 409600; ");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("console: cannot map"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("the address-space limit (ulimit -v 409600) is too small"), std::string::npos)
      << run.output;
}
#endif

// The probe run with `args`, sent SIGTERM once its output holds `ready`:
// all it printed, and how it ended.
struct SignalledRun {
  std::string output;
  bool exited = false;
  int status = -1;  // the exit status, or the signal that ended it
};

SignalledRun TerminateProbeWhen(std::vector<std::string> args, const std::string& ready) {
  std::array<char, 4096> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  std::string exe = n > 0 ? std::string(self.data(), static_cast<size_t>(n)) : std::string();
  exe = exe.substr(0, exe.rfind('/')) + "/console_entry_probe";
  args.insert(args.begin(), exe);
  int fds[2];
  SignalledRun run;
  if (pipe(fds) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  // Reads until the probe closes its output; the signal goes once `ready`
  // is there, and a probe that never gets there is killed after a minute.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool sent = false;
  for (;;) {
    if (!sent && run.output.find(ready) != std::string::npos) sent = kill(pid, SIGTERM) == 0;
    if (std::chrono::steady_clock::now() > until) kill(pid, SIGKILL);
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t got = read(fds[0], buf, sizeof buf);
    if (got <= 0) break;
    run.output.append(buf, static_cast<size_t>(got));
  }
  close(fds[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  run.exited = WIFEXITED(raw);
  run.status = run.exited ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? WTERMSIG(raw) : -1;
  return run;
}

// With the real-time clock SIGTERM presses the power button once the
// program armed it: its power-off callback runs and the program powers the
// console off (status 0). Before the button is armed, and headless,
// SIGTERM ends the process as it always does.
TEST(ConsoleEntry, SigtermPressesThePowerButtonInRealTime) {
  SignalledRun run = TerminateProbeWhen({"--realtime", "--vblanks", "36000", "power-button"}, "waiting for");
  EXPECT_TRUE(run.exited) << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("console: SIGTERM presses the power button at VBlank "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("the power button was pressed\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("console: stopped after"), std::string::npos) << run.output;

  struct Case {
    std::vector<std::string> args;
    const char* ready;
  };
  const Case ended[] = {
      {{"--realtime", "--vblanks", "36000"}, "thread="},   // never armed
      {{"--vblanks", "100000000"}, "thread="},             // headless
  };
  for (const Case& c : ended) {
    run = TerminateProbeWhen(c.args, c.ready);
    EXPECT_FALSE(run.exited) << run.output;
    EXPECT_EQ(run.status, SIGTERM) << run.output;
    EXPECT_EQ(run.output.find("the power button was pressed"), std::string::npos) << run.output;
  }
}

#ifdef VX_SANITIZE
// EE threads run on stacks in the shared EE memory; a sanitizer report raised
// there must reach the output and fail the run, whatever the environment says.
TEST(ConsoleEntry, SanitizerReportsOnAnEeThreadFailTheRun) {
  struct Case {
    const char* mode;
    const char* report;
  };
  const Case cases[] = {
      {"heap-overflow", "ERROR: AddressSanitizer: heap-buffer-overflow"},
      {"ubsan", "runtime error: signed integer overflow"},
  };
  for (const Case& c : cases) {
    ProbeRun run = RunProbe(std::string("--vblanks 100 ") + c.mode);
    EXPECT_NE(run.status, 0) << c.mode << "\n" << run.output;
    EXPECT_NE(run.status, 124) << c.mode << ": hung";
    // Below -O2 the undefined-behaviour check sees the store past the
    // block first; either report ends the run.
    const bool reported = run.output.find(c.report) != std::string::npos ||
                          (std::string(c.mode) == "heap-overflow" &&
                           run.output.find("with insufficient space for an object") != std::string::npos);
    EXPECT_TRUE(reported) << run.output;
    EXPECT_EQ(run.output.find("came back"), std::string::npos) << run.output;
  }
}
#endif

}  // namespace
}  // namespace console::test
