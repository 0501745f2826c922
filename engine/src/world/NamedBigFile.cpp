#include "world/NamedBigFile.h"

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/RefObject.h"
#include "platform/ChunkFileLoader.h"
#include "platform/File.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"

namespace vrk {
namespace {

// What the last named bigfile produced, held until it is unloaded.
RefPtr<ChunkFileContents>* s_namedBigFile = nullptr;
bool s_namedBigFileLoaded = false;

void ReleaseNamedBigFile() {
  delete s_namedBigFile;
  s_namedBigFile = nullptr;
}

}  // namespace

bool UseCompressedBigFiles() {
  const CommandLine* options = CommandLine::s_instance;
  if (options == nullptr) return false;
  return options->GetInt(Symbol("c"), 0) != 0 || options->GetInt(Symbol("usecompressedbigfiles"), 0) != 0;
}

String GetBigFileExtension() { return String(UseCompressedBigFiles() ? ".cg2" : ".bg2"); }

void LoadNamedBigFile(const String& name) {
  ResourcePaths* paths = GetResourcePaths();
  const String path = (paths ? paths->GetFullRoot() : String()) + name + GetBigFileExtension();
  ReleaseNamedBigFile();
  s_namedBigFile = new RefPtr<ChunkFileContents>();

  StreamManager* manager = GetStreamManager();
  ChunkFileLoader* loader = nullptr;
  if (manager != nullptr) {
    manager->SetCompressed(UseCompressedBigFiles() ? 1 : 0);
    loader = manager->OpenChunkFile(path.CStr());
  }
  if (loader == nullptr) {
    ReportError("Cannot Load %s\n", path.CStr());
  } else {
    while (loader->state < ChunkFileLoader::kDone) {
      if (manager->Update() == 0) FileSpin();
    }
    *s_namedBigFile = loader->contents;
    delete loader;
  }
  s_namedBigFileLoaded = true;
}

void UnloadNamedBigFile() {
  if (s_namedBigFileLoaded) ReleaseNamedBigFile();
  s_namedBigFileLoaded = false;
}

bool IsNamedBigFileLoaded() { return s_namedBigFileLoaded; }

void ReleaseNamedBigFileSlot() {
  ReleaseNamedBigFile();
  s_namedBigFileLoaded = false;
}

}  // namespace vrk
