// The EE's end of the sound message protocol, for the tests: loads
// audiodrv.IRX once per process, binds server 0x31, frames messages, sends
// the stream in stretches that keep to the module's input space, and
// collects the reply stream. Every call runs on the EE (RunOnEe).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audiodrv/SoundProtocol.h"
#include "console/core/Memory.h"
#include "console/core/Settings.h"
#include "console/iop/Kernel.h"
#include "console/sif/Sif.h"
#include "console/spu2/Libsd.h"
#include "support/EeRunner.h"

namespace sound_test {

using namespace audiodrv;
using Bytes = std::vector<uint8_t>;

// One framed message: header, payload, zero padding.
inline Bytes Message(uint32_t id, const Bytes& payload) {
  Bytes m(kHeaderBytes + PaddedSize(static_cast<uint32_t>(payload.size())), 0);
  SoundMsgHeader{id, static_cast<uint32_t>(payload.size())}.Encode(m.data());
  if (!payload.empty()) std::memcpy(m.data() + kHeaderBytes, payload.data(), payload.size());
  return m;
}

template <typename Record>
Bytes Encoded(const Record& r) {
  Bytes b(Record::kSize);
  r.Encode(b.data());
  return b;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Reply {
  uint32_t id;
  Bytes payload;
};

// Splits a reply stream into replies; every header's unused bytes and every
// padding byte must be zero, and the stream must end on a message boundary.
inline std::vector<Reply> ParseReplies(const Bytes& stream) {
  std::vector<Reply> out;
  size_t at = 0;
  while (at < stream.size()) {
    EXPECT_LE(at + kHeaderBytes, stream.size()) << "reply stream ends inside a header";
    if (at + kHeaderBytes > stream.size()) break;
    const SoundMsgHeader h = SoundMsgHeader::Decode(stream.data() + at);
    for (uint32_t i = 8; i < kHeaderBytes; ++i) EXPECT_EQ(stream[at + i], 0) << "header byte " << i;
    at += kHeaderBytes;
    const size_t padded = PaddedSize(h.payloadBytes);
    EXPECT_LE(at + padded, stream.size()) << "reply stream ends inside a payload";
    if (at + padded > stream.size()) break;
    out.push_back({h.id, Bytes(stream.begin() + at, stream.begin() + at + h.payloadBytes)});
    for (size_t i = h.payloadBytes; i < padded; ++i) EXPECT_EQ(stream[at + i], 0) << "padding byte " << i;
    at += padded;
  }
  return out;
}

inline std::vector<uint32_t> IdsOf(const std::vector<Reply>& replies) {
  std::vector<uint32_t> ids;
  for (const Reply& r : replies) ids.push_back(r.id);
  return ids;
}

class SoundLink {
 public:
  // The module loaded and a fresh client bound (on the EE).
  SoundLink() {
    LoadModule();
    client_ = static_cast<sceSifClientData*>(console::EeArenaAlloc(sizeof(sceSifClientData), 64));
    send_ = static_cast<uint8_t*>(console::EeArenaAlloc(kReceiveBufferBytes, 64));
    receive_ = static_cast<uint8_t*>(console::EeArenaAlloc(kAnswerBufferBytes, 64));
    std::memset(client_, 0, sizeof(sceSifClientData));
    for (int tries = 0; tries < 100000 && client_->server == nullptr; ++tries) sceSifBindRpc(client_, kServerId, 0);
    EXPECT_NE(client_->server, nullptr) << "server 0x31 never bound";
  }
  ~SoundLink() {
    console::EeArenaFree(client_);
    console::EeArenaFree(send_);
    console::EeArenaFree(receive_);
  }
  SoundLink(const SoundLink&) = delete;
  SoundLink& operator=(const SoundLink&) = delete;

  // One call carrying `n` stream bytes; its reply stretch joins replies().
  // `claimed` is the message-byte count the request states (n unless a test
  // lies).
  SoundRpcReply Call(const uint8_t* stretch, uint32_t n, uint32_t capacity = kMaxReplyStretch, int procedure = 0,
                     int64_t claimed = -1) {
    SoundRpcRequest{capacity, claimed < 0 ? n : static_cast<uint32_t>(claimed), counter_++}.Encode(send_);
    if (n != 0) std::memcpy(send_ + SoundRpcRequest::kSize, stretch, n);
    const int ssize = static_cast<int>(PaddedSize(SoundRpcRequest::kSize + n));
    const int rsize = static_cast<int>(PaddedSize(SoundRpcReply::kSize + std::min(capacity, kMaxReplyStretch)));
    std::memset(receive_, 0xCD, kAnswerBufferBytes);
    EXPECT_EQ(sceSifCallRpc(client_, procedure, 0, send_, ssize, receive_, rsize, nullptr, nullptr), 0);
    const SoundRpcReply r = SoundRpcReply::Decode(receive_);
    if (procedure == kProcedure) {
      EXPECT_LE(r.replyBytes, std::min(capacity, kMaxReplyStretch));
      replies_.insert(replies_.end(), receive_ + SoundRpcReply::kSize, receive_ + SoundRpcReply::kSize + r.replyBytes);
      space_ = r.inputSpace;
    }
    return r;
  }

  // Sends the stream in stretches no longer than `piece` (and the input
  // space), then collects replies until the module has gone quiet.
  void Send(const Bytes& stream, uint32_t piece = kMaxMessageStretch, uint32_t capacity = kMaxReplyStretch) {
    for (size_t at = 0; at < stream.size();) {
      const uint32_t n = std::min<uint32_t>({piece, space_, static_cast<uint32_t>(stream.size() - at)});
      Call(stream.data() + at, n, capacity);
      at += n;
    }
    Drain(capacity);
  }

  // Calls without messages until several in a row bring nothing back.
  void Drain(uint32_t capacity = kMaxReplyStretch) {
    for (int quiet = 0, calls = 0; quiet < 8 && calls < 100000; ++calls)
      quiet = Call(nullptr, 0, capacity).replyBytes == 0 ? quiet + 1 : 0;
  }

  // The replies collected so far, parsed; the collected stream is cleared.
  std::vector<Reply> TakeReplies() {
    std::vector<Reply> r = ParseReplies(replies_);
    replies_.clear();
    return r;
  }
  const Bytes& RawReplies() const { return replies_; }
  void ClearReplies() { replies_.clear(); }

 private:
  // The machine goes back to power-on after every test, so each test loads
  // the module again; the file is placed once per process (it stays mapped).
  static void LoadModule() {
    if (sceSifSearchModuleByName(kModuleName) >= 0) return;
    namespace fs = std::filesystem;
    static const fs::path root = [] {
      char pattern[] = "/tmp/vx-sound-XXXXXX";
      static fs::path made = ::mkdtemp(pattern);
      const fs::path built = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "modules" / kModuleFile;
      fs::copy_file(built, made / kModuleFile);
      std::atexit([] { fs::remove_all(made); });
      return made;
    }();
    console::Settings s = console::GetSettings();
    s.hostDir = root.string();
    console::SetSettings(s);
    sceSifInitRpc(0);
    const std::string path = std::string("host0:") + kModuleFile;
    ASSERT_GT(sceSifLoadModule(path.c_str(), 0, nullptr), 0) << "audiodrv.IRX did not load";
  }

  sceSifClientData* client_ = nullptr;
  uint8_t* send_ = nullptr;
  uint8_t* receive_ = nullptr;
  uint32_t counter_ = 0;
  uint32_t space_ = kMaxMessageStretch;  // before the first answer
  Bytes replies_;
};

// A block of IOP system memory, freed at the end of the test.
class IopBlock {
 public:
  explicit IopBlock(uint32_t bytes) : size_(bytes) {
    p_ = static_cast<uint8_t*>(iop::AllocSysMemory(iop::kAllocFirst, static_cast<int>(bytes), nullptr));
    EXPECT_NE(p_, nullptr);
  }
  ~IopBlock() { iop::FreeSysMemory(p_); }
  IopBlock(const IopBlock&) = delete;
  IopBlock& operator=(const IopBlock&) = delete;
  uint8_t* data() const { return p_; }
  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p_)); }
  uint32_t size() const { return size_; }

 private:
  uint8_t* p_;
  uint32_t size_;
};

// Sound memory as the sound library reads it back.
inline Bytes SpuRead(uint32_t address, uint32_t bytes) {
  Bytes b(bytes);
  EXPECT_EQ(iop::sceSdVoiceTrans(0, iop::kSdTransRead, b.data(), address, bytes), static_cast<int>(bytes));
  return b;
}
inline void SpuWrite(uint32_t address, const Bytes& b) {
  Bytes copy = b;
  EXPECT_EQ(iop::sceSdVoiceTrans(0, iop::kSdTransWrite, copy.data(), address, static_cast<uint32_t>(b.size())),
            static_cast<int>(b.size()));
}

inline Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8) * 13);
  return b;
}

inline Bytes Word(uint32_t v) {
  Bytes b(4);
  wire::PutU32(b.data(), v);
  return b;
}

}  // namespace sound_test
