// The IOP module loader. Our modules are shared objects found through the
// console path like any file; the console's own modules are part of the
// console layer and load by name without a file.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <strings.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/core/HostAlloc.h"
#include "console/iop/DevicePath.h"
#include "console/iop/Module.h"
#include "console/sif/ModuleList.h"
#include "console/sif/internal/ModuleFile.h"
#include "console/sif/internal/SifCore.h"

namespace console::sif {
namespace {

// The loader's thread on the IOP is more urgent than any module's threads,
// so an entry runs to its end before what it started.
constexpr int kLoaderPriority = 8;

// The console's own modules, by file name; their module names are the file
// names' bases in lower case ("mcman", "mcserv", ...).
constexpr const char* kBuiltIn[] = {
    "SIO2MAN.IRX", "DBCMAN.IRX",  "SIO2D.IRX",   "DS2U_S1.IRX",     "DS2U_D.IRX",     "MCMAN.IRX",
    "MCSERV.IRX",  "LIBSD.IRX",   "SDRDRV.IRX",  "PumiceSound.IRX", "PumiceComm.IRX", "DEV9.IRX",
    "MSIFRPC.IRX", "NETCNF.IRX",  "INET.IRX",    "INETCTL.IRX",     "PPPOE.IRX",      "USBD.IRX",
    "SMAP.IRX",    "SPDUART.IRX", "EZNETCTL.IRX", "PPP.IRX",     "EZNETCNF.IRX",    "LGAUD.IRX",
};

// Built-in modules whose module name is not their file's base in lower case.
struct NamedModule {
  const char* file;
  const char* name;
};
constexpr NamedModule kBuiltInNames[] = {{"USBD.IRX", "USB_driver"}, {"LGAUD.IRX", "lgAud"}};

struct Module : HostObject {
  int id = 0;
  HostString name;       // module name
  HostString path;       // console path it was loaded from
  void* handle = nullptr; // shared object; null for the console's own
  iop::IrxEntry entry = nullptr;
  bool removable = false;
  bool stopped = false;
  HostVector<HostString> args;  // argv strings, kept for the module's life
  HostVector<char*> argv;
};

struct Loader : HostObject {
  std::mutex mu;
  HostVector<std::unique_ptr<Module>> modules;
  int lastId = 0;
  // Shared objects of modules a machine reset forgot: kept mapped, never
  // unloaded.
  HostVector<void*> retired;
};

Loader& L() {
  static Loader* l = new Loader;
  return *l;
}

// The file name of a console path: after the last '\', '/' or ':', without
// the disc's version suffix.
HostString FileNameOf(const HostString& path) {
  size_t at = path.find_last_of("\\/:");
  HostString name = at == HostString::npos ? path : path.substr(at + 1);
  size_t semi = name.rfind(';');
  if (semi != HostString::npos) name.erase(semi);
  return name;
}

HostString Lower(HostString s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* BuiltInFile(const HostString& fileName) {
  for (const char* b : kBuiltIn)
    if (::strcasecmp(b, fileName.c_str()) == 0) return b;
  return nullptr;
}

// argv for an entry: the path, then each NUL-terminated string of the block.
void SetArgs(Module& m, const HostString& first, int argLength, const char* args) {
  m.args.clear();
  m.args.push_back(first);
  for (int at = 0; args && at < argLength;) {
    const char* s = args + at;
    size_t n = strnlen(s, static_cast<size_t>(argLength - at));
    m.args.emplace_back(s, n);
    at += static_cast<int>(n) + 1;
  }
  m.argv.clear();
  for (HostString& a : m.args) m.argv.push_back(a.data());
  m.argv.push_back(nullptr);
}

// The machine our modules are built for: the host's.
#if defined(__x86_64__)
constexpr uint16_t kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kHostMachine = EM_AARCH64;
#else
#error "IOP modules: unknown host machine"
#endif

uint64_t Le(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// Checks a module file before the dynamic loader maps it: a file cut short
// would be mapped past its end, and the first touch of the missing pages
// kills the process. Gives an empty string for a sound 64-bit shared object
// of the host's machine whose program headers and segments lie inside the
// file, else what is wrong with it.
HostString CheckModuleFile(const char* hostPath) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(hostPath, "rb"), std::fclose);
  if (!f) return HostString("cannot open it: ") + std::strerror(errno);
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return "cannot read its size";
  long end = std::ftell(f.get());
  if (end < 0) return "cannot read its size";
  const uint64_t size = static_cast<uint64_t>(end);
  auto read = [&](uint64_t at, size_t n, unsigned char* to) {
    return at <= size && n <= size - at && std::fseek(f.get(), static_cast<long>(at), SEEK_SET) == 0 &&
           std::fread(to, 1, n, f.get()) == n;
  };
  unsigned char h[64];  // the ELF64 file header
  if (!read(0, sizeof h, h) || std::memcmp(h, ELFMAG, SELFMAG) != 0) return "not an ELF file";
  if (h[EI_CLASS] != ELFCLASS64 || h[EI_DATA] != ELFDATA2LSB) return "not a 64-bit little-endian ELF file";
  if (Le(h + 16, 2) != ET_DYN) return "not a shared object";
  if (Le(h + 18, 2) != kHostMachine) return "built for another machine";
  const uint64_t phoff = Le(h + 32, 8), phentsize = Le(h + 54, 2), phnum = Le(h + 56, 2);
  if (phnum == 0 || phentsize != 56) return "bad program header table";
  if (phoff > size || phnum * phentsize > size - phoff) return "program headers past the end of the file";
  for (uint64_t i = 0; i < phnum; ++i) {
    unsigned char ph[56];
    if (!read(phoff + i * phentsize, sizeof ph, ph)) return "cannot read its program headers";
    const uint64_t type = Le(ph, 4), offset = Le(ph + 8, 8), filesz = Le(ph + 32, 8), memsz = Le(ph + 40, 8);
    if (offset > size || filesz > size - offset) {
      char text[120];
      std::snprintf(text, sizeof text, "segment %llu reaches past the end of the file (%llu bytes at %llu of %llu)",
                    static_cast<unsigned long long>(i), static_cast<unsigned long long>(filesz),
                    static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size));
      return text;
    }
    if (type == PT_LOAD && filesz > memsz) return "a loadable segment is larger in the file than in memory";
  }
  return {};
}

namespace {

// One loadable segment of a loaded module: where it starts, where the bytes
// that came from the file end, and where its memory ends.
struct Segment {
  uintptr_t start, fileEnd, memoryEnd;
};

// The loadable segments of the shared object behind handle.
HostVector<Segment> LoadedSegments(void* handle) {
  HostVector<Segment> segments;
  link_map* map = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return segments;
  struct Search {
    const link_map* map;
    HostVector<Segment>* out;
  } search{map, &segments};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* p) {
        auto* s = static_cast<Search*>(p);
        if (info->dlpi_addr != s->map->l_addr || std::strcmp(info->dlpi_name, s->map->l_name) != 0) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          s->out->push_back({start, start + ph.p_filesz, start + ph.p_memsz});
        }
        return 1;
      },
      &search);
  return segments;
}

