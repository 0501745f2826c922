// The one console-system object: where the program booted from, the IOP
// reboot and the disc set-up at start, the controller modules, the console's
// language, and the program-exec request that replaces this program with
// another once the game has shut down.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

class PS2System {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkApp;

  // Module location while modules and data come from the disc, and from the
  // host PC otherwise.
  static constexpr const char* kDiscModuleDevice = "cdrom0:";
  static constexpr const char* kDiscModuleDirectory = "\\MODULES\\";
  static constexpr const char* kHostModuleDevice = "host0:";
  static constexpr const char* kHostModuleDirectory = "/proj/engine/bin/";
  // The IOP image the boot reboots the IOP with, from the module directory.
  static constexpr const char* kIopImageName = "IOPRP300.IMG";

  PS2System();

  // Per-frame hook of the frame loop; nothing to do on this console.
  virtual void Update();
  // Whether IOP modules and game data come from the disc ("cdrom0:").
  virtual bool UsesDisc() const;
  // Files a program to run after shutdown (path first, then its arguments)
  // and asks the running application to quit.
  virtual void RequestExec(const vrk::Array<vrk::String>& commandLine);
  virtual bool IsExecPending() const;
  // While an exec is pending: "dvd_removed" when the pending program cannot
  // be reached (tray open, wrong disc, file missing), else the empty symbol.
  virtual vrk::Symbol GetDiscRemovedMessage();
  // The locale name of the console's language setting ("english", ...), or
  // the empty symbol for languages the game has no locale for.
  virtual vrk::Symbol GetLanguageName();
  virtual ~PS2System();

  // Takes the command line, decides the boot source, reboots the IOP with
  // the IOP image and sets up the disc.
  void Boot(int argc, char** argv);
  // Steps of Boot: the boot source from argv[0], then "-cd" / "-cddata" on a
  // host boot.
  void SelectBootSource(int argc, const char* const* argv);
  void InitDisc();
  // Loads the controller-port modules, starts the controller-port library
  // and sets up the vector unit.
  void LoadControllerModules();
  static void ShutdownControllerLibrary();
  static void ShutdownDiscLibrary();

  const char* GetModuleDevice() const;
  const char* GetModuleDirectory() const;
  bool BootedFromDisc() const { return bootedFromDisc_ != 0; }

  // The boot-source rule: argv[0] names a host path when it is a drive path
  // ("C:\...") or begins with "host0:".
  static bool IsHostPath(const char* programPath);
  // The printed line for a disc type ("Disk Type= PlayStation2 DVD\n" ...).
  static const char* DiscTypeText(int discType);
  // The locale symbol name of a language setting, or null.
  static const char* LanguageLocale(int language);

  // The instance lives in the default allocator's memory.
  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept;

 private:
  uint8_t usesDisc_;
  uint8_t bootedFromDisc_;
};

// The PS2System pointer: null before CreatePS2System and after
// DestroyPS2System.
PS2System* GetPS2System();

// Creates the symbol manager, the option store and the PS2System.
void CreatePS2System();
// Deletes the PS2System, destroys the option store and releases the
// program's use of the symbol manager.
void DestroyPS2System();

// The program to run after shutdown: element 0 its path, then its arguments.
// Empty while no exec is pending.
extern vrk::Array<vrk::String> g_pendingExec;

// The argument vector handed to the console's program-exec call: at most 20
// strings (the path and 19 arguments) packed with their NULs into 2048 bytes,
// at most 2047 of them used. Strings beyond the twentieth, and from the first
// one that does not fit on, are dropped.
struct ExecArguments {
  static constexpr int kMaxStrings = 20;
  static constexpr uint32_t kBufferSize = 2048;

  char buffer[kBufferSize];
  char* strings[kMaxStrings];
  int count = 0;

  void Build(const vrk::Array<vrk::String>& commandLine);
};

// Replaces the running program with the pending one. Does not return.
[[noreturn]] void ExecPendingProgram(const vrk::Array<vrk::String>& commandLine);
