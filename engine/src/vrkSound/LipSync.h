// Lip sync: frames of mouth data at a frame rate, loaded from "lipsync"
// chunks, and lip streams: streamed voice lines that find the lip sync of
// their wave's name and keep a lip time a speaking creature's face follows.
// The lip time starts at 0, advances from the moment the stream starts on a
// channel and jumps to the end of the lip data when the line ends, so the
// face comes to rest on the last frame.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"
#include "vrkSound/StrStream.h"

namespace vrk {

class LipSync : public RefObject {
 public:
  static constexpr uint32_t kHeaderBytes = 16;
  static constexpr uint32_t kIndexEntries = 12;

  explicit LipSync(const Symbol& name);
  // Frees the frames and leaves the type's map.
  ~LipSync() override;

  // Reads the chunk body: the header, the index table (version 1) and the
  // frames. False with the reason reported when the header is cut, the
  // version is not 0 or 1, the frame size is 0, the frame rate is not a
  // positive number or the data are cut short.
  bool Load(ResourceInput& input);

  const Symbol& GetName() const { return name_; }
  uint32_t GetVersion() const { return version_; }
  uint32_t GetFrameSize() const { return frameSize_; }
  uint32_t GetFrameCount() const { return frameCount_; }
  uint32_t GetDataSize() const { return dataSize_; }
  float GetFrameRate() const { return frameRate_; }
  const uint8_t* GetIndexTable() const { return index_; }
  // The frame data, dataSize bytes; null before a load.
  const uint8_t* GetFrames() const { return frames_; }
  // Seconds of lip data: frame count over frame rate.
  float GetDuration() const;

  static void* operator new(size_t size) noexcept { return RefObject::operator new(size, kMemSound); }
  static void operator delete(void* p) noexcept { RefObject::operator delete(p); }

 private:
  void FreeFrames();

  Symbol name_;
  uint32_t version_ = 0;
  uint32_t frameSize_ = 0;
  uint32_t frameCount_ = 0;
  float frameRate_ = 0.0f;
  uint8_t index_[kIndexEntries] = {};
  uint32_t dataSize_ = 0;
  uint8_t* frames_ = nullptr;
};

// The resource type "lipsync": the loaded lip syncs by name (the map holds
// no reference; a lip sync leaves it when it is destroyed).
class LipSyncType : public ResourceType {
 public:
  LipSyncType();
  ~LipSyncType() override;

  // The loaded lip sync of that name, else a new one from the chunk; null
  // when the chunk is bad.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override { return FindLipSync(name); }
  // Null for the empty name; the name is looked up in lower case.
  LipSync* FindLipSync(const Symbol& name);
  void Remove(LipSync* lipSync);

  // The live type, or null.
  static LipSyncType* Get();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  Map<Symbol, LipSync*, SymbolIndexLess> lipSyncs_{kMemSound};
};

// A streamed sound with the lip sync of its wave name.
class LipStream : public StrStream {
 public:
  explicit LipStream(const Symbol& name) : StrStream(name) {}

  LipStream* AsLipStream() override { return this; }
  // The stream's keys, then the lip sync (none when it is not loaded).
  bool Load(const KeywordSet& definition) override;
  LipSync* GetLipSync() const { return lipSync_.Get(); }
  // The lip sync's duration, 0 without one.
  float GetLipDuration() const;

 protected:
  SoundInst* NewInstance() override;

 private:
  RefPtr<LipSync> lipSync_;
};

class LipStreamInst : public StrStreamInst {
 public:
  // The lip time runs on this long past the stream's length before the
  // instance gives up on it.
  static constexpr float kLateSeconds = 2.0f;

  explicit LipStreamInst(LipStream* asset);
  ~LipStreamInst() override;

  void Start() override;
  void StopNow() override;
  // The stream plays and the lip time is within its length and the grace.
  bool IsPlaying() override;
  // Advances the lip time; stops once the line has ended.
  void Update(float dt) override;
  SoundInst* AsLipStreamInst() override { return this; }
  void OnChannelStarted() override;
  void OnChannelLost() override;

  LipStream* GetLipStream() const { return lipStream_.Get(); }
  float GetLipTime() const { return lipTime_; }
  bool IsLipActive() const { return lipActive_ != 0; }
  bool IsRegistered() const { return registered_ != 0; }

 private:
  friend class LipStreamType;

  // Ends the lip data: the time at the lip duration, not active.
  void EndLip();

  RefPtr<LipStream> lipStream_;
  float lipTime_ = 0.0f;
  uint8_t lipActive_ = 0;
  uint8_t registered_ = 0;
};

// The type "lipstream": creates LipStreams and advances the lip time of the
// instances on a channel. Pausing and stopping is the "strstream" type's.
class LipStreamType : public SoundType {
 public:
  LipStreamType();
  ~LipStreamType() override;

  Sound* CreateSound(const Symbol& name) override { return new LipStream(name); }
  void Update(float dt) override;

  void Register(LipStreamInst* instance);
  void Unregister(LipStreamInst* instance);
  uint32_t GetRegisteredCount() const { return static_cast<uint32_t>(registered_.size()); }

  static LipStreamType* Get();

 private:
  List<LipStreamInst*> registered_{kMemSound};
};

}  // namespace vrk
