#include "anim/AnimChannel.h"

#include <cstring>
#include <new>

#include "anim/AnimReel.h"
#include "anim/AnimStream.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

namespace vrk {

namespace {

template <class T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <class T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

uint32_t RoundUp4(uint32_t n) { return (n + 3u) & ~3u; }

// x truncated toward zero, kept inside a range an int holds (NaN gives 0).
int32_t TruncateToInt(float x) {
  if (!(x == x)) return 0;
  if (x >= 1073741824.0f) return 1073741824;
  if (x <= -1073741824.0f) return -1073741824;
  return static_cast<int32_t>(x);
}

// The frame index and fraction: the player's when it gives them, else from
// the time.
void FramePosition(const ChannelSamplePos* pos, float time, float rate, int32_t& i, float& f) {
  if (pos != nullptr) {
    i = pos->frame;
    f = pos->fraction;
    return;
  }
  const float x = time * rate;
  i = TruncateToInt(x);
  f = x - static_cast<float>(i);
}

// Sampled channels read value i and, when interpolating, i + 1: a frame
// before the first or at or past the last is read there without a next.
bool ClampToFrames(int32_t& i, float& f, uint32_t count) {
  if (count == 0) return false;
  if (i < 0) {
    i = 0;
    f = 0.0f;
  } else if (static_cast<uint32_t>(i) >= count - 1) {
    i = static_cast<int32_t>(count - 1);
    f = 0.0f;
  }
  return true;
}

float DurationOf(uint32_t frames, float rate) {
  const int32_t r = TruncateToInt(rate);
  if (r <= 0 || frames == 0) return 0.0f;
  const uint32_t steps = ((frames - 1) * 16384u) / static_cast<uint32_t>(r);
  return static_cast<float>(steps) * 0.00006103515625f;
}

void* NewState(uint32_t size) {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(size, kMemAnimReel);
}

// ---- uncompressed ----
class ReelChannelUnc final : public ReelChannel {
 public:
  ReelChannelUnc(uint8_t* data, uint32_t frames, uint32_t rate)
      : rate_(static_cast<uint16_t>(rate)), count_(static_cast<uint16_t>(frames)), values_(data) {}
  static uint32_t DataSize(const uint8_t*, uint32_t frames) { return 4u * frames; }
  static bool RunsFit(const uint8_t*, uint32_t) { return true; }

  const void* GetData() const override { return values_.get(); }
  uint32_t GetDataSize() const override { return 4u * count_; }
  const char* GetTag() const override { return "chan_unc"; }
  uint32_t GetFrameCount() const override { return count_; }
  uint32_t GetChannelType() const override { return kChannelUnc; }
  float Evaluate(void*, const ChannelSamplePos* pos, float time, float rate) const override {
    int32_t i;
    float f;
    FramePosition(pos, time, rate, i, f);
    if (!ClampToFrames(i, f, count_)) return 0.0f;
    const float a = Value(i);
    if (f == 0.0f || (pos != nullptr && pos->step == 1)) return a;
    return a + (Value(i + 1) - a) * f;
  }
  float GetFirstValue() const override { return count_ ? Value(0) : 0.0f; }
  void DegreesToRadians() override { Scale(kDegToRad); }
  void RadiansToDegrees() override { Scale(kRadToDeg); }
  void Decode(float* out, uint32_t n, uint32_t stride) const override {
    for (uint32_t j = 0; j < n && j < count_; ++j) out[j * stride] = Value(static_cast<int32_t>(j));
  }

 private:
  float Value(int32_t i) const { return Load<float>(values_.get() + 4 * i); }
  void Scale(float k) {
    for (uint32_t j = 0; j < count_; ++j) Store(values_.get() + 4 * j, Value(static_cast<int32_t>(j)) * k);
  }

