#include "platform/LzssStream.h"

#include <algorithm>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "platform/FileDevice.h"

namespace {

// Input bytes held back while more may come: no token is decoded from a
// partial group, and a token that starts within the budget may read two bytes
// past it.
constexpr int32_t kInputSlack = 4;
// A reference may write 17 bytes past the output budget.
constexpr int32_t kOutputSlack = 18;
// Poll reports waiting at the end of the input while fewer bytes are free.
constexpr int32_t kEndFreeMinimum = 64;

}  // namespace

void LzssStream::Install() { FileDevice::SetCompressedStreamFactory(&LzssStream::Wrap); }

FileStream* LzssStream::Wrap(FileStream* inner) {
  if (inner == nullptr) return nullptr;
  vrk::Alloc::EnsureInit();
  auto* ring = static_cast<uint8_t*>(vrk::Alloc::s_systemHeap->AllocAligned(kRingAlignment, kRingSize));
  auto* stream = ring ? new LzssStream(inner, ring) : nullptr;
  if (stream == nullptr) {
    vrk::ReportError("LzssStream: no memory for a decoder\n");
    if (ring) vrk::Alloc::s_systemHeap->Free(ring);
  }
  return stream;
}

LzssStream::LzssStream(FileStream* inner, uint8_t* inputRing) : inner_(inner), input_(inputRing) {}

LzssStream::~LzssStream() {
  Close();
  vrk::Alloc::s_systemHeap->Free(input_);
}

void LzssStream::Close() {
  if (inner_ == nullptr) return;
  inner_->Close();
  delete inner_;
  inner_ = nullptr;
}

void LzssStream::Fail(const char* why) {
  if (!failed_) vrk::ReportError("LzssStream: %s after %d decoded bytes\n", why, decoded_);
  failed_ = true;
}

int32_t LzssStream::Start(void* ring, int32_t ringSize) {
  if (inner_ == nullptr || output_ != nullptr) return 1;
  if (ring == nullptr || ringSize != kRingSize) {
    Fail("the output ring must be 256 KB");
    return 1;
  }
  auto* out = static_cast<uint8_t*>(ring);
  // The history before the first byte, in ring order.
  std::memset(out + ringSize - kHistoryFill, ' ', kHistoryFill);
  const int32_t result = inner_->Start(input_, inSize_);
  if (result == 0) {
    output_ = out;
    outSize_ = ringSize;
  }
  return result;
}

int32_t LzssStream::GetFilled() {
  Fill();
  return decoded_;
}

int32_t LzssStream::Poll() {
  if (failed_) return kFailed;
  if (inner_ == nullptr) return kClosed;
  const int32_t state = inner_->Poll();
  if (state == kFailed) return kFailed;
  if ((state == kEnding || state == kClosed) && outSize_ - (decoded_ - released_) < kEndFreeMinimum) return kWaiting;
  if (output_ != nullptr && GetFreeSpace() <= 0) return kWaiting;
  return state;
}

void LzssStream::Release(int32_t position) { released_ = std::clamp(position, 0, decoded_); }

void LzssStream::Fill() {
  if (failed_ || inner_ == nullptr || output_ == nullptr) return;
  for (;;) {
    const int32_t innerFilled = inner_->GetFilled();
    const bool atEnd = innerFilled == inner_->GetSize();
    int32_t available = innerFilled - consumed_;
    bool exact = false;
    if (!atEnd) {
      if (available < kInputSlack) return;
      available -= kInputSlack;
    } else if (available > kInputSlack) {
      available -= kInputSlack;  // the last bytes are decoded token by token
    } else {
      exact = true;
    }
    if (available <= 0) return;
    int32_t space = GetFreeSpace();
    if (space <= 0) return;

    bool wrapped = exact;
    if (inPos_ + available >= inSize_) {
      const int32_t left = inSize_ - inPos_;
      if (left > kInputSlack) {
        available = std::min(available, left - kInputSlack);
      } else {
        available = std::min(available, kInputSlack);
        wrapped = true;
      }
    }
    if (outPos_ + space >= outSize_) {
      const int32_t left = outSize_ - outPos_;
      if (left > kOutputSlack) {
        space = std::min(space, left - kOutputSlack);
      } else {
        space = std::min(space, kOutputSlack);
        wrapped = true;
      }
    }
    const bool ok = wrapped ? Decode<true>(available, space, exact) : Decode<false>(available, space, false);
    inner_->Release(consumed_);
    if (!ok) return;
  }
}

template <bool kWrapped>
bool LzssStream::Decode(int32_t inBudget, int32_t outBudget, bool exact) {
  const uint8_t* in = input_;
  uint8_t* out = output_;
  int32_t ip = inPos_;
  int32_t op = outPos_;
  uint32_t flags = flags_;
  // How far back a reference may reach: the bytes made so far plus the spaces.
  int32_t reach = decoded_ + kHistoryFill;
  const char* bad = nullptr;
  const auto at = [](int32_t p) { return kWrapped ? (p & kRingMask) : p; };

  do {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      flags = in[at(ip++)] | 0xFF00u;
      --inBudget;
      // A flag byte that ends the data: nothing follows it.
      if (exact && inBudget == 0) break;
    }
    if (flags & 1) {
      out[at(op++)] = in[at(ip++)];
      --inBudget;
      --outBudget;
      ++reach;
      continue;
    }
    if (exact && inBudget < 2) {
      bad = "the data ends inside a reference";
      break;
    }
    const uint32_t b0 = in[at(ip)];
    const uint32_t b1 = in[at(ip + 1)];
    const int32_t distance = static_cast<int32_t>(b0 | ((b1 & 0xF0) << 4));
    const int32_t length = static_cast<int32_t>(b1 & 0x0F) + 3;
    if (distance == 0 || distance > reach) {
      bad = "a reference points outside the decoded data";
      break;
    }
    ip += 2;
    inBudget -= 2;
    for (int32_t i = 0; i < length; ++i, ++op) out[at(op)] = out[(op - distance) & kRingMask];
    outBudget -= length;
    reach += length;
  } while (inBudget > 0 && outBudget > 0);

  consumed_ += (ip - inPos_) & kRingMask;
  decoded_ += (op - outPos_) & kRingMask;
  inPos_ = ip & kRingMask;
  outPos_ = op & kRingMask;
  flags_ = flags;
  if (bad != nullptr) Fail(bad);
  return bad == nullptr;
}
