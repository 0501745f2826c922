#include "render/movies/MoviePlayer.h"

#include <algorithm>
#include <cstring>

#include "console/core/Console.h"
#include "console/ee/Kernel.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "platform/Archive.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/FileVolume.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "render/movies/MovieAudio.h"
#include "render/movies/MovieDecoder.h"
#include "render/movies/MovieDisplay.h"
#include "render/device/RenderDevice.h"

namespace {

MoviePlayer* g_player = nullptr;
MovieSoundHooks g_soundHooks;

// The movie file stream and the ring it reads into.
struct MovieFile {
  FileStream* stream = nullptr;
  uint8_t* ring = nullptr;
  int32_t remaining = 0;  // bytes of the file not yet consumed
  int32_t consumed = 0;   // the consume position
};

FileStream* OpenMovieStream(const char* path) {
  FileVolume* volume = FileSystem::GetCurrentVolume();
  if (!volume) return nullptr;
  StreamManager* manager = GetStreamManager();
  Archive* archive = manager ? manager->GetArchive() : nullptr;
  if (archive) {
    if (AsyncFile* entry = archive->OpenEntry(path, Archive::KindTag("null"))) {
      if (FileStream* stream = volume->WrapStream(entry, false)) return stream;
      entry->Close();
    }
  }
  return volume->OpenStream(path, false);
}

// The decoder's read callback: what has arrived in the ring beyond the
// consume position, up to max bytes, in two pieces where it wraps.
int32_t ReadRing(void* context, uint8_t* buffer, uint32_t max) {
  auto* file = static_cast<MovieFile*>(context);
  if (file->remaining <= 0) return -1;
  const int32_t available = file->stream->GetFilled() - file->consumed;
  if (available <= 0) {
    const int32_t state = file->stream->Poll();
    return state == FileStream::kFailed || state == FileStream::kClosed ? -1 : 0;
  }
  const uint32_t n = std::min({static_cast<uint32_t>(available), max, static_cast<uint32_t>(file->remaining)});
  const uint32_t at = static_cast<uint32_t>(file->consumed) % MoviePlayer::kRingBytes;
  const uint32_t first = std::min(n, MoviePlayer::kRingBytes - at);
  std::memcpy(buffer, file->ring + at, first);
  std::memcpy(buffer + first, file->ring, n - first);
  file->remaining -= static_cast<int32_t>(n);
  file->consumed += static_cast<int32_t>(n);
  file->stream->Release(file->consumed);
  return static_cast<int32_t>(n);
}

// The refill callback: the stream reads on into the ring (starting there
// the first time).
void RefillRing(void* context) {
  auto* file = static_cast<MovieFile*>(context);
  if (file->stream->Poll() == FileStream::kOpen) file->stream->Start(file->ring, MoviePlayer::kRingBytes);
}

void CloseMovieStream(MovieFile& file) {
  if (!file.stream) return;
  file.stream->Close();
  while (file.stream->Poll() == FileStream::kEnding) console::SpinHook();
  delete file.stream;
  file.stream = nullptr;
}

}  // namespace

MoviePlayer::~MoviePlayer() { FreeBlocks(); }

void* MoviePlayer::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  vrk::Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void MoviePlayer::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

void MoviePlayer::operator delete(void* p, const vrk::MemCategory&) noexcept { operator delete(p); }

void* MoviePlayer::AllocBlock(uint32_t alignment, uint32_t size) {
  if (blockCount_ == kMaxBlocks) return nullptr;
  void* block = AllocRender(size, alignment, kCategory);
  if (block) blocks_[blockCount_++] = Block{block, size};
  return block;
}

void MoviePlayer::FreeBlocks() {
  while (blockCount_ > 0) FreeRender(blocks_[--blockCount_].pointer);
  vrk::Alloc::s_reportOutOfMemory = true;
}