  uint16_t rate_;  // kept with the channel; evaluation takes the reel's
  uint16_t count_;
  console::Ptr32<uint8_t> values_;
};

// ---- 8-bit samples ----
class ReelChannel8bt final : public ReelChannel {
 public:
  ReelChannel8bt(uint8_t* data, uint32_t frames, uint32_t) : count_(frames), data_(data) {}
  static uint32_t DataSize(const uint8_t*, uint32_t frames) { return RoundUp4(8u + frames); }
  static bool RunsFit(const uint8_t*, uint32_t) { return true; }

  const void* GetData() const override { return data_.get(); }
  uint32_t GetDataSize() const override { return RoundUp4(8u + count_); }
  const char* GetTag() const override { return "chan_8bt"; }
  uint32_t GetFrameCount() const override { return count_; }
  uint32_t GetChannelType() const override { return kChannel8bt; }
  float Evaluate(void*, const ChannelSamplePos* pos, float time, float rate) const override {
    if (count_ == 1) return Decoded(0);
    int32_t i;
    float f;
    FramePosition(pos, time, rate, i, f);
    if (!ClampToFrames(i, f, count_)) return 0.0f;
    if (f == 0.0f) return Decoded(i);
    const float a = static_cast<float>(Sample(i));
    const float b = static_cast<float>(Sample(i + 1));
    return (a + (b - a) * f) * Scale() + Base();
  }
  float GetFirstValue() const override { return count_ ? Decoded(0) : 0.0f; }
  void DegreesToRadians() override {
    Store(data_.get(), Base() * kDegToRad);
    Store(data_.get() + 4, Scale() * kDegToRad);
  }
  void Decode(float* out, uint32_t n, uint32_t stride) const override {
    for (uint32_t j = 0; j < n && j < count_; ++j) out[j * stride] = Decoded(static_cast<int32_t>(j));
  }

 private:
  float Base() const { return Load<float>(data_.get()); }
  float Scale() const { return Load<float>(data_.get() + 4); }
  uint8_t Sample(int32_t i) const { return data_.get()[8 + i]; }
  float Decoded(int32_t i) const { return static_cast<float>(Sample(i)) * Scale() + Base(); }

  uint32_t count_;
  console::Ptr32<uint8_t> data_;
};

// ---- linear segments ----
class ReelChannelLsg final : public ReelChannel {
 public:
  ReelChannelLsg(uint8_t* data, uint32_t frames, uint32_t)
      : count_(static_cast<uint16_t>(frames)), segments_(Load<uint16_t>(data + 12)), data_(data) {}
  static uint32_t DataSize(const uint8_t* data, uint32_t) { return RoundUp4(14u + 2u * Load<uint16_t>(data + 12)); }
  static constexpr uint32_t kHeader = 14;
  // Every run at least one frame (evaluation divides by it), together the
  // frames after the first.
  static bool RunsFit(const uint8_t* data, uint32_t frames) {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < Load<uint16_t>(data + 12); ++k) {
      const uint32_t run = Load<uint16_t>(data + kHeader + 2 * k) >> 11;
      if (run == 0) return false;
      sum += run;
    }
    return sum + 1 == frames;
  }

  const void* GetData() const override { return data_.get(); }
  uint32_t GetDataSize() const override { return RoundUp4(14u + 2u * segments_); }
  const char* GetTag() const override { return "chan_lsg"; }
  uint32_t GetFrameCount() const override { return count_; }
  uint32_t GetChannelType() const override { return kChannelLsg; }

