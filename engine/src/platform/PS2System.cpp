#include "platform/PS2System.h"

#include <cstring>

#include "console/pad/Pad2.h"
#include "console/cdvd/Cdvd.h"
#include "console/ee/Exec.h"
#include "console/sif/FileIo.h"
#include "console/core/Console.h"
#include "console/sif/Sif.h"
#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/Math.h"
#include "foundation/SymbolManager.h"
#include "platform/EngineMain.h"
#include "platform/FileSystemPath.h"
#include "platform/IopModules.h"

vrk::Array<vrk::String> g_pendingExec;

namespace {

PS2System* s_system = nullptr;

// The controller-port modules, loaded in this order.
const char* const kControllerModules[] = {"SIO2MAN.IRX", "DBCMAN.IRX", "SIO2D.IRX"};

}  // namespace

// ---------------------------------------------------------------------------
// Creation

void* PS2System::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  vrk::Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void PS2System::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

void PS2System::operator delete(void* p, const vrk::MemCategory&) noexcept { operator delete(p); }

PS2System::PS2System() : usesDisc_(1), bootedFromDisc_(1) {}

PS2System::~PS2System() = default;

PS2System* GetPS2System() { return s_system; }

void CreatePS2System() {
  vrk::SymbolManager::Create();
  vrk::CommandLine::Create();
  if (!s_system) s_system = new (PS2System::kCategory) PS2System();
}

void DestroyPS2System() {
  delete s_system;
  s_system = nullptr;
  vrk::CommandLine::Destroy();
  vrk::SymbolManager::Release();
}

// ---------------------------------------------------------------------------
// Boot

bool PS2System::IsHostPath(const char* path) {
  if (!path) return false;
  const size_t n = std::strlen(path);
  if (n >= 3 && path[1] == ':' && path[2] == '\\') return true;
  return n >= 6 && std::strncmp(path, "host0:", 6) == 0;
}

const char* PS2System::GetModuleDevice() const { return usesDisc_ ? kDiscModuleDevice : kHostModuleDevice; }

const char* PS2System::GetModuleDirectory() const {
  return usesDisc_ ? kDiscModuleDirectory : kHostModuleDirectory;
}

void PS2System::SelectBootSource(int argc, const char* const* argv) {
  // A host boot takes modules and data from the host unless "-cd" or
  // "-cddata" sends them to the disc.
  bootedFromDisc_ = IsHostPath(argc > 0 ? argv[0] : nullptr) ? 0 : 1;
  usesDisc_ = bootedFromDisc_;
  if (bootedFromDisc_) return;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && (std::strcmp(argv[i], "-cd") == 0 || std::strcmp(argv[i], "-cddata") == 0)) {
      usesDisc_ = 1;
      return;
    }
  }
}

void PS2System::Boot(int argc, char** argv) {
  const char* programPath = argc > 0 && argv[0] ? argv[0] : "";
  vrk::GetDebugStream().Printf("PS2System::Boot - argv[0]=\"%s\"\n", programPath);

  if (vrk::CommandLine* options = vrk::CommandLine::s_instance) {
    options->SetProgramName(programPath);
    if (argc > 1) options->Parse(argc - 1, argv + 1);
  }

  SelectBootSource(argc, argv);

  sceSifInitRpc(0);
  sceCdInit(SCECdINIT);

  // Reboot the IOP with the image from the module directory, and wait until
  // the rebooted IOP is up.
  const vrk::String image = BuildDevicePath(GetModuleDevice(), (vrk::String(GetModuleDirectory()) + kIopImageName).CStr(), true);
  while (sceSifRebootIop(image.CStr()) == 0) {
  }
  while (sceSifSyncIop() == 0) {
  }

  sceSifInitRpc(0);
  sceSifInitIopHeap();
  sceSifLoadFileReset();
  InitDisc();
}

