// The asynchronous file interfaces: a file whose open and reads complete in
// the background (the file server's remote files, archive entries, memory-card
// files), and the request of one read or write in flight.
//
// Calling order: open (through a volume or device) -> poll GetOpenState or
// WaitOpen -> any number of Read/Write -> for every request: poll GetState,
// read GetSize, Wait -> Close. Wait ends a request and Close ends a file: the
// object must not be used afterwards, and callers never delete either one.
#pragma once
#include <cstdint>

// Open modes, shared by every file interface.
enum FileOpenMode : int32_t {
  kOpenRead = 0,    // read an existing file
  kOpenWrite = 1,   // create, or truncate an existing file
  kOpenAppend = 2,  // write at the end of an existing file; created when missing
};

class AsyncRequest {
 public:
  // GetState results.
  static constexpr int32_t kBusy = 0;
  static constexpr int32_t kDone = 1;
  static constexpr int32_t kFailed = 2;

  AsyncRequest() = default;
  AsyncRequest(const AsyncRequest&) = delete;
  AsyncRequest& operator=(const AsyncRequest&) = delete;

  virtual int32_t GetState() = 0;  // 0 busy, 1 done, 2 failed
  // Bytes moved so far (the total once done).
  virtual int32_t GetSize() = 0;
  // Asks for the request to be dropped; it still ends through Wait. False when
  // the cancel could not be sent.
  virtual bool Cancel() = 0;
  // Waits until the request is no longer busy and ends it.
  virtual void Wait() = 0;
  virtual ~AsyncRequest() = default;
};

class AsyncFile {
 public:
  // GetOpenState results.
  static constexpr int32_t kOpening = 0;
  static constexpr int32_t kOpen = 1;
  static constexpr int32_t kOpenFailed = 2;

  AsyncFile() = default;
  AsyncFile(const AsyncFile&) = delete;
  AsyncFile& operator=(const AsyncFile&) = delete;

  virtual int32_t GetMode() = 0;       // the open mode
  virtual int32_t GetOpenState() = 0;  // 0 busy, 1 open, 2 failed
  // Waits until the open has finished; the file size (0 after a failed open).
  virtual int32_t WaitOpen() = 0;
  // Starts a transfer of count bytes at the file offset; null when it could
  // not be started.
  virtual AsyncRequest* Read(int32_t offset, int32_t count, void* destination) = 0;
  virtual AsyncRequest* Write(int32_t offset, int32_t count, const void* source) = 0;
  // Closes the file and ends the object.
  virtual void Close() = 0;
  virtual ~AsyncFile() = default;
};