  float Evaluate(void* state, const ChannelSamplePos* pos, float time, float rate) const override {
    int32_t i;
    float f;
    FramePosition(pos, time, rate, i, f);
    const int32_t s = segments_;
    if (s == 0) return Start();
    float v = Start();
    int32_t k = 0;
    int32_t o = i;
    auto* cursor = static_cast<LinearCursor*>(state);
    if (cursor != nullptr && i != 0) {
      k = cursor->segment < s ? cursor->segment : s - 1;
      int32_t first = cursor->firstFrame;
      v = cursor->value;
      if (first >= i) {
        while (k > 0) {
          --k;
          first -= Run(k);
          v -= Rise(k);
          if (first < i) break;
        }
      }
      o = i - first;
    }
    while (Run(k) < o && k < s - 1) {
      o -= Run(k);
      v += Rise(k);
      ++k;
    }
    if (cursor != nullptr) {
      cursor->segment = static_cast<uint16_t>(k);
      cursor->firstFrame = static_cast<uint16_t>(i - o);
      cursor->value = v;
    }
    const float r = v + Rise(k) * static_cast<float>(o) / static_cast<float>(Run(k));
    if (!(f > 0.001f)) return r;
    float next;
    if (o < Run(k)) {
      next = v + Rise(k) * static_cast<float>(o + 1) / static_cast<float>(Run(k));
    } else {
      v += Rise(k);
      ++k;
      if (k == s) return r;
      next = v + Rise(k) / static_cast<float>(Run(k));
    }
    return r + (next - r) * f;
  }

  float GetFirstValue() const override { return Start(); }
  void DegreesToRadians() override {
    for (uint32_t at = 0; at < 12; at += 4) Store(data_.get() + at, Load<float>(data_.get() + at) * kDegToRad);
  }
  void* CreateChannelState() const override {
    void* p = NewState(sizeof(LinearCursor));
    return p ? new (p) LinearCursor{0, 0, Start()} : nullptr;
  }
  uint32_t GetChannelStateSize() const override { return sizeof(LinearCursor); }
  void Decode(float* out, uint32_t n, uint32_t stride) const override {
    if (n == 0) return;
    float v = Start();
    int32_t remaining = static_cast<int32_t>(n) - 1;
    uint32_t written = 0;
    for (int32_t k = 0; k < segments_ && remaining > 0; ++k) {
      const float d = Rise(k);
      const int32_t run = Run(k);
      const float step = d / static_cast<float>(run);
      for (int32_t j = 0; j < run && written < n - 1; ++j) {
        out[written++ * stride] = v + static_cast<float>(j) * step;
      }
      remaining -= run;
      v += d;
    }
    out[written * stride] = v;
  }

 private:
  float Base() const { return Load<float>(data_.get()); }
  float Scale() const { return Load<float>(data_.get() + 4); }
  float Start() const { return Load<float>(data_.get() + 8); }
  uint16_t Word(int32_t k) const { return Load<uint16_t>(data_.get() + kHeader + 2 * k); }
  int32_t Run(int32_t k) const { return Word(k) >> 11; }
  float Rise(int32_t k) const { return static_cast<float>(Word(k) & 0x7FF) * Scale() + Base(); }

  uint16_t count_;
  uint16_t segments_;
  console::Ptr32<uint8_t> data_;
};

// ---- cubic segments ----
class ReelChannelCub final : public ReelChannel {
 public:
  ReelChannelCub(uint8_t* data, uint32_t frames, uint32_t)
      : count_(static_cast<uint16_t>(frames)), segments_(Load<uint16_t>(data)), data_(data) {}
  static uint32_t DataSize(const uint8_t* data, uint32_t) { return RoundUp4(2u + 10u * Load<uint16_t>(data)); }
  // The segments' frames together are the reel's frames.
  static bool RunsFit(const uint8_t* data, uint32_t frames) {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < Load<uint16_t>(data); ++k) sum += Load<uint16_t>(data + 2 + 10 * k) + 1u;
    return sum == frames;
  }

  const void* GetData() const override { return data_.get(); }
  uint32_t GetDataSize() const override { return RoundUp4(2u + 10u * segments_); }
  const char* GetTag() const override { return "chan_cub"; }
  uint32_t GetFrameCount() const override { return count_; }
  uint32_t GetChannelType() const override { return kChannelCub; }

