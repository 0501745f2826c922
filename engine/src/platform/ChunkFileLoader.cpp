#include "platform/ChunkFileLoader.h"

#include <algorithm>
#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "platform/Archive.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/FileVolume.h"
#include "platform/LoadRequest.h"
#include "platform/ResourcePaths.h"
#include "platform/ResourceType.h"
#include "platform/StreamManager.h"

namespace {

// The kind tag of chunk files in the archive.
constexpr const char* kArchiveKind = "null";

// The one window every loader reads through, and whether a loader holds it.
uint8_t* g_window = nullptr;
bool g_windowInUse = false;

// The window is made on first use and kept for the life of the program.
uint8_t* Window() {
  if (g_window == nullptr) {
    vrk::Alloc::EnsureInit();
    g_window = static_cast<uint8_t*>(
        vrk::Alloc::s_systemHeap->AllocAligned(ChunkFileLoader::kWindowAlignment, ChunkFileLoader::kWindowSize));
  }
  return g_window;
}

}  // namespace

// ---- the stream manager's side ----

bool StreamManager::ChunkFileExists(const char* name) const {
  if (name == nullptr || name[0] == 0) return false;
  Archive* archive = GetArchive();
  if (archive != nullptr && archive->Contains(name, Archive::KindTag(kArchiveKind))) return true;
  FileVolume* volume = FileSystem::GetCurrentVolume();
  return volume != nullptr && volume->FileExists(name);
}

ChunkFileLoader* StreamManager::OpenChunkFile(const char* name) {
  if (!ChunkFileExists(name)) return nullptr;
  return new (std::nothrow) ChunkFileLoader(name, this, compressed_ != 0);
}

int32_t StreamManager::Update() {
  if (GetLoaderCount() == 0) return 0;
  return GetLoader(0)->Step();
}

// ---- the loader ----

ChunkFileLoader::ChunkFileLoader(const char* name, StreamManager* manager, bool compressed)
    : name_(name), manager_(manager) {
  contents = new (kFileCategory) ChunkFileContents;
  if (manager_ != nullptr) manager_->AddLoader(this);
  OpenStream(compressed);
}

ChunkFileLoader::~ChunkFileLoader() {
  Close();
  contents.Reset();
}

void ChunkFileLoader::OpenStream(bool compressed) {
  FileVolume* volume = FileSystem::GetCurrentVolume();
  if (volume == nullptr) return;
  Archive* archive = manager_ != nullptr ? manager_->GetArchive() : nullptr;
  if (archive != nullptr) {
    if (AsyncFile* entry = archive->OpenEntry(name_.CStr(), Archive::KindTag(kArchiveKind))) {
      stream_ = volume->WrapStream(entry, compressed);
      if (stream_ == nullptr) entry->Close();  // still ours when no stream was made
    }
  }
  if (stream_ == nullptr) stream_ = volume->OpenStream(name_.CStr(), compressed);
}

bool ChunkFileLoader::IsWindowInUse() { return g_windowInUse; }

int32_t ChunkFileLoader::Step() {
  if (closed_) return 0;
  int32_t result = 0;
  switch (state) {
    case kOpen:
      result = StepOpen();
      break;
    case kReadChunk:
      result = StepReadChunk();
      break;
    case kWaitResource:
      result = StepWaitResource();
      break;
    case kFinishChunk:
      result = StepFinishChunk();
      break;
    default:
      break;
  }
  if (state == kDone || state == kFailed) Close();
  return result;
}

void ChunkFileLoader::Close() {
  delete request_;
  request_ = nullptr;
  if (input_ != nullptr) {
    // The input owns the stream; the window was this loader's.
    delete input_;
    input_ = nullptr;
    g_windowInUse = false;
  }
  delete stream_;
  stream_ = nullptr;
  if (manager_ != nullptr) manager_->RemoveLoader(this);
  manager_ = nullptr;
  closed_ = true;
}

int32_t ChunkFileLoader::Fail(const char* reason) {
  vrk::ReportError("*** Error loading chunk file %s: %s\n", name_.CStr(), reason);
  state = kFailed;
  return 0;
}

bool ChunkFileLoader::StreamCanDeliver() const {
  const int32_t s = input_->GetStream()->Poll();
  return s == FileStream::kReading || s == FileStream::kWaiting;
}

bool ChunkFileLoader::VariantPasses(const vrk::Symbol& variant) {
  if (variant.IsEmpty() || variant == vrk::Symbol("default", false)) return true;
  const ResourcePaths* paths = GetResourcePaths();
  return paths != nullptr && variant == paths->GetCurrentVariant();
}

