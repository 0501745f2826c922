// Samples: sound data held in SPU RAM while loaded, resources of the type
// "sample". A sample chunk is read into EE memory in pieces, uploaded to
// sound memory through the driver and becomes a Sample that sound effects
// find by name.
//
// Sample chunk body (little-endian): a word (unused), the rate in Hz, a
// word kept with the sample, the loop word (non-zero: the sample loops),
// the driver's user word, then the SPU2 ADPCM data to the end of the chunk.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "platform/LoadRequest.h"
#include "platform/ResourceType.h"

namespace vrk {

struct SndSample;

class Sample : public RefObject {
 public:
  static constexpr int32_t kMinRate = 501;
  static constexpr int32_t kMaxRate = 99999;
  static constexpr uint32_t kUsedByEffect = 0x80000000u;
  static constexpr uint32_t kSizeMask = 0x7FFFFFFFu;

  // Takes over the driver sample; the name is lower-cased and entered in the
  // sample type's map.
  Sample(const Symbol& name, int32_t rate, uint32_t word2, uint32_t loop, uint32_t size, SndSample* spu);
  // Gives the sound memory back and leaves the map.
  ~Sample() override;

  const Symbol& GetName() const { return name_; }
  int32_t GetRate() const { return rate_; }
  uint32_t GetWord2() const { return word2_; }
  uint32_t GetLoop() const { return loop_; }
  uint32_t GetDataSize() const { return size_ & kSizeMask; }
  bool IsUsedByEffect() const { return (size_ & kUsedByEffect) != 0; }
  void MarkUsedByEffect() { size_ |= kUsedByEffect; }
  SndSample* GetSpuSample() const { return spu_; }

  static void* operator new(size_t size) noexcept { return RefObject::operator new(size, kMemSound); }
  static void operator delete(void* p) noexcept { RefObject::operator delete(p); }

 private:
  Symbol name_;
  int32_t rate_;
  uint32_t word2_;
  uint32_t loop_;
  uint32_t size_;
  SndSample* spu_;
};

// The resource type "sample": the loaded samples by name.
class SampleType : public ResourceType {
 public:
  SampleType();
  ~SampleType() override;
  SampleType(const SampleType&) = delete;
  SampleType& operator=(const SampleType&) = delete;

  // The loaded sample of that name (as it stands) at once, else a request
  // that reads the chunk.
  LoadRequest* BeginLoad(ResourceInput& input, const Symbol& name) override;
  // The sample of that name in any letter case, or null.
  RefObject* Find(const Symbol& name) override;
  Sample* FindSample(const Symbol& name);

  void Add(Sample* sample);
  void Remove(Sample* sample);

  // The live type, or null.
  static SampleType* Get();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  Map<Symbol, Sample*, SymbolIndexLess> samples_{kMemSound};
};

// The read of one sample chunk, over several steps: the data in pieces of at
// most kPiece bytes a step, then the upload once the driver has room.
class SampleLoaderContext : public LoadRequest {
 public:
  static constexpr uint32_t kHeaderBytes = 20;
  static constexpr uint32_t kPiece = 16384;

  SampleLoaderContext(ResourceInput& input, const Symbol& name);
  // Deletes a result not taken; an unfinished load frees its buffer and
  // its driver sample.
  ~SampleLoaderContext() override;

  // kWorking while work remains, kWaiting while data or driver room is
  // missing, kFinished when done.
  int32_t GetStatus() override { return Update(); }
  RefObject* GetResult() override { return TakeResult(); }
  int32_t Update();
  Sample* TakeResult();

 private:
  int32_t Finish();
  void FreeBuffer();

  ResourceInput* input_;
  Symbol name_;
  bool headerRead_ = false;
  uint8_t* buffer_ = nullptr;
  uint32_t written_ = 0;
  uint32_t dataSize_ = 0;
  int32_t rate_ = 0;
  uint32_t word2_ = 0;
  uint32_t loop_ = 0;
  uint32_t word4_ = 0;
  SndSample* spu_ = nullptr;
  Sample* result_ = nullptr;
};

}  // namespace vrk
