// The EE end of the sound driver: one ring-buffered RPC link to the audiodrv
// module on server 0x31. Sound operations post messages into the out-ring;
// the pump sends what waits in asynchronous calls, at most one in flight, and
// dispatches the replies each answer brings back. Everything runs on the
// game's main thread: no locks, and the rings never block.
#pragma once
#include <cstdint>

#include "audiodrv/SoundProtocol.h"
#include "console/sif/Sif.h"
#include "vrkSound/ps2/SampleUpload.h"
#include "vrkSound/ps2/StreamFile.h"
#include "vrkSound/ps2/Streams.h"

namespace vrk {

// A byte ring with one producer and one consumer, both the EE main thread.
// A ring of size 0 (before Reset) accepts and yields nothing.
class SndRing {
 public:
  void Reset(uint8_t* storage, uint32_t size);
  uint32_t Size() const { return size_; }
  uint32_t Available() const;  // bytes to take
  uint32_t FreeRoom() const;   // bytes to put
  uint32_t Put(const uint8_t* src, uint32_t n);  // at most FreeRoom(); what was stored
  uint32_t PutZeros(uint32_t n);                 // at most FreeRoom()
  uint32_t Peek(uint8_t* dst, uint32_t n) const; // copies without consuming
  uint32_t Take(uint8_t* dst, uint32_t n);       // at most Available(); null dst discards

 private:
  uint32_t Copy(uint8_t* dst, uint32_t from, uint32_t n) const;
  uint32_t Store(const uint8_t* src, uint32_t n);

  uint8_t* storage_ = nullptr;
  uint32_t size_ = 0;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
  bool empty_ = true;
};

// The EE end of a ring-buffered RPC link; the derived class dispatches the
// replies.
class EeRpc {
 public:
  static constexpr uint32_t kInRingBytes = 5120;
  static constexpr uint32_t kOutRingBytes = 40960;
  static constexpr uint32_t kSendBufferBytes = audiodrv::kReceiveBufferBytes;  // the module's receive buffer
  static constexpr uint32_t kReceiveBufferBytes = audiodrv::kAnswerBufferBytes;
  // Cycle-counter intervals: how often the call's status is asked for, how
  // long an idle link waits before a call that only fetches replies, and how
  // much must wait to go early.
  static constexpr uint32_t kPollInterval = 59000;
  static constexpr uint32_t kIdleSendInterval = 147500;
  static constexpr uint32_t kEarlySendBytes = 1023;  // more than this goes after one poll interval
  static constexpr uint32_t kMaxSkipPiece = 1024;    // unread reply payload is dropped in pieces of this

  EeRpc() = default;
  virtual ~EeRpc();
  EeRpc(const EeRpc&) = delete;
  EeRpc& operator=(const EeRpc&) = delete;

  // Dispatches the current reply: reads its payload through ReadPayload (or
  // SkipPayload), which counts header.payloadBytes down.
  virtual void Handler(audiodrv::SoundMsgHeader& header) = 0;

  // Gives the rings their sizes (empty) and takes the SIF buffers from EE
  // memory (unless it holds them); false when EE memory is exhausted.
  bool Open();
  // Binds the client to the server, retrying until it answers.
  void Bind(unsigned int serverId);
  // Back to the state before Open: rings of size 0, unbound, the SIF
  // buffers given back.
  void Close();

  // Appends one framed message (header, payload, zero padding), pumping
  // while the out-ring has no room: nothing is dropped, truncated or
  // reordered, and a message larger than the ring still goes through.
  void PostMessage(uint32_t id, const uint8_t* payload, uint32_t bytes);
  // One pass: take a completed answer and dispatch its replies, then send
  // when a call is due.
  void Pump();
  // Takes one answer as the SIF delivered it (input space, reply count and
  // the reply stretch; at most `asked` reply bytes are believed) and
  // dispatches every reply that is now whole.
  void TakeAnswer(const uint8_t* answer, uint32_t asked);
  // Pumps until nothing waits in the out-ring (the last call may still be
  // in flight).
  void PumpUntilSent();
  // Pumps until no call is in flight either and the module has run every
  // message sent: calls that carry no messages go on until one brings back
  // no replies.
  void PumpUntilIdle();

