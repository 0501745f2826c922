// File streams: a whole file read front to back, in the background of the
// frame, into a ring buffer that the consumer supplies; the consumer reports
// how far it has read so that the ring refills. Progress happens only when a
// stepping call (GetSize, GetFilled, Poll, Start) runs. BufferedStream reads an
// asynchronous file; the LZSS decoder reads another stream.
//
// ResourceInputStream is the resource input that reads a stream through a
// power-of-two window.
#pragma once
#include <cstdint>

#include "foundation/ResourceInput.h"
#include "platform/File.h"

class FileStream : public FileObject {
 public:
  // Stream states.
  enum State : int32_t {
    kOpening = 0,  // the file is not open yet
    kOpen = 1,     // open, size known, no ring yet
    kReading = 2,  // a read is in flight
    kWaiting = 3,  // the ring is full; waits for the consumer
    kEnding = 4,   // all data read or closing; the file is being closed
    kClosed = 5,   // closed (end of data or Close)
    kFailed = 6,   // the open or a read failed
  };

  FileStream() = default;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  virtual ~FileStream() = default;
  // The file size; waits while the stream is opening.
  virtual int32_t GetSize() = 0;
  // Begins reading into the caller's ring (which must outlive the reading);
  // 1, changing nothing, when the stream is not open (state 1), else 0.
  virtual int32_t Start(void* ring, int32_t ringSize) = 0;
  // Steps, then the stream position up to which data has been delivered.
  virtual int32_t GetFilled() = 0;
  // Steps, then the state.
  virtual int32_t Poll() = 0;
  // The consumer has read everything before this stream position.
  virtual void Release(int32_t position) = 0;
  // Stops reading and closes the file.
  virtual void Close() = 0;
};

class ResourceInputStream : public vrk::ResourceInput {
 public:
  // Reads the stream (owned) through the window of windowSize bytes (a power
  // of two, not owned; 64-byte aligned in EE memory for the file server's
  // transfers) and starts the stream.
  ResourceInputStream(FileStream* stream, uint8_t* window, uint32_t windowSize);
  ~ResourceInputStream() override;

  // Waits for data at the consumed position. 0 when the stream has failed or
  // ended before delivering it (a short or unreadable file).
  int32_t GetBlock(const uint8_t*& start) override;
  void Consume(uint32_t n) override;
  vrk::MemoryBuffer ReadBuffer(uint32_t n) override;
  int32_t GetSourceAvailable() override;

  FileStream* GetStream() const { return stream_; }

 private:
  // Steps the stream until data lies beyond the consumed position; false when
  // none will come.
  bool WaitForData();

  uint8_t* window_;
  uint32_t windowSize_;
  int32_t consumed_ = 0;
  int32_t filled_ = 0;
  FileStream* stream_;
};
