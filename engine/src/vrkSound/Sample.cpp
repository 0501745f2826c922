#include "vrkSound/Sample.h"

#include <algorithm>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "vrkSound/ps2/SampleUpload.h"
#include "vrkSound/ps2/SoundDriverLink.h"
#include "vrkSound/ps2/SpuRam.h"

namespace vrk {
namespace {

SampleType* g_sampleType = nullptr;

Symbol Lower(const Symbol& name) {
  String text(name);
  text.MakeLower();
  return Symbol(text);
}

}  // namespace

// ---- Sample ----

Sample::Sample(const Symbol& name, int32_t rate, uint32_t word2, uint32_t loop, uint32_t size, SndSample* spu)
    : name_(Lower(name)), rate_(rate), word2_(word2), loop_(loop), size_(size & kSizeMask), spu_(spu) {
  if (g_sampleType) g_sampleType->Add(this);
}

Sample::~Sample() {
  SND_DumpSample(spu_);
  if (g_sampleType) g_sampleType->Remove(this);
}

// ---- SampleType ----

void* SampleType::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemSound);
}

void SampleType::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

SampleType::SampleType() : ResourceType("sample") { g_sampleType = this; }

SampleType::~SampleType() {
  if (g_sampleType == this) g_sampleType = nullptr;
}

SampleType* SampleType::Get() { return g_sampleType; }

LoadRequest* SampleType::BeginLoad(ResourceInput& input, const Symbol& name) {
  auto it = samples_.find(name);
  if (it != samples_.end()) return new (kMemVrkSys) LoadedResource(it->second);
  return new (kMemVrkSound) SampleLoaderContext(input, name);
}

Sample* SampleType::FindSample(const Symbol& name) {
  if (name.GetIndex() == 0) return nullptr;
  auto it = samples_.find(Lower(name));
  return it == samples_.end() ? nullptr : it->second;
}

RefObject* SampleType::Find(const Symbol& name) { return FindSample(name); }

void SampleType::Add(Sample* sample) {
  if (sample) samples_[sample->GetName()] = sample;
}

void SampleType::Remove(Sample* sample) {
  auto it = samples_.find(sample->GetName());
  if (it != samples_.end() && it->second == sample) samples_.erase(it);
}

// ---- SampleLoaderContext ----

SampleLoaderContext::SampleLoaderContext(ResourceInput& input, const Symbol& name) : input_(&input), name_(name) {}

SampleLoaderContext::~SampleLoaderContext() {
  if (result_) RefObject::Delete(result_);
  if (buffer_) {
    FreeBuffer();
    SND_DumpSample(spu_);
  }
}

void SampleLoaderContext::FreeBuffer() {
  delete[] buffer_;
  buffer_ = nullptr;
}

int32_t SampleLoaderContext::Update() {
  if (!headerRead_) {
    if (input_->GetAvailable() < std::min(input_->GetLimitRemaining(), kHeaderBytes)) return kWaiting;
    headerRead_ = true;
    if (input_->GetLimitRemaining() < kHeaderBytes) {
      ReportError("*** Sample %s: the chunk holds %u bytes, less than its 20-byte header\n", name_.GetText(),
                  input_->GetLimitRemaining());
      return kFinished;
    }
    input_->ReadI32();
    rate_ = input_->ReadI32();
    word2_ = static_cast<uint32_t>(input_->ReadI32());
    loop_ = static_cast<uint32_t>(input_->ReadI32());
    word4_ = static_cast<uint32_t>(input_->ReadI32());
    dataSize_ = input_->GetLimitRemaining();
    // Checked before the buffer is taken: data that can never go in one
    // message are not read at all.
    if (dataSize_ == 0 || !SND_MessageFits(static_cast<int>(std::min<uint32_t>(dataSize_, INT32_MAX)))) {
      ReportError("*** Sample %s: %u bytes of sound data cannot be uploaded\n", name_.GetText(), dataSize_);
      return kFinished;
    }
    if (rate_ < Sample::kMinRate || rate_ > Sample::kMaxRate) {
      ReportError("*** Sample %s: rate %d Hz is outside %d ... %d\n", name_.GetText(), rate_, Sample::kMinRate,
                  Sample::kMaxRate);
      return kFinished;
    }
    buffer_ = new uint8_t[dataSize_];
    if (buffer_ == nullptr) return kFinished;
    written_ = 0;
  }
  if (buffer_ == nullptr) return kFinished;
  if (written_ < dataSize_) {
    const uint32_t n = std::min(dataSize_ - written_, kPiece);
    if (input_->GetAvailable() < n) return kWaiting;
    const uint32_t got = input_->Read(buffer_ + written_, n);
    written_ += got;
    if (got < n) {
      ReportError("*** Sample %s: the chunk ended inside its data\n", name_.GetText());
      FreeBuffer();
      return kFinished;
    }
    if (written_ < dataSize_) return kWorking;
  }
  return Finish();
}

int32_t SampleLoaderContext::Finish() {
  // Without a running driver nothing can reach sound memory.
  if (!SND_IsInitialised() || SND_OutOfSRAM()) {
    FreeBuffer();
    return kFinished;
  }
  if (!SND_PipeHasRoom(static_cast<int>(dataSize_))) return kWaiting;
  spu_ = SND_CreateSample(buffer_, static_cast<int>(dataSize_), word4_);
  FreeBuffer();
  if (spu_ == nullptr) return kFinished;
  result_ = new Sample(name_, rate_, word2_, loop_, dataSize_, spu_);
  if (result_ == nullptr) SND_DumpSample(spu_);
  spu_ = nullptr;
  return kFinished;
}

Sample* SampleLoaderContext::TakeResult() {
  Sample* result = result_;
  result_ = nullptr;
  return result;
}

}  // namespace vrk
