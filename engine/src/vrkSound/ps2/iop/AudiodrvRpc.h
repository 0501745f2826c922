// The sound module's message handler: runs each message of the sound message
// protocol on the SPU2 through the IOP sound library and writes its replies.
// Every message is checked before it acts: payload sizes, counts, and every
// IOP and SPU range against its memory; one that does not fit is reported
// and skipped, with no reply.
#pragma once
#include <cstdint>

#include "audiodrv/IopRpc.h"
#include "audiodrv/SoundProtocol.h"
#include "console/spu2/Libsd.h"

namespace audiodrv {

// SPU RAM and the layout the module fixes in it.
inline constexpr uint32_t kSpuRamBytes = 2u << 20;
// The silent loop: two frames (loop end, then loop end with repeat). The
// driver's reserved area ends right behind them, at 0x5020, where the first
// sample's memory starts, so set-up writes these 32 bytes and nothing more:
// a set-up again (after a movie) must leave the samples as they are.
inline constexpr uint32_t kSilentBlock = 0x5000;
inline constexpr uint32_t kSilentBlockBytes = 32;
inline constexpr uint32_t kEffectAreaBytes = 0xAFE0;  // 45024
inline constexpr uint32_t kEffectAreaStart[2] = {0x15020, 0x1F5020};
inline constexpr uint32_t kEffectAreaEnd[2] = {0x1FFFF, 0x1FFFFF};
inline constexpr uint16_t kMixRouting[2] = {0xF00, 0xF0C};
inline constexpr uint32_t kStreamBufferBytes = 32768;
inline constexpr uint32_t kStreamFrameBytes = 16;  // one ADPCM frame: 28 samples
inline constexpr uint32_t kUploadBufferBytes = 32832;
inline constexpr uint32_t kClearPiece = 32768;
// A refused voice transfer is tried again on the other channel this many
// times in all before the operation gives up with a report.
inline constexpr int kMaxTransferAttempts = 64;

// The handler's buffers and state, in IOP system memory beside the server.
struct HandlerState {
  bool spuInitialised = false;
  int32_t reverbMode[2] = {0, 0};
  bool channelUsed[2] = {false, false};
  alignas(64) uint8_t upload[kUploadBufferBytes];
  alignas(64) uint8_t frame[FrameUpdateHeader::kMaxPayload];
  iop::sceSdBatch batch[FrameUpdateHeader::kMaxBatch];  // the frame's records, as the library takes them
  alignas(64) uint8_t record[kIopMemPayload];
};

class AudiodrvRpc : public IopRpc {
 public:
  // Places the server and its state in IOP memory and starts the threads.
  static bool Create();

  void Handler(SoundMsgHeader& header) override;

  void InitSPU();
  void SetupSPU();
  void FrameUpdate();
  void Upload();
  void ClearSRam(uint32_t spuAddress, uint32_t bytes);
  void ClearIopMem(const ClearIopMemRecord& r);
  void ReadIopMem(const IopMemRead& r);
  void UploadStreamBlocks(const StreamUploadList& list);
  void UploadStreamBlock(const StreamUploadRecord& r);
  void WriteStreamData(const StreamDataRecord& r);

  // The checks, each reporting what it refuses.
  bool CheckSpuRange(const char* what, uint64_t address, uint64_t bytes) const;
  bool CheckIopRange(const char* what, uint64_t address, uint64_t bytes, bool write) const;
  bool CheckStreamBlock(const StreamUploadRecord& r) const;
  bool CheckStreamList(const StreamUploadList& list) const;
  bool CheckStreamData(const StreamDataRecord& r) const;

 private:
  // Reads a fixed payload of `bytes`, or reports and refuses a shorter one.
  bool ReadFixed(uint8_t* dst, uint32_t bytes, const char* what);
  // The channel rule: starts one transfer on *channel, trying the other
  // channel after each refusal. `line` names the stream transfer for the
  // console line on every 32nd attempt (0: silent).
  bool Transfer(int* channel, uint8_t* source, uint32_t spuAddress, uint32_t bytes, int line);
  int FirstChannel() const;
  void WaitUsedChannels();
  void SwitchReverb(int core, int32_t mode);

  HandlerState* state_ = nullptr;
};

// The module's start: 0 keeps the module resident, 1 lets it go.
int IopSoundModule_Start();

}  // namespace audiodrv
