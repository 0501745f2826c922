// IOP module files: the check the module loader makes before the dynamic
// loader maps a file (ELF header, program headers, segment ranges). The
// input is written to a file of its own and checked; nothing is loaded.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/sif/internal/ModuleFile.h"
#include "fuzz/FuzzTarget.h"

namespace {

// One scratch file per process, removed at exit.
const std::string& ScratchFile() {
  static const std::string* path = [] {
    char pattern[] = "/tmp/vx-fuzz-module-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) {
      std::perror("module_file: scratch file");
      std::abort();
    }
    ::close(fd);
    static const std::string made(pattern);
    std::atexit([] { std::remove(made.c_str()); });
    return &made;
  }();
  return *path;
}

}  // namespace

VX_FUZZ_TARGET(module_file) {
  const std::string& path = ScratchFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  console::sif::CheckModuleFile(path.c_str());
}