  float Evaluate(void* state, const ChannelSamplePos* pos, float time, float rate) const override {
    int32_t i;
    float f;
    FramePosition(pos, time, rate, i, f);
    if (f > 0.5f) {
      ++i;
      f -= 1.0f;
    }
    const int32_t s = segments_;
    if (s == 0) return 0.0f;
    int32_t k = 0;
    int32_t o = i;
    auto* cursor = static_cast<CubicCursor*>(state);
    if (cursor != nullptr && i != 0) {
      k = cursor->segment < s ? cursor->segment : s - 1;
      int32_t first = cursor->firstFrame;
      if (first > i) {
        while (k > 0) {
          --k;
          first -= Frames(k);
          if (first <= i) break;
        }
      }
      o = i - first;
    }
    while (o >= Frames(k) && k < s - 1) {
      o -= Frames(k);
      ++k;
    }
    if (cursor != nullptr) {
      cursor->segment = static_cast<uint16_t>(k);
      cursor->firstFrame = static_cast<uint16_t>(i - o);
    }
    // A one-frame segment holds its first coefficient.
    const int32_t span = Frames(k) - 1;
    const float t = span > 0 ? (static_cast<float>(o) + f) / static_cast<float>(span) : 0.0f;
    return Poly(k, t);
  }

  float GetFirstValue() const override { return segments_ ? Coefficient(0, 0) : 0.0f; }
  void DegreesToRadians() override {
    for (int32_t k = 0; k < segments_; ++k) {
      for (int32_t c = 0; c < 4; ++c) {
        Store(CoefficientPlace(k, c), FloatToHalf(Coefficient(k, c) * kDegToRad));
      }
    }
  }
  void* CreateChannelState() const override {
    void* p = NewState(sizeof(CubicCursor));
    return p ? new (p) CubicCursor{0, 0} : nullptr;
  }
  uint32_t GetChannelStateSize() const override { return sizeof(CubicCursor); }
  void Decode(float* out, uint32_t n, uint32_t stride) const override {
    uint32_t written = 0;
    for (int32_t k = 0; k < segments_ && written < n; ++k) {
      const int32_t frames = Frames(k);
      const float step = 1.0f / static_cast<float>(frames);
      float t = 0.0f;
      for (int32_t j = 0; j < frames && written < n; ++j) {
        out[written++ * stride] = Poly(k, t);
        t += step;
      }
    }
  }

 private:
  const uint8_t* Segment(int32_t k) const { return data_.get() + 2 + 10 * k; }
  int32_t Frames(int32_t k) const { return Load<uint16_t>(Segment(k)) + 1; }
  uint8_t* CoefficientPlace(int32_t k, int32_t c) const { return data_.get() + 2 + 10 * k + 2 + 2 * c; }
  float Coefficient(int32_t k, int32_t c) const { return HalfToFloat(Load<uint16_t>(CoefficientPlace(k, c))); }
  float Poly(int32_t k, float t) const {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return Coefficient(k, 0) + Coefficient(k, 1) * t + Coefficient(k, 2) * t2 + Coefficient(k, 3) * t3;
  }

  uint16_t count_;
  uint16_t segments_;
  console::Ptr32<uint8_t> data_;
};

// ---- stream reference ----
class ReelChannelStm final : public ReelChannel {
 public:
  ReelChannelStm(uint8_t* data, uint32_t, uint32_t) : index_(Load<uint32_t>(data)) {}
  static uint32_t DataSize(const uint8_t*, uint32_t) { return 4; }
  static bool RunsFit(const uint8_t*, uint32_t) { return true; }

