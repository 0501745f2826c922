// ChunkFileLoader reads one chunk file (platform/ChunkFile.h) as a state
// machine advanced by Step, so the game keeps running while data streams in.
// All loaders share one 256 KB window: several may be open, only one reads at
// a time and the others wait in state kOpen until the window is free. Every
// resource a chunk produces is held by a counted reference in the file's
// contents.
//
// The file is untrusted: a header that is not the magic, a chunk that runs
// past its file, a body that runs past its chunk, or data that ends before
// the file chunk's declared size ends the loader in kFailed with one report
// ("*** Error loading chunk file <name>: <reason>"). Resources recorded
// before the fault stay in the contents.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/SymbolTable.h"
#include "platform/ChunkFile.h"

class FileStream;
class LoadRequest;
class ResourceInputStream;
class StreamManager;

class ChunkFileLoader {
 public:
  enum State : int32_t {
    kOpen = 0,           // waiting for the stream and the window; reads the header
    kReadChunk = 1,      // starts the next chunk
    kWaitResource = 2,   // a resource type's request is working
    kFinishChunk = 3,    // skips what the type left and leaves the chunk
    kDone = 4,
    kFailed = 5,
  };

  // The shared window: size and alignment.
  static constexpr uint32_t kWindowSize = 0x40000;
  static constexpr uint32_t kWindowAlignment = 2048;
  // At most this much of a chunk's beginning is waited for before it starts.
  static constexpr uint32_t kChunkLookahead = 4096;
  // The file chunk's tag and version.
  static constexpr const char* kFileTag = "vrkfile";
  static constexpr uint32_t kFileVersion = 1;

  // Opens name through the manager's mounted archive (an entry of that name
  // with kind tag "null") or else the file system's current volume. A failed
  // open is reported by the first Step. The loader joins the manager's list.
  ChunkFileLoader(const char* name, StreamManager* manager, bool compressed);
  ChunkFileLoader(const ChunkFileLoader&) = delete;
  ChunkFileLoader& operator=(const ChunkFileLoader&) = delete;
  ~ChunkFileLoader();

  // Runs one step of the current state; closes the loader when the state
  // has become kDone or kFailed. 1 when the step did work, 0 when it waited,
  // failed or had nothing to do.
  int32_t Step();
  // Frees the window, closes the stream, drops the current request and
  // leaves the manager's list. Safe to call twice.
  void Close();
  // The manager is going away: the loader no longer refers to it (a later
  // Close or Step then needs no manager).
  void ForgetManager() { manager_ = nullptr; }

  const vrk::String& GetName() const { return name_; }
  // Held by the loader until it is destroyed.
  ChunkFileContents* GetContents() const { return contents.Get(); }
  const vrk::SymbolTable& GetSymbols() const { return fileSymbols_; }

  // Whether some loader is reading through the shared window now.
  static bool IsWindowInUse();

  int32_t state = kOpen;
  vrk::RefPtr<ChunkFileContents> contents;

 private:
  void OpenStream(bool compressed);
  int32_t StepOpen();
  int32_t StepReadChunk();
  int32_t StepWaitResource();
  int32_t StepFinishChunk();
  // Reports the reason once, sets kFailed and returns 0.
  int32_t Fail(const char* reason);
  // Whether the stream can still deliver bytes it has not delivered yet.
  bool StreamCanDeliver() const;
  // A chunk is read when its variant is none, "default" or the current
  // variant of the resource paths.
  static bool VariantPasses(const vrk::Symbol& variant);

  vrk::String name_;
  StreamManager* manager_;
  FileStream* stream_ = nullptr;
  vrk::SymbolTable fileSymbols_;
  vrk::SymbolTable localSymbols_;
  ResourceInputStream* input_ = nullptr;
  LoadRequest* request_ = nullptr;
  // The chunk being read, named in a report when reading it reported errors.
  vrk::ChunkTag chunkTag_;
  vrk::Symbol chunkName_;
  uint32_t errorsBeforeChunk_ = 0;
  // The stream position where the file chunk ends by its header.
  uint32_t fileEnd_ = 0;
  int32_t fileDepth_ = 0;  // the input's limit depth inside the file chunk
  bool closed_ = false;
};
