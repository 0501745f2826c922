#include "fuzz/support/ChunkLoad.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/CommandLine.h"
#include "foundation/GarbageCollector.h"
#include "foundation/SymbolManager.h"
#include "platform/ChunkFileLoader.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "fuzz/support/BodyInput.h"
#include "world/creatures/BehaviorRegistry.h"

namespace fuzz {
namespace {

constexpr const char* kPath = "fuzz.vrk";
constexpr int kMaxSteps = 1000000;

}  // namespace

ChunkLoadScope::ChunkLoadScope() {
  files_.SetCurrentVolume(memory_.volume.Get());
  vrk::SymbolManager::Create();
  vrk::CommandLine::Create();
  CreateResourcePaths(nullptr);
  CreateStreamManager();
  vrk::GarbageCollector::Create();
  vm_ = vrk::RefPtr<vrk::ScriptVM>(new vrk::ScriptVM);
  vrk::StringTableType::Create();
  vrk::BehaviorRegistry::Create();
  vrk::CreateEtpDataType();
  vrk::CreateTuneDataType();
  vrk::CreateDefIntroType();
}

ChunkLoadScope::~ChunkLoadScope() {
  contents_.Reset();
  vrk::GarbageCollector::Get()->Collect();
  vrk::DestroyDefIntroType();
  vrk::DestroyTuneDataType();
  vrk::DestroyEtpDataType();
  vrk::BehaviorRegistry::Destroy();
  vrk::StringTableType::Destroy();
  vrk::GarbageCollector::Destroy();
  vm_.Reset();
  DestroyStreamManager();
  DestroyResourcePaths();
  vrk::CommandLine::Destroy();
  vrk::SymbolManager::Release();
  files_.Shutdown();
}

ChunkFileContents* ChunkLoadScope::Load(const uint8_t* data, size_t size) {
  memory_.device->files[kPath].assign(data, data + CappedSize(size));
  ChunkFileLoader* loader = GetStreamManager()->OpenChunkFile(kPath);
  if (loader == nullptr) return nullptr;
  int steps = 0;
  while (loader->state < ChunkFileLoader::kDone) {
    // The memory volume never makes a step wait: a loader still going
    // after this many steps never ends.
    if (++steps > kMaxSteps) {
      std::fprintf(stderr, "the chunk-file loader did not end after %d steps\n", kMaxSteps);
      std::abort();
    }
    loader->Step();
  }
  contents_ = vrk::RefPtr<ChunkFileContents>(loader->GetContents());
  delete loader;
  return contents_.Get();
}

}  // namespace fuzz