  const void* GetData() const override { return nullptr; }
  uint32_t GetDataSize() const override { return 4; }
  const char* GetTag() const override { return "chan_stm"; }
  uint32_t GetFrameCount() const override { return 0; }
  uint32_t GetChannelType() const override { return kChannelStm; }
  float GetDuration(const AnimReel* reel, float rate) const override {
    return DurationOf(reel != nullptr ? reel->GetFrameCount() : 0, rate);
  }
  float Evaluate(void* state, const ChannelSamplePos* pos, float, float) const override {
    if (pos == nullptr) return 0.0f;
    AnimStream* stream = nullptr;
    if (pos->stream != 0 && HandleData::GetEntry(pos->stream) != nullptr) {
      HandleData::AddRef(pos->stream);
      stream = static_cast<AnimStream*>(static_cast<RefObject*>(HandleData::Resolve(pos->stream)));
      HandleData::Release(pos->stream);
    }
    if (stream == nullptr) return kNoChannelValue;
    return stream->Sample(index_, state, pos);
  }
  float GetFirstValue() const override { return 0.0f; }
  void DegreesToRadians() override {}
  void Decode(float*, uint32_t, uint32_t) const override {}

 private:
  uint32_t index_;
};

// The header bytes a type must see before it knows its data size.
uint32_t HeaderBytes(uint32_t word) {
  switch (word) {
    case kChannelLsg: return ReelChannelLsg::kHeader;
    case kChannelCub: return 2;
    case kChannelStm: return 4;
    case kChannel8bt: return 8;
    default: return 0;
  }
}

template <class T>
ReelChannelBuild Build(uint8_t*& objects, const uint8_t*& data, const uint8_t* dataEnd, uint32_t frames,
                       uint32_t rate, uint32_t header, ReelChannel** made) {
  const uint32_t available = static_cast<uint32_t>(dataEnd - data);
  if (available < header) return ReelChannelBuild::kPastData;
  const uint32_t size = T::DataSize(data, frames);
  if (size > available) return ReelChannelBuild::kPastData;
  if (!T::RunsFit(data, frames)) return ReelChannelBuild::kBadRuns;
  *made = new (objects) T(const_cast<uint8_t*>(data), frames, rate);
  objects += sizeof(T);
  data += size;
  return ReelChannelBuild::kMade;
}

}  // namespace

uint16_t FloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu) - 127;
  if (exponent < -14) return sign;
  // Exponent field 31 decodes as an ordinary power (halves here have no
  // infinities); anything larger saturates to the largest half.
  if (exponent > 16) return static_cast<uint16_t>(sign | 0x7FFFu);
  return static_cast<uint16_t>(sign | static_cast<uint32_t>(exponent + 15) << 10 | ((bits >> 13) & 0x3FFu));
}

float HalfToFloat(uint16_t half) {
  uint32_t exponent = (half >> 10) & 0x1Fu;
  if (exponent != 0) exponent += 112;
  const uint32_t bits = static_cast<uint32_t>(half & 0x8000u) << 16 | exponent << 23 | static_cast<uint32_t>(half & 0x3FFu) << 13;
  float out;
  std::memcpy(&out, &bits, 4);
  return out;
}

float ReelChannel::GetDuration(const AnimReel*, float rate) const { return DurationOf(GetFrameCount(), rate); }

uint32_t GetReelChannelWords(uint32_t word) {
  switch (word) {
    case kChannelUnc: return sizeof(ReelChannelUnc) / 4;
    case kChannelLsg: return sizeof(ReelChannelLsg) / 4;
    case kChannel8bt: return sizeof(ReelChannel8bt) / 4;
    case kChannelStm: return sizeof(ReelChannelStm) / 4;
    case kChannelCub: return sizeof(ReelChannelCub) / 4;
    default: return 0;
  }
}

bool IsKnownChannelWord(uint32_t word) { return (word & 1u) != 0 || GetReelChannelWords(word) != 0; }