  bool IsOpen() const { return out_.Size() != 0; }
  bool IsBusy() const { return busy_; }
  uint32_t OutRingWaiting() const { return out_.Available(); }
  uint32_t OutRingFreeRoom() const { return out_.FreeRoom(); }
  uint32_t InputSpace() const { return inputSpace_; }
  uint32_t CallsSent() const { return callsSent_; }

 protected:
  // Reads up to n bytes of the current payload (fewer when fewer arrived),
  // counting them off the current header; gives the count read.
  uint32_t ReadPayload(uint8_t* dst, uint32_t n);
  // Drops up to kMaxSkipPiece bytes of the current payload.
  void SkipPayload();

 private:
  struct SifBuffers;

  void Poll(uint32_t now);
  void Send(uint32_t now);
  void Dispatch();
  void DropOversizedReply();

  SifBuffers* sif_ = nullptr;  // client, send and receive buffers, in EE memory
  bool busy_ = false;
  audiodrv::SoundMsgHeader current_;
  uint32_t callsSent_ = 0;
  uint32_t inputSpace_ = audiodrv::kMaxMessageStretch;
  uint32_t lastSend_ = 0;
  uint32_t lastPoll_ = 0;
  uint32_t replyAsked_ = 0;  // reply capacity of the call in flight
  uint32_t sentInFlight_ = 0;  // message bytes of the call in flight
  bool moduleIdle_ = false;  // the last answer showed the module with nothing left to run
  uint32_t dropping_ = 0;  // bytes of a reply too large for the in-ring still to drop
  SndRing in_;
  SndRing out_;
  alignas(64) uint8_t inStore_[kInRingBytes];
  alignas(64) uint8_t outStore_[kOutRingBytes];
};

// Where the replies of later stages go: each is called with the reply's
// fields once it has been read. Unset entries drop their replies. By
// default uploads mark their samples resident and the stream replies go to
// the stream code.
struct SndReplyHandlers {
  void (*sampleUploaded)(uint32_t tag) = SND_SampleUploaded;                     // SNDREPLY_UPLOAD
  void (*headerRead)(uint32_t tag, const uint8_t* bytes, uint32_t n) = CompleteHeaderRequest;  // SNDREPLY_IOPMEM
  void (*streamDataDone)(uint32_t iopBuffer) = FreeStreamIopBuffer;                            // SNDREPLY_STREAMDATA
  void (*streamUploaded)(uint32_t tag) = CountStreamUpload;                                    // SNDREPLY_STREAMUPLOAD
};

// The sound driver's link: dispatches the module's replies.
class EeSndRpc : public EeRpc {
 public:
  void Handler(audiodrv::SoundMsgHeader& header) override;
};

// The one link of the program.
EeSndRpc& GetSoundLink();
void SND_SetReplyHandlers(const SndReplyHandlers& handlers);

// Flags set by replies; their waiters clear them before posting.
bool SND_SpuInitialised();
bool SND_FrameDone();
void SND_ClearFrameDone();
// The last voice address table the module sent: entry i is core i % 2,
// voice i / 2; 0 until the first report.
uint32_t SND_VoiceAddress(int index);

// Loads the sound modules (the sound library, its EE remote, and audiodrv)
// from the module directory; a module that cannot be loaded ends the
// program.
void SND_LoadModules();
// Driver start-up after the modules are loaded: binds server 0x31,
// initialises the SPU2 and sends the start-up settings. Always 0; does
// nothing when already initialised.
int SND_Init();
bool SND_IsInitialised();
// Re-initialises the SPU2 through the module; returns once it has answered.
void SND_InitSPU();
// Sends what waits and lets the module finish; does nothing when not
// initialised.
void SND_Shutdown();
// Pumps until the out-ring is empty.
void SND_WaitMessagesSent();
// Pumps once, then: does the out-ring have room for `bytes` (keeping 64
// spare)?
bool SND_PipeHasRoom(int bytes);
// Could a message of `bytes` ever fit the out-ring (less 64)?
bool SND_MessageFits(int bytes);

}  // namespace vrk