// Whether [at, at + bytes) lies inside one segment: in its memory, or only
// in what came from the file.
bool Inside(const HostVector<Segment>& segments, uintptr_t at, size_t bytes, bool fromFile) {
  for (const Segment& s : segments) {
    const uintptr_t end = fromFile ? s.fileEnd : s.memoryEnd;
    if (at >= s.start && at <= end && bytes <= end - at) return true;
  }
  return false;
}

// Reading a module's own bytes, which the loader checks against the
// module's bounds itself: the sanitizer's view of them (a damaged string
// runs into the module's redzones) does not apply.
__attribute__((no_sanitize("address"))) const char* ReadNamePointer(const iop::IrxModuleInfo* info) {
  return info->name;
}

// The printable text at [at, end) up to its NUL into out: its length, -1
// when no NUL comes before end, -2 when a byte is not printable.
__attribute__((no_sanitize("address"))) ptrdiff_t ReadText(const char* at, const char* end, HostString* out) {
  out->clear();
  for (const char* p = at; p < end; ++p) {
    const char c = *p;
    if (c == '\0') return p - at;
    if (c < 0x20 || c > 0x7E) return -2;
    out->push_back(c);
  }
  return -1;
}

// The module name of a module's record, read only from the module's own
// file bytes: a damaged file may point the name anywhere or lose its end.
// True with the name (the file name's base when the record gives none);
// false with what is wrong.
bool ModuleName(void* handle, const iop::IrxModuleInfo* info, const HostString& fileName, HostString* name,
                HostString* fault) {
  const HostString base = fileName.substr(0, fileName.find('.'));
  if (info == nullptr) {
    *name = base;
    return true;
  }
  const HostVector<Segment> segments = LoadedSegments(handle);
  if (!Inside(segments, reinterpret_cast<uintptr_t>(info), sizeof *info, false)) {
    *fault = "its module record lies outside the module";
    return false;
  }
  const char* text = ReadNamePointer(info);
  if (text == nullptr) {
    *name = base;
    return true;
  }
  const auto at = reinterpret_cast<uintptr_t>(text);
  for (const Segment& s : segments) {
    if (at < s.start || at >= s.fileEnd) continue;
    const ptrdiff_t length = ReadText(text, reinterpret_cast<const char*>(s.fileEnd), name);
    if (length >= 0) return true;
    *fault = length == -2 ? "its module name is damaged" : "its module name does not end inside the module's file";
    return false;
  }
  *fault = "its module name lies outside the module's file";
  return false;
}