int32_t MoviePlayer::Play(const char* name, SkipCallback skip) {
  ResourcePaths* paths = GetResourcePaths();
  const vrk::String path = paths ? paths->ResolvePath(kMovieKind, name) : vrk::String(name);
  vrk::Alloc::s_reportOutOfMemory = false;
  SetRenderHeapBypass(false);

  MovieFile file;
  file.stream = OpenMovieStream(path.CStr());
  int32_t size = 0;
  if (file.stream) {
    int32_t state = FileStream::kOpening;
    while ((state = file.stream->Poll()) == FileStream::kOpening) console::SpinHook();
    if (state == FileStream::kOpen) {
      size = file.stream->GetSize();
      if (size > 0) file.ring = static_cast<uint8_t*>(AllocBlock(2048, kRingBytes));
    }
  }
  int32_t result = kNotPlayed;
  if (!file.stream || size <= 0) {
    vrk::ReportError("movie %s: %s\n", path.CStr(), file.stream ? "empty or unreadable" : "not found");
  } else if (!file.ring) {
    vrk::ReportError("movie %s: no memory for its read ring\n", path.CStr());
  } else {
    file.remaining = size;
    PS2RenderDevice* device = GetRenderDevice();
    const bool pal = device && device->CurrentDisplaySetup() && device->CurrentDisplaySetup()->pal;
    if (device) device->Suspend();
    if (g_soundHooks.releaseHardware) g_soundHooks.releaseHardware();
    result = Playback(&file, skip, pal);
    if (g_soundHooks.initStreamBuffers) g_soundHooks.initStreamBuffers();
    if (device) device->Resume();
  }
  CloseMovieStream(file);
  FreeBlocks();
  return result;
}

int32_t MoviePlayer::Playback(void* context, SkipCallback skip, bool pal) {
  MovieDisplay::Init(pal ? MovieDisplay::kModePal : MovieDisplay::kModeNtsc);
  int32_t result = kNotPlayed;
  MovieDecoder::Params params;
  params.context = context;
  params.read = ReadRing;
  params.refill = RefillRing;
  void* held = nullptr;
  void* first = nullptr;
  const bool ready = MovieAudio::Init() && MovieDecoder::Create(params) &&
                     MovieAudio::Prepare(MovieDecoder::kAudioPcm, MovieDecoder::AudioHeader()) &&
                     MovieDisplay::Setup(MovieDecoder::Width(), MovieDecoder::Height(), 0) &&
                     MovieDecoder::DecodePicture(&first);
  // A one-picture movie ends at its second; it holds no picture then.
  if (ready && (MovieDecoder::DecodePicture(&held) || MovieDecoder::IsEnd())) {
    MovieDisplay::Show(first);
    while (!MovieDecoder::IsEnd() && !MovieAudio::IsReady()) {
      const bool took = MovieDecoder::Fill(false);
      MovieAudio::Feed();
      // A stream whose video fills the rings before the sound's preroll
      // starts as it is.
      if (!took && !MovieAudio::IsReady() && !MovieDecoder::Fill(true)) break;
    }
    MovieDisplay::Start();
    MovieAudio::Start();
    result = kFinished;
    while (held) {
      if (MovieDecoder::IsEnd() || result == kSkipped) {
        MovieDisplay::Show(held);
        break;
      }
      MovieDisplay::Show(held);
      if (MovieDecoder::PicturesDecoded() > kSkipAfterPictures && skip && skip() != 0) result = kSkipped;
      if (!MovieDecoder::DecodePicture(&held)) {
        // The end of the stream is its end; anything else a failure.
        if (result != kSkipped && !MovieDecoder::IsEnd()) result = kNotPlayed;
        held = nullptr;
      }
      MovieAudio::Feed();
    }
    while (!MovieDisplay::IsDrained()) {
      MovieAudio::Feed();
      console::SpinHook();
    }
  }
  MovieDecoder::Stop();
  MovieAudio::Stop();
  MovieDisplay::Stop();
  return result;
}

MoviePlayer* CreateMoviePlayer() {
  if (!g_player) g_player = new (MoviePlayer::kCategory) MoviePlayer;
  return g_player;
}

void DestroyMoviePlayer() {
  delete g_player;
  g_player = nullptr;
}

MoviePlayer* GetMoviePlayer() { return g_player; }

void* AllocMovieMemory(uint32_t alignment, uint32_t size) {
  return g_player ? g_player->AllocBlock(alignment, size) : nullptr;
}

void FreeMovieMemory() {
  if (g_player) g_player->FreeBlocks();
}

void SetMovieSoundHooks(const MovieSoundHooks& hooks) { g_soundHooks = hooks; }
const MovieSoundHooks& GetMovieSoundHooks() { return g_soundHooks; }
