// The CD/DVD library (EE side) and the system configuration, at global scope
// under the console's names. The drive holds the disc folder
// (console::GetSettings().discDir): a PlayStation 2 DVD, always ready.
#pragma once
#include <cstdint>

// sceCdInit modes.
inline constexpr int SCECdINIT = 0x00;
inline constexpr int SCECdINoD = 0x01;  // initialise without waiting for the drive
inline constexpr int SCECdEXIT = 0x05;  // shut the library down

// Disc types (sceCdGetDiskType).
inline constexpr int SCECdNODISC = 0x00;
inline constexpr int SCECdDETCT = 0x01;  // still detecting
inline constexpr int SCECdPSCD = 0x10;
inline constexpr int SCECdPSCDDA = 0x11;
inline constexpr int SCECdPS2CD = 0x12;
inline constexpr int SCECdPS2CDDA = 0x13;
inline constexpr int SCECdPS2DVD = 0x14;
inline constexpr int SCECdCDDA = 0xFD;
inline constexpr int SCECdDVDV = 0xFE;
inline constexpr int SCECdIllgalMedia = 0xFF;

// Media modes (sceCdMmode).
inline constexpr int SCECdCD = 1;
inline constexpr int SCECdDVD = 2;

// Drive states (sceCdDiskReady) and status bits (sceCdStatus).
inline constexpr int SCECdComplete = 0x02;
inline constexpr int SCECdNotReady = 0x06;
inline constexpr int SCECdStatStop = 0x00;
inline constexpr int SCECdStatShellOpen = 0x01;  // tray open
inline constexpr int SCECdStatSpin = 0x02;

// 1 for the modes above, 0 for any other. The first initialisation after
// power-on arms the power button of the console flag --power-off-at N: at
// VBlank N it is pressed (console::PressPowerButton) from the VBlank-start
// interrupt; and that of SIGTERM (console::PressPowerButtonOnSigterm).
int sceCdInit(int mode);
// SCECdComplete when the disc folder is there, else SCECdNotReady (for
// either mode: there is no drive to wait for).
int sceCdDiskReady(int mode);
int sceCdGetDiskType();
// 1 for SCECdCD or SCECdDVD, 0 otherwise.
int sceCdMmode(int media);
// 0 when no command is running (mode 0 waits, 1 asks); commands complete at
// once here.
int sceCdSync(int mode);
// The drive status: SCECdStatShellOpen when there is no disc folder, else
// SCECdStatSpin. sceCdGetDiskType gives SCECdNODISC without the folder.
int sceCdStatus();

// The power-off callback runs in interrupt context when the console's power
// button is pressed (console::PressPowerButton). Gives the previous callback.
using sceCdPOffCallbackFunc = void (*)(void* param);
sceCdPOffCallbackFunc sceCdPOffCallback(sceCdPOffCallbackFunc func, void* param);
// Turns the console off: *status gets 0 and the program ends (status 0).
[[noreturn]] int sceCdPowerOff(int* status);

// The real-time clock, in binary-coded decimal fields as the console keeps it.
// It runs in Japan time (UTC+9), as the console's clock does; the system
// configuration converts its readings to local time.
struct sceCdCLOCK {
  uint8_t stat;
  uint8_t second;
  uint8_t minute;
  uint8_t hour;
  uint8_t pad;
  uint8_t day;
  uint8_t month;
  uint8_t year;  // two digits
};
static_assert(sizeof(sceCdCLOCK) == 8);
// 1 on success.
int sceCdReadClock(sceCdCLOCK* clock);

// System configuration: the console's language (default English).
inline constexpr int SCE_JAPANESE_LANGUAGE = 0;
inline constexpr int SCE_ENGLISH_LANGUAGE = 1;
inline constexpr int SCE_FRENCH_LANGUAGE = 2;
inline constexpr int SCE_SPANISH_LANGUAGE = 3;
inline constexpr int SCE_GERMAN_LANGUAGE = 4;
inline constexpr int SCE_ITALIAN_LANGUAGE = 5;
inline constexpr int SCE_DUTCH_LANGUAGE = 6;
inline constexpr int SCE_PORTUGUESE_LANGUAGE = 7;
int sceScfGetLanguage();
// The time zone (minutes east of Greenwich) and the summer-time setting (1 on)
// of the system configuration: the console settings' --time-zone and
// --summer-time.
int sceScfGetTimeZone();
int sceScfGetDaylightSaving();
// The date notation of the system configuration (default month/day/year).
inline constexpr int SCE_YYYYMMDD = 0;
inline constexpr int SCE_MMDDYYYY = 1;
inline constexpr int SCE_DDMMYYYY = 2;
int sceScfGetDateNotation();
// Converts a clock reading (Japan time, binary-coded decimal) to local time
// by the system configuration's time zone and summer time, in place.
void sceScfGetLocalTimefromRTC(sceCdCLOCK* clock);

namespace console {
// Sets the language the system configuration reports.
void SetConsoleLanguage(int language);
// Sets the date notation the system configuration reports.
void SetConsoleDateNotation(int notation);
// The power button: runs the registered power-off callback (in interrupt
// context when pressed by --power-off-at); without one the console ends at
// once with status 0.
void PressPowerButton();
// SIGTERM presses the power button, at the VBlank after it comes, once the
// library's first initialisation has armed the button; before that, and the
// second time, it ends the process as it otherwise would. The entry installs
// it with the real-time clock (host time then rules the run anyway), so that
// whoever runs the console can end it through the program's own power-off.
void PressPowerButtonOnSigterm();
// Power-on (a machine reset): English, month/day/year dates, a DVD, no
// power-off callback.
void PowerOnCdvd();
}  // namespace console