struct EntryCall {
  iop::IrxEntry entry;
  int argc;
  char** argv;
  int result;
};

int RunEntry(iop::IrxEntry entry, int argc, char** argv) {
  EntryCall call{entry, argc, argv, iop::kNoResidentEnd};
  auto run = [](void* p) {
    auto* c = static_cast<EntryCall*>(p);
    c->result = c->entry(c->argc, c->argv);
  };
  if (!RunOnIop(kLoaderPriority, run, &call)) return iop::kNoResidentEnd;
  return call.result;
}

Module* FindLocked(int id) {
  for (auto& m : L().modules)
    if (m->id == id) return m.get();
  return nullptr;
}

}  // namespace

std::vector<ResidentModule> ResidentModules() {
  std::lock_guard<std::mutex> lock(L().mu);
  std::vector<ResidentModule> list;
  for (auto& m : L().modules)
    if (!m->stopped) list.push_back({m->id, m->name.c_str(), m->path.c_str()});
  return list;
}

void ResetModules() {
  Loader& l = L();
  std::lock_guard<std::mutex> lock(l.mu);
  for (auto& m : l.modules)
    if (m->handle) l.retired.push_back(m->handle);
  l.modules.clear();
  l.lastId = 0;
}

}  // namespace console::sif

using namespace console::sif;
using console::HostString;

void sceSifLoadFileReset() {
  // The loader keeps no EE-side binding between loads: nothing is cached to
  // throw away.
  console::DeliveryPoint();
}

