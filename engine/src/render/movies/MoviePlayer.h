// The MPEG movie player: plays one full-screen movie with its sound, owning
// the console while it plays (the render device suspended, the sound
// hardware released), until it ends or the skip callback stops it.
//
// Every buffer of a movie is movie memory: render memory of category
// vrkMovie recorded in the player's list and freed, newest first, when the
// movie is over. While movie memory is in use the out-of-memory report is
// off, so a failed allocation during playback is silent.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"

class MoviePlayer {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkMovie;
  // Play's results.
  static constexpr int32_t kFinished = 0;
  static constexpr int32_t kNotPlayed = 1;
  static constexpr int32_t kSkipped = 2;
  // The resource kind of movie files.
  static constexpr int kMovieKind = 28;
  // The file is read through a ring of this many bytes.
  static constexpr uint32_t kRingBytes = 0x40000;
  // The skip callback is asked once more than this many pictures are out.
  static constexpr uint32_t kSkipAfterPictures = 10;
  static constexpr uint32_t kMaxBlocks = 32;

  // Non-zero skips the movie.
  using SkipCallback = int (*)();

  MoviePlayer() = default;
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;
  virtual ~MoviePlayer();

  // Plays the movie of that resource name: kFinished at its end, kSkipped
  // when skip answered non-zero, kNotPlayed for anything else (no file, an
  // empty file, a failed set-up or a decoding failure part-way).
  virtual int32_t Play(const char* name, SkipCallback skip);

  // Movie memory: an aligned block recorded in the list (null when memory is
  // short or the list is full); all blocks freed newest first.
  void* AllocBlock(uint32_t alignment, uint32_t size);
  void FreeBlocks();
  uint32_t BlockCount() const { return blockCount_; }

  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept;

 private:
  struct Block {
    void* pointer;
    uint32_t size;
  };
  int32_t Playback(void* file, SkipCallback skip, bool pal);

  Block blocks_[kMaxBlocks] = {};
  uint32_t blockCount_ = 0;
};

// Creates the player into its global (nothing when it exists); gives it.
MoviePlayer* CreateMoviePlayer();
void DestroyMoviePlayer();
MoviePlayer* GetMoviePlayer();

// Movie memory of the global player (null without one).
void* AllocMovieMemory(uint32_t alignment, uint32_t size);
void FreeMovieMemory();

// What the player needs of the sound system, which sits above rendering:
// the game's start-up installs them. Release gives the sound hardware up
// before a movie; init sets the sound stream buffers up again after it.
struct MovieSoundHooks {
  void (*releaseHardware)() = nullptr;
  void (*initStreamBuffers)() = nullptr;
};
void SetMovieSoundHooks(const MovieSoundHooks& hooks);
const MovieSoundHooks& GetMovieSoundHooks();
