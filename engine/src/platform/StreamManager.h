// The stream manager: the one registry of resource types, the mounted
// archive and the chunk-file loaders in progress. Everything here runs on the
// main thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"

namespace vrk {
class RefObject;
}  // namespace vrk

class Archive;
class ChunkFileLoader;
class ResourceType;

class StreamManager {
 public:
  // Memory category of the manager and its lists ("vrkFile").
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkFile;

  struct State {
    bool ownsArchive = false;
    Archive* archive = nullptr;                  // null when none is mounted
    vrk::Array<ResourceType*> types{kCategory};  // registration order
    vrk::Array<ChunkFileLoader*> loaders{kCategory};  // opening order
  };

  StreamManager();
  StreamManager(const StreamManager&) = delete;
  StreamManager& operator=(const StreamManager&) = delete;
  // Clears both lists without deleting their members; deletes the archive
  // when the manager owns it.
  ~StreamManager();

  // ---- resource types ----
  // Appends type (nothing for null or a type already registered).
  void AddType(ResourceType* type);
  void RemoveType(ResourceType* type);
  // The oldest registered type whose tag equals tag, or null.
  ResourceType* FindType(const vrk::ChunkTag& tag) const;
  ResourceType* FindType(const char* tag) const;
  bool HasType(const ResourceType* type) const;
  int GetTypeCount() const { return state_->types.GetCount(); }

  // The type's Find(name): nothing is loaded, a miss gives null.
  vrk::RefObject* DemandLoad(const vrk::Symbol& name, ResourceType* type) const;

  // ---- the archive ----
  Archive* GetArchive() const { return state_->archive; }
  // Opens the archive name for variant on the current volume. The new
  // archive (null when it cannot be opened) replaces the mounted one; a
  // replaced archive the manager owns is deleted. Returns the new archive.
  Archive* MountArchive(const vrk::Symbol& name, const vrk::Symbol& variant);

  // ---- chunk-file loaders ----
  // OpenChunkFile and Update belong to the chunk-file loader and are defined
  // with it (ChunkFileLoader.cpp).
  // The flag each new loader copies and passes on when it opens its stream.
  void SetCompressed(int32_t compressed) { compressed_ = compressed ? 1 : 0; }
  int32_t GetCompressed() const { return compressed_; }
  // A loader for the chunk file name, or null (see the chunk-file loader).
  ChunkFileLoader* OpenChunkFile(const char* name);
  // Whether OpenChunkFile would find name (in the archive or on the volume).
  bool ChunkFileExists(const char* name) const;
  // Called by the loaders themselves.
  void AddLoader(ChunkFileLoader* loader);
  void RemoveLoader(ChunkFileLoader* loader);
  int GetLoaderCount() const { return state_->loaders.GetCount(); }
  ChunkFileLoader* GetLoader(int i) const;
  // Steps the oldest loader and returns the step's result; 0 when no loader
  // is open.
  int32_t Update();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  State* state_;
  int32_t compressed_ = 0;
};

// The global manager: null before CreateStreamManager and after
// DestroyStreamManager.
StreamManager* GetStreamManager();
// Creates the global manager (nothing when it exists) before any resource
// type is made.
void CreateStreamManager();
// Deletes the global manager and clears the pointer; resource types must be
// gone first (those left are dropped from the registry, not deleted).
void DestroyStreamManager();

// The start-up step that mounts the game archive: option "ArchivePs2/cd" on a
// disc run, else "ArchivePs2/host", for the current variant of the resource
// paths. Returns the mounted archive (null when none could be opened or there
// is no stream manager).
Archive* MountGameArchive();