int sceSifLoadModule(const char* path, int argLength, const char* args) {
  if (!path || argLength < 0 || (argLength > 0 && !args)) return kSifErrBadArgument;
  console::DeliveryPoint();
  auto m = std::make_unique<Module>();
  m->path = path;
  HostString fileName = FileNameOf(m->path);
  if (const char* builtIn = BuiltInFile(fileName)) {
    HostString base = builtIn;
    m->name = Lower(base.substr(0, base.find('.')));
    for (const NamedModule& named : kBuiltInNames)
      if (base == named.file) m->name = named.name;
    {
      std::lock_guard<std::mutex> lock(L().mu);
      for (auto& loaded : L().modules)
        if (!loaded->handle && loaded->name == m->name && !loaded->stopped) return loaded->id;
    }
    m->removable = true;
    SetArgs(*m, m->path, argLength, args);
  } else {
    console::ResolvedPath where = console::ResolveConsolePath(m->path);
    if (where.error != 0) {
      std::fprintf(stderr, "sif: IOP module \"%s\" not found\n", path);
      return kSifErrNoModule;
    }
    HostString fault = CheckModuleFile(where.hostPath.c_str());
    if (!fault.empty()) {
      std::fprintf(stderr, "sif: IOP module \"%s\" cannot be loaded: %s\n", path, fault.c_str());
      return kSifErrNoModule;
    }
    errno = 0;
    m->handle = ::dlopen(where.hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->handle) {
      const HostString why = ::dlerror();
      // A module that does not fit the host's address space is the host's
      // limit, not a bad disc: the run ends as every other host shortage does.
      if (errno == ENOMEM || why.find("failed to map segment") != HostString::npos)
        console::OutOfHostMemory(0, ("IOP module " + HostString(path) + ": " + why).c_str());
      std::fprintf(stderr, "sif: IOP module \"%s\" cannot be loaded: %s\n", path, why.c_str());
      return kSifErrNoModule;
    }
    // The same file again shares the loaded copy's code and data, so it
    // cannot be a second instance: the resident module answers for it.
    {
      std::lock_guard<std::mutex> lock(L().mu);
      for (auto& loaded : L().modules) {
        if (loaded->handle == m->handle && !loaded->stopped) {
          ::dlclose(m->handle);
          return loaded->id;
        }
      }
    }
    m->entry = reinterpret_cast<iop::IrxEntry>(::dlsym(m->handle, VX_IRX_ENTRY_SYMBOL));
    if (!m->entry) {
      std::fprintf(stderr, "sif: \"%s\" is not an IOP module (no %s)\n", path, VX_IRX_ENTRY_SYMBOL);
      ::dlclose(m->handle);
      return kSifErrNoModule;
    }
    auto* info = static_cast<const iop::IrxModuleInfo*>(::dlsym(m->handle, VX_IRX_INFO_SYMBOL));
    if (HostString fault; !ModuleName(m->handle, info, fileName, &m->name, &fault)) {
      std::fprintf(stderr, "sif: IOP module \"%s\" cannot be loaded: %s\n", path, fault.c_str());
      ::dlclose(m->handle);
      return kSifErrNoModule;
    }
    SetArgs(*m, m->path, argLength, args);
    int result = RunEntry(m->entry, static_cast<int>(m->args.size()), m->argv.data());
    if (result != iop::kResidentEnd && result != iop::kRemovableResidentEnd) {
      ::dlclose(m->handle);
      return kSifErrNotResident;
    }
    m->removable = result == iop::kRemovableResidentEnd;
  }
  std::lock_guard<std::mutex> lock(L().mu);
  m->id = ++L().lastId;
  int id = m->id;
  L().modules.push_back(std::move(m));
  return id;
}

int sceSifSearchModuleByName(const char* name) {
  if (!name) return kSifErrModuleNotFound;
  console::DeliveryPoint();
  std::lock_guard<std::mutex> lock(L().mu);
  for (auto& m : L().modules)
    if (m->name == name) return m->id;
  return kSifErrModuleNotFound;
}

int sceSifStopModule(int moduleId, int argLength, const char* args, int* result) {
  if (argLength < 0 || (argLength > 0 && !args)) return kSifErrBadArgument;
  console::DeliveryPoint();
  Module* m;
  {
    std::lock_guard<std::mutex> lock(L().mu);
    m = FindLocked(moduleId);
  }
  if (!m) return kSifErrModuleNotFound;
  if (m->stopped) return kSifErrNotStopped;
  if (!m->removable) return kSifErrNotRemovable;
  int answer = iop::kNoResidentEnd;
  if (m->entry) {
    SetArgs(*m, m->path, argLength, args);
    answer = RunEntry(m->entry, -1, m->argv.data());
  }
  if (result) *result = answer;
  if (answer != iop::kNoResidentEnd) return kSifErrNotRemovable;
  m->stopped = true;
  return moduleId;
}

int sceSifUnloadModule(int moduleId) {
  console::DeliveryPoint();
  std::unique_ptr<Module> gone;
  {
    std::lock_guard<std::mutex> lock(L().mu);
    auto& mods = L().modules;
    for (auto it = mods.begin(); it != mods.end(); ++it) {
      if ((*it)->id != moduleId) continue;
      if (!(*it)->stopped) return kSifErrNotStopped;
      gone = std::move(*it);
      mods.erase(it);
      break;
    }
  }
  if (!gone) return kSifErrModuleNotFound;
  if (gone->handle) ::dlclose(gone->handle);
  return moduleId;
}