const char* PS2System::DiscTypeText(int discType) {
  switch (discType) {
    case SCECdNODISC: return "Disk Type= No Disc\n";
    case SCECdDETCT: return "Working\n";
    case SCECdPSCD: return "Disk Type= PlayStation CD\n";
    case SCECdPSCDDA: return "Disk Type= PlayStation CD with CDDA\n";
    case SCECdPS2CD: return "Disk Type= PlayStation2 CD\n";
    case SCECdPS2CDDA: return "Disk Type= PlayStation2 CD with CDDA\n";
    case SCECdPS2DVD: return "Disk Type= PlayStation2 DVD\n";
    case SCECdCDDA: return "Disk Type= CD-DA\n";
    case SCECdDVDV: return "Disk Type= DVD video\n";
    case SCECdIllgalMedia: return "Disk Type= IllgalMedia\n";
    default: return "Disk Type= OTHER DISK\n";
  }
}

void PS2System::InitDisc() {
  sceCdInit(SCECdINIT);
  sceCdDiskReady(0);
  const int type = sceCdGetDiskType();
  vrk::GetDebugStream().Printf("%s", DiscTypeText(type));
  sceCdMmode(type == SCECdPS2DVD ? SCECdDVD : SCECdCD);
  sceCdSync(0);
}

void PS2System::LoadControllerModules() {
  for (const char* module : kControllerModules) LoadIopModule(GetModuleDevice(), GetModuleDirectory(), module, 0, nullptr);
  sceDbcInit();
  vrk::InitVu0Constants();
}

void PS2System::ShutdownControllerLibrary() { sceDbcEnd(); }

void PS2System::ShutdownDiscLibrary() { sceCdInit(SCECdEXIT); }

// ---------------------------------------------------------------------------
// Per frame and on request

void PS2System::Update() {}

bool PS2System::UsesDisc() const { return usesDisc_ != 0; }

const char* PS2System::LanguageLocale(int language) {
  switch (language) {
    case SCE_ENGLISH_LANGUAGE: return "english";
    case SCE_FRENCH_LANGUAGE: return "french";
    case SCE_SPANISH_LANGUAGE: return "spanish";
    case SCE_GERMAN_LANGUAGE: return "german";
    case SCE_ITALIAN_LANGUAGE: return "italian";
    default: return nullptr;
  }
}

vrk::Symbol PS2System::GetLanguageName() {
  const char* locale = LanguageLocale(sceScfGetLanguage());
  return locale ? vrk::Symbol(locale) : vrk::Symbol();
}

void PS2System::RequestExec(const vrk::Array<vrk::String>& commandLine) {
  g_pendingExec = commandLine;
  if (Application* app = GetApplication()) app->Quit();
}

bool PS2System::IsExecPending() const { return !g_pendingExec.IsEmpty(); }

vrk::Symbol PS2System::GetDiscRemovedMessage() {
  const vrk::Symbol removed("dvd_removed");
  if (g_pendingExec.IsEmpty()) return vrk::Symbol();
  if (sceCdStatus() == SCECdStatShellOpen) return removed;
  if (bootedFromDisc_) {
    const int type = sceCdGetDiskType();
    if (type != SCECdPS2DVD && type != SCECdPS2CD) return removed;
  }
  const int fd = sceOpen(g_pendingExec[0].CStr(), SCE_RDONLY);
  if (fd < 0) return removed;
  sceClose(fd);
  return vrk::Symbol();
}

// ---------------------------------------------------------------------------
// Program exec

void ExecArguments::Build(const vrk::Array<vrk::String>& commandLine) {
  count = 0;
  const int n = commandLine.GetCount() < kMaxStrings ? commandLine.GetCount() : kMaxStrings;
  uint32_t used = 0;
  for (int i = 0; i < n; ++i) {
    const vrk::String& s = commandLine[i];
    const uint32_t length = static_cast<uint32_t>(s.Length());
    // The string and its NUL must leave the total below the buffer's size.
    if (used + length + 1 >= kBufferSize) break;
    std::memcpy(buffer + used, s.CStr(), length + 1);
    strings[count++] = buffer + used;
    used += length + 1;
  }
}

void ExecPendingProgram(const vrk::Array<vrk::String>& commandLine) {
  ExecArguments args;
  args.Build(commandLine);
  if (args.count == 0) {
    // The program path alone does not fit: there is nothing to run.
    vrk::ReportError("ExecPendingProgram: program path of %d characters is too long\n",
                     commandLine.IsEmpty() ? 0 : commandLine[0].Length());
    console::StopConsole(-1);
  }
  sceSifExitCmd();
  LoadExecPS2(args.strings[0], args.count - 1, args.strings + 1);
}
