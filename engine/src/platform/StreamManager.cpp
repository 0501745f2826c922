// The stream manager: the registry of resource types, the mounted archive
// and the list of open chunk-file loaders.
#include "platform/StreamManager.h"

#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/RefObject.h"
#include "platform/Archive.h"
#include "platform/ChunkFileLoader.h"
#include "platform/FileSystem.h"
#include "platform/PS2System.h"
#include "platform/ResourcePaths.h"
#include "platform/ResourceType.h"

namespace {

StreamManager* g_streamManager = nullptr;

template <class T>
int IndexOf(const vrk::Array<T*>& list, const T* item) {
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.Data()[i] == item) return i;
  return -1;
}

template <class T>
void RemoveFrom(vrk::Array<T*>& list, const T* item) {
  const int i = IndexOf(list, item);
  if (i >= 0) list.Erase(list.Data() + i);
}

}  // namespace

StreamManager::StreamManager() : state_(new State) {}

StreamManager::~StreamManager() {
  // The lists only point at their members; types and loaders are their
  // owners' to delete. Loaders still open forget the manager, so that closing
  // them later does not reach into freed memory.
  for (ChunkFileLoader* loader : state_->loaders) loader->ForgetManager();
  state_->types.Clear();
  state_->loaders.Clear();
  if (state_->ownsArchive) delete state_->archive;
  delete state_;
}

void StreamManager::AddType(ResourceType* type) {
  if (!type || HasType(type)) return;
  state_->types.Add(type);
}

void StreamManager::RemoveType(ResourceType* type) { RemoveFrom(state_->types, type); }

bool StreamManager::HasType(const ResourceType* type) const { return IndexOf(state_->types, type) >= 0; }

ResourceType* StreamManager::FindType(const vrk::ChunkTag& tag) const {
  const uint64_t word = tag.Word();
  for (ResourceType* type : state_->types)
    if (type->GetTag().Word() == word) return type;
  return nullptr;
}

ResourceType* StreamManager::FindType(const char* tag) const { return FindType(vrk::ChunkTag(tag)); }

vrk::RefObject* StreamManager::DemandLoad(const vrk::Symbol& name, ResourceType* type) const {
  return type ? type->Find(name) : nullptr;
}

Archive* StreamManager::MountArchive(const vrk::Symbol& name, const vrk::Symbol& variant) {
  Archive* opened = Archive::Open(name, variant, FileSystemBase::GetCurrentVolume());
  if (state_->ownsArchive) delete state_->archive;
  state_->archive = opened;
  state_->ownsArchive = opened != nullptr;
  return opened;
}

void StreamManager::AddLoader(ChunkFileLoader* loader) {
  if (!loader || IndexOf(state_->loaders, loader) >= 0) return;
  state_->loaders.Add(loader);
}

void StreamManager::RemoveLoader(ChunkFileLoader* loader) { RemoveFrom(state_->loaders, loader); }

ChunkFileLoader* StreamManager::GetLoader(int i) const {
  return i >= 0 && i < state_->loaders.GetCount() ? state_->loaders.Data()[i] : nullptr;
}

void* StreamManager::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void StreamManager::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

StreamManager* GetStreamManager() { return g_streamManager; }

void CreateStreamManager() {
  if (!g_streamManager) g_streamManager = new StreamManager;
}

void DestroyStreamManager() {
  StreamManager* manager = g_streamManager;
  g_streamManager = nullptr;
  delete manager;
}

Archive* MountGameArchive() {
  StreamManager* manager = GetStreamManager();
  if (!manager) return nullptr;
  const PS2System* system = GetPS2System();
  const char* option = system && system->UsesDisc() ? "ArchivePs2/cd" : "ArchivePs2/host";
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  const vrk::Symbol name = options ? options->GetSymbol(vrk::Symbol(option), vrk::Symbol()) : vrk::Symbol();
  const ResourcePaths* paths = GetResourcePaths();
  const vrk::Symbol variant = paths ? paths->GetCurrentVariant() : vrk::Symbol("default");
  if (name.IsEmpty()) vrk::ReportError("No game archive: option \"%s\" is not set\n", option);
  return manager->MountArchive(name, variant);
}
