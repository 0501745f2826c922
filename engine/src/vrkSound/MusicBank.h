// Music banks and music assets. A music bank is a loaded music file: the
// resource type "musicbnk" reads the file image from its chunk into a music
// slot of the sequencer and streams the samples after it into SPU RAM. Only
// one bank stays loaded: loading another stops the music and unloads the
// first. A Music asset (sound type "music") names a bank; its one MusicInst
// starts and stops the bank's music.
//
// Music bank chunk body (little-endian): i32 image size N, the N-byte music
// file image (vrkSound/MusicFile.h), i32 sample data size M, M bytes of
// ADPCM sample data in sample-table order.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "platform/LoadRequest.h"
#include "platform/ResourceType.h"
#include "vrkSound/MusicVoice.h"
#include "vrkSound/Sound.h"

namespace vrk {

class MusicInst;

class MusicBank : public RefObject {
 public:
  static constexpr int32_t kNoSlot = -1;

  // Takes over image (an EE memory block from the default allocator, or
  // null) of size bytes, loaded into slot; enters the bank in the
  // "musicbnk" type's map under name.
  MusicBank(const Symbol& name, uint8_t* image, uint32_t size, int32_t slot);
  // Leaves the map and releases the data.
  ~MusicBank() override;

  // Unloads the music slot, frees the image and forgets both.
  void ReleaseData();
  bool IsLoaded() const { return image_ != nullptr || slot_ != kNoSlot; }

  const Symbol& GetName() const { return name_; }
  int32_t GetSlot() const { return slot_; }
  uint32_t GetImageSize() const { return imageSize_; }

 private:
  Symbol name_;
  uint8_t* image_;
  uint32_t imageSize_;
  int32_t slot_;
};

// The loaded music bank of that name, or null.
MusicBank* FindMusicBank(const Symbol& name);
// Releases the bank's data when it holds any; a null bank is ignored.
void UnloadMusicBank(MusicBank* bank);

// The resource type "musicbnk": the banks by name.
class MusicManager : public ResourceType {
 public:
  MusicManager();
  // Releases the data of every bank (the banks live on while referenced).
  ~MusicManager() override;

  // A loaded bank of that name at once; otherwise stops the music, unloads
  // the loaded bank and reads the chunk.
  LoadRequest* BeginLoad(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override { return FindBank(name); }
  MusicBank* FindBank(const Symbol& name) const;
  // The bank of that name, loaded now from the resources when it is not
  // yet; '\' in the name reads as '/'.
  MusicBank* FindOrLoad(const Symbol& name);

  void Add(MusicBank* bank);
  void Remove(MusicBank* bank);

  // The live type, or null.
  static MusicManager* Get();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  Map<Symbol, MusicBank*, SymbolIndexLess> banks_{kMemVrkSound};
};

// The read of one music bank chunk over several steps: the image in pieces
// of at most kPiece bytes, then a music slot for it, then the sample data in
// pieces handed to the sequencer's upload.
class MusicBankLoader : public LoadRequest {
 public:
  static constexpr uint32_t kPiece = 32768;

  MusicBankLoader(ResourceInput& input, const Symbol& name);
  // A result not taken is deleted; otherwise what the load holds (its slot,
  // its image) is given back.
  ~MusicBankLoader() override;

  int32_t GetStatus() override { return Update(); }
  RefObject* GetResult() override { return TakeResult(); }
  // kWorking while work remains, kWaiting for data, kFinished when done.
  int32_t Update();
  MusicBank* TakeResult();

 private:
  int32_t ReadImage();
  int32_t ReadSamples();
  int32_t Fail();

  ResourceInput* input_;
  Symbol name_;
  uint8_t* image_ = nullptr;
  uint32_t imageWritten_ = 0;
  uint32_t imageSize_ = 0;
  bool imageStarted_ = false;
  bool samplesStarted_ = false;
  bool sourceEnded_ = false;  // a read came back short: the samples end there
  const uint8_t* piece_ = nullptr;  // the unconsumed part of the last piece
  uint32_t pieceLeft_ = 0;
  int32_t slot_ = MusicBank::kNoSlot;
  MusicBank* result_ = nullptr;
  bool failed_ = false;
  bool taken_ = false;
};

// A music asset: the bank it plays ("music" key of its definition).
class Music : public Sound {
 public:
  explicit Music(const Symbol& name);
  ~Music() override;

  // Reads the bank name, finds or loads the bank and holds it; false
  // without a bank.
  bool Load(const KeywordSet& definition) override;

  MusicBank* GetBank() const { return bank_.Get(); }
  const Symbol& GetBankName() const { return bankName_; }

 protected:
  // The asset's one instance, made on first use; each call counts a use.
  SoundInst* NewInstance() override;

 private:
  friend class MusicInst;
  Symbol bankName_;
  RefPtr<MusicBank> bank_;
  MusicInst* instance_ = nullptr;
};

// The one instance of a Music asset: starts and stops the bank's slot.
class MusicInst : public SoundInst {
 public:
  explicit MusicInst(Music* music);
  // Clears the asset's instance and drops the asset.
  ~MusicInst() override;

  void OnParamChanged(int32_t, const SoundParams&) override {}
  // Counts a use down; the last stops the music and deletes the instance.
  void Release() override;
  void Play() override;
  Sound* GetSound() override { return music_.Get(); }
  void Start() override;
  void StopNow() override;
  bool IsPlaying() override;

  void AddUse() { ++uses_; }
  int32_t GetUses() const { return uses_; }
  int32_t GetSlot() const { return slot_; }

 private:
  friend class MusicSoundType;
  // The slot, when the bank still holds it.
  MusicSlot* LiveSlot() const;

  RefPtr<Music> music_;
  int32_t slot_;
  bool started_ = false;
  int32_t uses_ = 0;
  MusicInst* previous_ = nullptr;
  MusicInst* next_ = nullptr;
};

// The sound type "music".
class MusicSoundType : public SoundType {
 public:
  MusicSoundType();
  ~MusicSoundType() override;

  Sound* CreateSound(const Symbol& name) override { return new Music(name); }
  // Pauses or resumes the music when the "music" group is group or below it.
  void PauseGroup(bool paused, SoundGroup* group) override;
  void StopAll() override;

  bool IsPaused() const { return paused_; }
  static MusicSoundType* Get();

 private:
  friend class MusicInst;
  void Link(MusicInst* instance);
  void Unlink(MusicInst* instance);

  bool paused_ = false;
  MusicInst* first_ = nullptr;
};

}  // namespace vrk