ReelChannelBuild CreateReelChannel(uint32_t word, uint8_t*& objects, const uint8_t*& data, const uint8_t* dataEnd,
                                   uint32_t frameCount, uint32_t rate, ReelChannel** made) {
  *made = nullptr;
  const uint32_t header = HeaderBytes(word);
  switch (word) {
    case kChannelUnc: return Build<ReelChannelUnc>(objects, data, dataEnd, frameCount, rate, header, made);
    case kChannelLsg: return Build<ReelChannelLsg>(objects, data, dataEnd, frameCount, rate, header, made);
    case kChannel8bt: return Build<ReelChannel8bt>(objects, data, dataEnd, frameCount, rate, header, made);
    case kChannelStm: return Build<ReelChannelStm>(objects, data, dataEnd, frameCount, rate, header, made);
    case kChannelCub: return Build<ReelChannelCub>(objects, data, dataEnd, frameCount, rate, header, made);
    default: return ReelChannelBuild::kMade;
  }
}

// ---- AnimChannel ----

AnimChannel::AnimChannel() : tag_("chan_unc") {}

AnimChannel::AnimChannel(const AnimChannel& other) { CopyFrom(other); }

AnimChannel& AnimChannel::operator=(const AnimChannel& other) {
  if (this != &other) {
    FreeData();
    CopyFrom(other);
  }
  return *this;
}

AnimChannel::~AnimChannel() { FreeData(); }

void AnimChannel::FreeData() {
  if (ownsData_ && data_) Alloc::s_defAllocator->Free(data_.get());
  data_ = nullptr;
  ownsData_ = 0;
}

void AnimChannel::CopyFrom(const AnimChannel& other) {
  tag_ = other.tag_;
  rate_ = other.rate_;
  frameCount_ = other.frameCount_;
  dataSize_ = other.dataSize_;
  ownsData_ = 0;
  data_ = other.data_;
  if (!other.ownsData_ || !other.data_) return;
  Alloc::EnsureInit();
  auto* copy = static_cast<uint8_t*>(Alloc::s_defAllocator->Alloc(dataSize_ ? dataSize_ : 1, 0));
  data_ = copy;
  if (copy == nullptr) {
    dataSize_ = 0;
    return;
  }
  std::memcpy(copy, other.data_.get(), dataSize_);
  ownsData_ = 1;
}

int AnimChannel::Read(ResourceInput& input, int) {
  ChunkHeader header;
  const bool whole = input.ReadAndBeginChunk(&header);
  tag_ = header.tag;
  FreeData();
  int result = 1;
  if (!whole) {
    ReportError("ERROR: AnimChannel header cut short\n");
  } else if (tag_ == ChunkTag("chan_unc") || tag_ == ChunkTag("chan_cst") || tag_ == ChunkTag("chan_8bt") ||
             tag_ == ChunkTag("chan_lsg")) {
    rate_ = input.ReadFloat();
    frameCount_ = static_cast<uint32_t>(input.ReadI32());
    if (tag_ == ChunkTag("chan_unc")) {
      dataSize_ = frameCount_ <= 0x3FFFFFFFu ? 4u * frameCount_ : 0xFFFFFFFFu;
    } else if (tag_ == ChunkTag("chan_cst")) {
      dataSize_ = 4;
    } else {
      dataSize_ = static_cast<uint32_t>(input.ReadI32());
    }
    if (dataSize_ > input.GetLimitRemaining()) {
      ReportError("ERROR: AnimChannel %.8s data cut short\n", tag_.text);
      dataSize_ = 0;
    } else {
      Alloc::EnsureInit();
      auto* data = static_cast<uint8_t*>(Alloc::s_defAllocator->Alloc(dataSize_ ? dataSize_ : 1, 0));
      if (data != nullptr) {
        data_ = data;
        ownsData_ = 1;
        if (input.Read(data, dataSize_) == dataSize_) result = 0;
      }
      if (result != 0) {
        ReportError("ERROR: AnimChannel %.8s data cut short\n", tag_.text);
        FreeData();
        dataSize_ = 0;
      }
    }
  } else {
    ReportError("ERROR: Unsupported AnimChannel type %.8s\n", tag_.text);
  }
  input.EndChunk();
  return result;
}

}  // namespace vrk