int32_t ChunkFileLoader::StepOpen() {
  if (stream_ == nullptr) return Fail("Unable to open stream");
  const int32_t s = stream_->Poll();
  if (s == FileStream::kOpening) return 0;
  if (s != FileStream::kOpen) return Fail("Unable to open file");
  if (g_windowInUse) return 0;  // one chunk file reads at a time

  uint8_t* window = Window();
  if (window != nullptr) input_ = new (std::nothrow) ResourceInputStream(stream_, window, kWindowSize);
  if (input_ == nullptr) return Fail("Unable to create ResourceInput wrapper");
  stream_ = nullptr;
  g_windowInUse = true;
  input_->SetSymbolTable(&fileSymbols_);

  vrk::ChunkHeader header;
  if (!header.Read(*input_) || header.tag != vrk::ChunkTag(kFileTag) || header.size < vrk::ChunkHeader::kSize) {
    return Fail("Invalid file header");
  }
  if (header.version != kFileVersion) return Fail("Invalid file version");
  // The body limit is cut to what the stream holds; the declared end tells a
  // short file from a whole one once the chunks run out.
  fileEnd_ = header.size;
  input_->BeginChunk(header);
  fileDepth_ = input_->GetLimitDepth();
  fileSymbols_.Read(*input_, nullptr, true);
  state = kReadChunk;
  return 1;
}

int32_t ChunkFileLoader::StepReadChunk() {
  uint32_t left = input_->GetLimitRemaining();
  const uint32_t wanted = std::min(left, kChunkLookahead);
  if (input_->GetAvailable() < wanted) {
    // Wait for the chunk's beginning, unless the stream will never bring it.
    if (!StreamCanDeliver() && input_->GetAvailable() < wanted) return Fail("Unexpected end of file");
    return 0;
  }
  input_->Align(4);
  left = input_->GetLimitRemaining();
  if (left == 0) {
    if (input_->GetPosition() != fileEnd_) return Fail("Unexpected end of file");
    state = kDone;
    return 1;
  }

  vrk::ChunkHeader header;
  errorsBeforeChunk_ = vrk::ErrorReportCount();
  if (!header.Read(*input_) || header.size < vrk::ChunkHeader::kSize) return Fail("Invalid chunk header");
  if (header.GetBodySize() > input_->GetLimitRemaining()) return Fail("Chunk runs past the end of the file");
  input_->BeginChunk(header);

  vrk::Symbol name;
  vrk::Symbol variant;
  input_->ReadSymbol(name);
  input_->ReadSymbol(variant);
  chunkTag_ = header.tag;
  chunkName_ = name;
  if (!VariantPasses(variant)) {
    input_->EndChunk();
    return 1;
  }

  localSymbols_.Clear();
  localSymbols_.ReadIndexed(*input_);
  input_->SetSymbolTable(&localSymbols_);
  const uint32_t bodySize = static_cast<uint32_t>(input_->ReadI32());
  input_->Align(16);
  if (bodySize > input_->GetLimitRemaining()) return Fail("Chunk body runs past the end of its chunk");
  input_->PushLimit(bodySize);

  ResourceType* type = manager_ != nullptr ? manager_->FindType(header.tag) : nullptr;
  if (type != nullptr) request_ = type->BeginLoad(*input_, name);
  state = request_ != nullptr ? kWaitResource : kFinishChunk;
  return 1;
}

int32_t ChunkFileLoader::StepWaitResource() {
  const int32_t status = request_->GetStatus();
  if (status == LoadRequest::kFinished) {
    vrk::RefObject* resource = request_->GetResult();
    if (contents) contents->Add(resource);
    delete request_;
    request_ = nullptr;
    state = kFinishChunk;
    return 1;
  }
  if (status == LoadRequest::kWorking) return 1;
  // A request that waits for body bytes the stream will never bring would
  // wait for ever.
  if (!StreamCanDeliver() && input_->GetAvailable() < input_->GetLimitRemaining()) {
    return Fail("Unexpected end of file");
  }
  return 0;
}

int32_t ChunkFileLoader::StepFinishChunk() {
  // A resource type reports what is wrong with its chunk in its own terms;
  // this names the file and the chunk it came from.
  if (vrk::ErrorReportCount() != errorsBeforeChunk_) {
    char tag[9] = {};
    for (int i = 0; i < 8 && chunkTag_.text[i] != 0; ++i) {
      const char c = chunkTag_.text[i];
      tag[i] = c > 0x20 && c < 0x7F ? c : '?';
    }
    const char* chunk = chunkName_.GetText();
    vrk::ReportError("*** Chunk file %s, chunk '%s'%s%s%s: damaged, as reported above\n", name_.CStr(), tag,
                     chunk[0] ? " \"" : "", chunk, chunk[0] ? "\"" : "");
  }
  // The body's limit and the chunk's, and any a type left open inside them.
  while (input_->GetLimitDepth() > fileDepth_) input_->EndChunk();
  input_->SetSymbolTable(&fileSymbols_);
  state = kReadChunk;
  return 1;
}
