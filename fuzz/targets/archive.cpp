// Archives: the input is mounted as an archive file for variant "default"
// or "english" (the first byte's low bit), then entries of several names
// and kinds are looked up and read whole.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "foundation/SymbolManager.h"
#include "platform/Archive.h"
#include "platform/AsyncFile.h"
#include "platform/LzssStream.h"
#include "fuzz/support/MemoryVolume.h"

namespace {

void ReadWhole(AsyncFile* file) {
  const int32_t size = file->WaitOpen();
  if (size > 0 && size <= (1 << 20)) {
    std::vector<uint8_t> out(static_cast<size_t>(size));
    if (AsyncRequest* request = file->Read(0, size, out.data())) request->Wait();
  }
  file->Close();
}

}  // namespace

VX_FUZZ_TARGET(archive) {
  if (size == 0) return;
  static const bool installed = (LzssStream::Install(), true);
  (void)installed;
  vrk::SymbolManager::Create();
  {
    fuzz::MemoryVolume memory;
    memory.device->files["data/fuzz.arc"].assign(data + 1, data + size);
    Archive* archive = Archive::Open(vrk::Symbol("data/fuzz.arc"), vrk::Symbol(data[0] & 1 ? "english" : "default"),
                                     memory.volume.Get());
    if (archive != nullptr) {
      for (const char* kind : {"null", "StrStream", "tunedata"}) {
        for (const char* name : {"Town", "Menus\\Main", "Both", "packed.chunk", "e"}) {
          archive->Contains(name, Archive::KindTag(kind));
          if (AsyncFile* entry = archive->OpenEntry(name, Archive::KindTag(kind))) ReadWhole(entry);
        }
      }
      delete archive;
    }
  }
  vrk::SymbolManager::Release();
}
