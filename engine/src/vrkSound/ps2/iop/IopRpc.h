// The sound module's framework: one RPC server object with two threads. The
// RPC thread takes the EE's calls, appends each call's message stretch to the
// input pipe and answers with a stretch of the output pipe; the pump thread
// reads whole messages from the input pipe and runs the handler on each,
// which writes replies into the output pipe.
//
// The object lives in IOP system memory: its receive and answer buffers cross
// the SIF, and a module's static data may lie anywhere in the host's address
// space.
#pragma once
#include <cstdint>

#include "console/sif/SifIop.h"
#include "audiodrv/SoundProtocol.h"

namespace audiodrv {

// Interrupts of the calling thread off for the object's lifetime.
class InterruptsOff {
 public:
  InterruptsOff();
  ~InterruptsOff();
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  int state_ = 0;
};

// A kernel semaphore; -1 until created.
class IopSema {
 public:
  bool Create(int initial, int max);
  void Wait() const;
  void Signal() const;  // at the maximum the kernel reports an overflow, which is harmless here

 private:
  int id_ = -1;
};

// A single-producer single-consumer byte ring over storage of N bytes, with
// private and published read and write positions and full and empty flags.
// Callers hold interrupts off around every call.
class RingBuffer {
 public:
  void Reset(uint8_t* storage, uint32_t size);
  uint32_t Size() const { return size_; }
  uint32_t Available() const;  // bytes the reader may take
  uint32_t FreeRoom() const;   // bytes the writer may put
  uint32_t Put(const uint8_t* src, uint32_t n);  // at most FreeRoom(); gives what it stored
  uint32_t Take(uint8_t* dst, uint32_t n);       // at most Available(); gives what it took

 private:
  uint8_t* storage_ = nullptr;
  uint32_t size_ = 0;
  uint32_t publishedRead_ = 0;
  uint32_t read_ = 0;
  uint32_t publishedWrite_ = 0;
  uint32_t write_ = 0;
  bool empty_ = true;
  bool full_ = false;
};

// A ring between one writer thread and one reader thread, with a binary
// semaphore baton for each side.
class IopPipe {
 public:
  bool Open(uint8_t* storage, uint32_t size);
  // Move exactly n bytes, waiting as needed; false when the pipe was closed.
  bool Write(const uint8_t* src, uint32_t n);
  bool Read(uint8_t* dst, uint32_t n);
  uint32_t FreeRoom();
  uint32_t Available();
  void Close();

 private:
  IopSema readable_;
  IopSema writable_;
  bool open_ = false;
  RingBuffer ring_;
};

// The server object. The derived class executes the messages.
class IopRpc {
 public:
  virtual ~IopRpc() = default;

  // Creates the semaphores, opens the pipes and starts both threads; false
  // when a thread could not be made.
  bool Start();

  // Runs the current message, or a piece of it: reads payload through
  // ReadPayload (or skips it), counting it off the header.
  virtual void Handler(SoundMsgHeader& header) = 0;

  // The pump thread's body; returns when the input pipe closes.
  void PumpMessages();

  // The RPC procedure, on the RPC thread. A call's stretch goes into the
  // input pipe as far as the pipe has room; the rest is kept and stored by
  // the next calls as the pump makes room (the answers give an input space
  // of 0 meanwhile), so the stream loses nothing and this thread never waits
  // behind a pump that waits for its replies to be collected.
  void* Answer(int procedure, const uint8_t* data, int size);

  static void RpcThread(void* arg);
  static void PumpThread(void* arg);
  static void* RpcHandler(int procedure, void* data, int size);

 protected:
  // Reads n payload bytes of the current message (n at most what remains).
  bool ReadPayload(uint8_t* dst, uint32_t n);
  // Skips up to 1024 remaining payload bytes.
  void SkipPayload();
  // One reply message: header, payload, zero padding, as one unit.
  void WriteReply(uint32_t id, const uint8_t* payload, uint32_t bytes);

  SoundMsgHeader current_;

 private:
  // Moves what the input pipe has room for of the kept bytes into it.
  void StoreHeld();
  // Takes a call's stretch: into the pipe as far as it goes, the rest kept.
  void TakeStretch(const uint8_t* data, uint32_t n);

  bool running_ = false;
  IopSema replyLock_;
  uint32_t sequence_ = 0;
  uint32_t replyCapacity_ = 0;
  iop::sceSifServeData serve_;
  iop::sceSifQueueData queue_;
  IopPipe input_;
  IopPipe output_;
  alignas(64) uint8_t receive_[kReceiveBufferBytes];
  alignas(64) uint8_t answer_[kAnswerBufferBytes];
  alignas(64) uint8_t inputStore_[kInputPipeBytes];
  alignas(64) uint8_t outputStore_[kOutputPipeBytes];
  alignas(64) uint8_t scratch_[1024];
  alignas(64) uint8_t held_[kMaxMessageStretch];  // message bytes waiting for room in the input pipe
  uint32_t heldBytes_ = 0;
};

// Reports a refused message or call on the IOP console (stderr).
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace audiodrv
