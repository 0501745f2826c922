// Loading a chunk file the way the game does: through the stream manager's
// chunk-file loader, with every resource type the start-up registers
// (tune data, start-up records, entity types, string tables, script groups
// and packages), from a memory volume that holds the input as the file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/RefObject.h"
#include "platform/ChunkFile.h"
#include "platform/FileSystem.h"
#include "script/ScriptVM.h"
#include "fuzz/support/MemoryVolume.h"

namespace fuzz {

// Everything a load needs, made for one input and taken down after it.
class ChunkLoadScope {
 public:
  ChunkLoadScope();
  ~ChunkLoadScope();
  ChunkLoadScope(const ChunkLoadScope&) = delete;
  ChunkLoadScope& operator=(const ChunkLoadScope&) = delete;

  // Loads the bytes as a chunk file to its end (done or failed); the
  // resources it produced stay held by the scope. A loader that does not
  // end within a generous number of steps is a hang: the process aborts.
  ChunkFileContents* Load(const uint8_t* data, size_t size);

 private:
  MemoryVolume memory_;
  FileSystemBase files_;
  vrk::RefPtr<vrk::ScriptVM> vm_;
  vrk::RefPtr<ChunkFileContents> contents_;
};

}  // namespace fuzz
