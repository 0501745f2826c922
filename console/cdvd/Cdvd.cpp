// The CD/DVD library over the disc folder, and the system configuration.
#include "console/cdvd/Cdvd.h"

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "console/core/Clock.h"
#include "console/core/internal/Interrupts.h"
#include "console/core/internal/Scheduler.h"
#include "console/core/Settings.h"
#include "console/ee/Kernel.h"

namespace {

std::atomic<int> g_language{SCE_ENGLISH_LANGUAGE};
std::atomic<int> g_dateNotation{SCE_MMDDYYYY};
std::atomic<int> g_media{SCECdDVD};

std::mutex g_powerMu;
sceCdPOffCallbackFunc g_powerOff = nullptr;
void* g_powerOffParam = nullptr;

// The power button of --power-off-at and of SIGTERM: a VBlank-start
// handler, first in its chain, presses it at the VBlank the flag names, or
// at the first after the signal came. Installed by the library's first
// initialisation after power-on, on the EE.
std::atomic<bool> g_powerButtonArmed{false};
// SIGTERM's: whether the handler is installed, whether the button is armed
// for it (read by the signal handler), whether a press waits for the next
// VBlank, and whether a signal came already.
std::atomic<bool> g_sigtermInstalled{false};
std::atomic<bool> g_sigtermArmed{false};
std::atomic<bool> g_sigtermPress{false};
std::atomic<bool> g_sigtermCame{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets these");

int PowerButtonAtVBlank(int /*cause*/) {
  const uint64_t at = console::GetSettings().powerOffVBlank;
  const bool signalled = g_sigtermPress.exchange(false);
  if (signalled) {
    std::printf("console: SIGTERM presses the power button at VBlank %llu\n",
                static_cast<unsigned long long>(console::VBlankCount()));
    std::fflush(stdout);
  }
  if (signalled || (at != 0 && console::VBlankCount() == at)) console::PressPowerButton();
  return 1;  // the rest of the chain runs too
}

void ArmPowerButton() {
  const bool signal = g_sigtermInstalled.load();
  if ((console::GetSettings().powerOffVBlank == 0 && !signal) || g_powerButtonArmed.exchange(true)) return;
  AddIntcHandler(console::kIntcVBlankStart, PowerButtonAtVBlank, 0);
  EnableIntc(console::kIntcVBlankStart);
  if (signal) g_sigtermArmed = true;
}

// Unarmed, or the second time, SIGTERM does what it would without us.
void OnSigterm(int) {
  if (!g_sigtermArmed.load() || g_sigtermCame.exchange(true)) {
    ::signal(SIGTERM, SIG_DFL);
    ::raise(SIGTERM);
    return;
  }
  g_sigtermPress = true;
}

bool DiscPresent() {
  struct stat st;
  return ::stat(console::GetSettings().discDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint8_t ToBcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// The console's clock runs in Japan time.
constexpr long kClockZoneSeconds = 9 * 3600;

void ToClock(const std::tm& t, sceCdCLOCK* c) {
  c->stat = 0;
  c->second = ToBcd(t.tm_sec);
  c->minute = ToBcd(t.tm_min);
  c->hour = ToBcd(t.tm_hour);
  c->pad = 0;
  c->day = ToBcd(t.tm_mday);
  c->month = ToBcd(t.tm_mon + 1);
  c->year = ToBcd(t.tm_year % 100);
}

}  // namespace

int sceCdInit(int mode) {
  console::DeliveryPoint();
  if (mode == SCECdINIT || mode == SCECdINoD) ArmPowerButton();
  return mode == SCECdINIT || mode == SCECdINoD || mode == SCECdEXIT ? 1 : 0;
}

int sceCdDiskReady(int /*mode*/) {
  console::DeliveryPoint();
  // No drive to spin up: the folder is either there or not.
  return DiscPresent() ? SCECdComplete : SCECdNotReady;
}

int sceCdGetDiskType() {
  console::DeliveryPoint();
  return DiscPresent() ? SCECdPS2DVD : SCECdNODISC;
}

int sceCdMmode(int media) {
  console::DeliveryPoint();
  if (media != SCECdCD && media != SCECdDVD) return 0;
  g_media = media;
  return 1;
}

int sceCdSync(int /*mode*/) {
  console::DeliveryPoint();
  return 0;  // commands complete within their calls
}

int sceCdStatus() {
  console::DeliveryPoint();
  return DiscPresent() ? SCECdStatSpin : SCECdStatShellOpen;
}

sceCdPOffCallbackFunc sceCdPOffCallback(sceCdPOffCallbackFunc func, void* param) {
  std::lock_guard<std::mutex> lock(g_powerMu);
  sceCdPOffCallbackFunc previous = g_powerOff;
  g_powerOff = func;
  g_powerOffParam = param;
  return previous;
}

int sceCdPowerOff(int* status) {
  if (status) *status = 0;
  std::fflush(nullptr);
  console::StopConsole(0);
}

int sceCdReadClock(sceCdCLOCK* clock) {
  if (!clock) return 0;
  std::time_t now = std::time(nullptr) + kClockZoneSeconds;
  std::tm t{};
  gmtime_r(&now, &t);
  ToClock(t, clock);
  return 1;
}

int sceScfGetLanguage() { return g_language.load(); }
int sceScfGetDateNotation() { return g_dateNotation.load(); }

int sceScfGetTimeZone() { return console::GetSettings().timeZoneMinutes; }
int sceScfGetDaylightSaving() { return console::GetSettings().summerTime ? 1 : 0; }

void sceScfGetLocalTimefromRTC(sceCdCLOCK* clock) {
  if (!clock) return;
  std::tm t{};
  t.tm_sec = FromBcd(clock->second);
  t.tm_min = FromBcd(clock->minute);
  t.tm_hour = FromBcd(clock->hour);
  t.tm_mday = FromBcd(clock->day);
  t.tm_mon = FromBcd(clock->month) - 1;
  t.tm_year = FromBcd(clock->year) + 100;
  const long zone = 60L * (sceScfGetTimeZone() + (sceScfGetDaylightSaving() ? 60 : 0));
  std::time_t localSeconds = timegm(&t) - kClockZoneSeconds + zone;
  std::tm local{};
  gmtime_r(&localSeconds, &local);
  uint8_t stat = clock->stat;
  ToClock(local, clock);
  clock->stat = stat;
}

namespace console {

void SetConsoleLanguage(int language) { g_language = language; }
void SetConsoleDateNotation(int notation) { g_dateNotation = notation; }

void PressPowerButtonOnSigterm() {
  if (g_sigtermInstalled.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = OnSigterm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

void PowerOnCdvd() {
  g_language = SCE_ENGLISH_LANGUAGE;
  g_dateNotation = SCE_MMDDYYYY;
  g_media = SCECdDVD;
  g_powerButtonArmed = false;
  g_sigtermArmed = false;
  g_sigtermPress = false;
  g_sigtermCame = false;
  std::lock_guard<std::mutex> lock(g_powerMu);
  g_powerOff = nullptr;
  g_powerOffParam = nullptr;
}

void PressPowerButton() {
  sceCdPOffCallbackFunc func;
  void* param;
  {
    std::lock_guard<std::mutex> lock(g_powerMu);
    func = g_powerOff;
    param = g_powerOffParam;
  }
  if (!func) StopConsole(0);
  func(param);
}

}  // namespace console
