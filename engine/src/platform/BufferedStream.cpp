#include "platform/BufferedStream.h"

#include <algorithm>

#include "foundation/DebugOutput.h"

BufferedStream::BufferedStream(AsyncFile* file) : file_(file) {}

BufferedStream::~BufferedStream() {
  Close();
  while (state_ == kEnding) Step();
}

void BufferedStream::Step() {
  switch (state_) {
    case kOpening: OpenStep(); break;
    case kReading: ReadStep(); break;
    case kEnding: CloseFile(); break;
    default: break;
  }
}

void BufferedStream::OpenStep() {
  switch (file_->GetOpenState()) {
    case AsyncFile::kOpen:
      size_ = std::max<int32_t>(file_->WaitOpen(), 0);
      state_ = kOpen;
      break;
    case AsyncFile::kOpening:
      break;
    default:
      state_ = kFailed;
      break;
  }
}

int32_t BufferedStream::GetSize() {
  while (state_ == kOpening) {
    Step();
    if (state_ == kOpening) FileSpin();
  }
  return size_;
}

int32_t BufferedStream::Start(void* ring, int32_t ringSize) {
  GetSize();
  if (state_ != kOpen) return 1;
  const int32_t piece = std::max(ringSize / 8, kMinPieceSize);
  if (ring == nullptr || ringSize < piece || ringSize % piece != 0) {
    vrk::ReportError("BufferedStream: a ring of %d bytes cannot hold whole pieces\n", ringSize);
    state_ = kFailed;
    return 1;
  }
  ring_ = static_cast<uint8_t*>(ring);
  ringSize_ = ringSize;
  pieceSize_ = piece;
  IssueRead();
  return 0;
}

void BufferedStream::IssueRead() {
  if (filled_ >= size_) {
    state_ = kEnding;
    CloseFile();
    return;
  }
  const int32_t offset = filled_ % ringSize_;
  const int32_t toEnd = ringSize_ - offset;
  const int64_t free = int64_t{consumed_} + ringSize_ - filled_;
  const int64_t room = std::min<int64_t>(toEnd, free);
  int32_t count;
  if (room >= pieceSize_) {
    count = static_cast<int32_t>(room / pieceSize_) * pieceSize_;
  } else if (toEnd < pieceSize_ && free >= toEnd) {
    count = toEnd;  // after a short delivery: up to the ring's end, back in step
  } else {
    // Less than a piece free (a consumer that went back): reading anyway
    // would overwrite data it has not read yet.
    state_ = kWaiting;
    return;
  }
  request_ = file_->Read(filled_, count, ring_ + offset);
  if (request_ == nullptr) {
    state_ = kFailed;
    return;
  }
  requestSize_ = count;
  state_ = kReading;
}

void BufferedStream::ReadStep() {
  const int32_t result = request_->GetState();
  if (result == AsyncRequest::kBusy) return;
  if (requestSize_ != 0) {
    const int32_t asked = requestSize_;
    requestSize_ = 0;
    if (result != AsyncRequest::kDone) {
      state_ = kFailed;  // the request is waited for when the file is closed
      return;
    }
    const int32_t delivered = std::clamp(request_->GetSize(), 0, asked);
    if (delivered == 0) {
      // Nothing before the size the open reported: the file is shorter than
      // that, and asking again would give nothing forever.
      vrk::ReportError("BufferedStream: the file ends at %d of %d bytes\n", filled_, size_);
      state_ = kFailed;
      return;
    }
    filled_ += delivered;
  }
  request_->Wait();
  request_ = nullptr;
  // Once the whole file is in (a short last read included) the stream ends
  // rather than waiting for room it will never use.
  if (filled_ < size_ && int64_t{consumed_} + ringSize_ < int64_t{filled_} + pieceSize_) {
    state_ = kWaiting;
  } else {
    IssueRead();
  }
}

int32_t BufferedStream::GetFilled() {
  Step();
  return filled_;
}

int32_t BufferedStream::Poll() {
  Step();
  return state_;
}

void BufferedStream::Release(int32_t position) {
  if ((state_ != kReading && state_ != kWaiting) || position < 0) return;
  const int32_t old = consumed_;
  consumed_ = position;
  if (position / pieceSize_ == old / pieceSize_) return;
  if (state_ == kWaiting) {
    IssueRead();
  } else if (requestSize_ != 0 && int64_t{filled_} + requestSize_ <= position) {
    // The consumer skipped past everything in flight: drop that data and
    // go on from the piece the consumer is in.
    request_->Cancel();
    requestSize_ = 0;
    filled_ = position / pieceSize_ * pieceSize_;
  }
}

AsyncFile* BufferedStream::TakeFile() {
  if (state_ != kOpening && state_ != kOpen) return nullptr;
  AsyncFile* file = file_;
  file_ = nullptr;
  state_ = kClosed;
  return file;
}

void BufferedStream::CloseFile() {
  if (request_ != nullptr) {
    request_->Wait();
    request_ = nullptr;
  }
  if (file_ != nullptr) {
    file_->Close();
    file_ = nullptr;
  }
  state_ = kClosed;
}

void BufferedStream::Close() {
  if (state_ == kClosed) return;
  if (request_ != nullptr && requestSize_ != 0) {
    request_->Cancel();
    requestSize_ = 0;
  }
  state_ = kEnding;
  CloseFile();
}
