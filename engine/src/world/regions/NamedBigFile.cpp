#include "world/regions/NamedBigFile.h"

#include <cstring>

#include "foundation/Timer.h"

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/RefObject.h"
#include "platform/ChunkFileLoader.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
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

// The loose-file kinds that stay readable, tested after the bigfile
// extension in this order.
constexpr const char* kLooseFileSuffixes[] = {".xvu", ".dir", ".ctr", ".ncp", ".san", "log.txt", ".str",
                                              ".rkv", ".pss", ".xmv", ".prd", ".icn", ".ini"};

constexpr float kProgressIntervalMicroseconds = 33000.0f;

}  // namespace

RegionProgressFn RegionProgressCallback = nullptr;

bool UseCompressedBigFiles() {
  const CommandLine* options = CommandLine::s_instance;
  if (options == nullptr) return false;
  return options->GetInt(Symbol("c"), 0) != 0 || options->GetInt(Symbol("usecompressedbigfiles"), 0) != 0;
}

String GetBigFileExtension() { return String(UseCompressedBigFiles() ? ".cg2" : ".bg2"); }

String GetRegionBigFilePath(const Symbol& regionName) {
  ResourcePaths* paths = GetResourcePaths();
  if (paths == nullptr) return String();
  String path = paths->ResolvePath(2, regionName.GetText());
  const int32_t at = path.Find(".rgn");
  if (at >= 0) {
    const String extension = GetBigFileExtension();
    path.Replace(static_cast<uint32_t>(at), 4, extension.CStr(), static_cast<uint32_t>(extension.Length()));
  }
  return path;
}

String StripRegionSuffix(const String& name) {
  String text(name);
  ToLower(text);
  const int32_t n = text.Length();
  if (n > 4) {
    const char* tail = text.CStr() + n - 4;
    if (std::strcmp(tail, "_art") == 0 || std::strcmp(tail, "_cin") == 0 || std::strcmp(tail, "_snd") == 0) {
      text.Resize(static_cast<uint32_t>(n - 4), '\0');
    }
  }
  return text;
}

void GetRegionSuffixName(const String& name, Array<RegionSuffixName>& out) {
  out.Clear();
  out.Add(RegionSuffixName{name, kRegionLoadBase});
  const String base = name.Find("/") >= 0 ? name : name + "/" + name;
  out.Add(RegionSuffixName{base + "_art", kRegionLoadArt});
  out.Add(RegionSuffixName{base + "_cin", kRegionLoadCinematic});
  out.Add(RegionSuffixName{base + "_snd", kRegionLoadSound});
}

bool StringEndsWith(const char* suffix, const char* text) {
  if (suffix == nullptr || text == nullptr) return false;
  const size_t n = std::strlen(suffix);
  const size_t length = std::strlen(text);
  return length >= n && std::memcmp(text + length - n, suffix, n) == 0;
}

bool IsLooseFileKind(const char* name) {
  if (StringEndsWith(GetBigFileExtension().CStr(), name)) return true;
  for (const char* suffix : kLooseFileSuffixes) {
    if (StringEndsWith(suffix, name)) return true;
  }
  return false;
}

int32_t RegionFileFilter(const char* name) { return IsLooseFileKind(name) ? 1 : 0; }

void LoadNamedBigFile(const String& name) {
  ResourcePaths* paths = GetResourcePaths();
  const String path = (paths ? paths->GetFullRoot() : String()) + name + GetBigFileExtension();
  // From now on only bigfiles and a few streamed kinds open as loose files.
  if (FileVolume* volume = FileSystemBase::GetCurrentVolume()) volume->SetFilter(&RegionFileFilter);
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
    // The clock is read only for a listener: reading it moves the headless
    // clock.
    uint32_t since = RegionProgressCallback != nullptr ? GetCycleCount() : 0;
    while (loader->state < ChunkFileLoader::kDone) {
      if (RegionProgressCallback != nullptr) {
        const uint32_t elapsed = GetElapsedMicroseconds(since);
        if (static_cast<float>(elapsed) > kProgressIntervalMicroseconds) {
          RegionProgressCallback(static_cast<float>(elapsed) * 0.000001f);
          since = GetCycleCount();
        }
      }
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
  // Shutdown: loose files open again.
  if (FileVolume* volume = FileSystemBase::GetCurrentVolume()) volume->SetFilter(nullptr);
  ReleaseNamedBigFile();
  s_namedBigFileLoaded = false;
}

}  // namespace vrk
