// The sound module's message stream (audiodrv, SIF RPC server 0x31): the
// input is a list of messages, each {uint8 id, uint16 payload length,
// uint8 cut, payload}; the target frames them (header, payload, zero
// padding), sends the stream in stretches whose lengths follow the cut bytes,
// and collects the replies, which must be well framed. Every IOP address
// word of a record is moved into a window at the top of IOP memory, so that
// whatever the module accepts to write lies inside the window and nothing
// else of the IOP is touched.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "audiodrv/SoundProtocol.h"
#include "console/core/Memory.h"
#include "console/core/Settings.h"
#include "console/iop/Kernel.h"
#include "console/sif/Sif.h"
#include "fuzz/FuzzTarget.h"
#include "support/EeRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace audiodrv;

constexpr uint32_t kWindowBytes = 0x10000;

struct Link {
  sceSifClientData* client = nullptr;
  uint8_t* send = nullptr;
  uint8_t* receive = nullptr;
  uint8_t* window = nullptr;
  uint32_t space = kMaxMessageStretch;
  std::vector<uint8_t> replies;
};

void Fail(const char* what) {
  std::fprintf(stderr, "sound_messages: %s\n", what);
  std::abort();
}

// The module, a bound client and the window; again after a machine reset,
// which unloads the module and clears IOP memory (on the EE).
Link& TheLink() {
  static Link link;
  static const fs::path root = [] {
    char pattern[] = "/tmp/vx-fuzz-audiodrv-XXXXXX";
    static fs::path made = ::mkdtemp(pattern);
    const fs::path built = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "modules" / kModuleFile;
    fs::copy_file(built, made / kModuleFile, fs::copy_options::overwrite_existing);
    std::atexit([] { fs::remove_all(made); });
    return made;
  }();
  if (sceSifSearchModuleByName(kModuleName) >= 0 && link.client != nullptr) return link;
  console::Settings s = console::GetSettings();
  s.hostDir = root.string();
  console::SetSettings(s);
  sceSifInitRpc(0);
  if (sceSifSearchModuleByName(kModuleName) < 0 && sceSifLoadModule("host0:audiodrv.IRX", 0, nullptr) <= 0)
    Fail("audiodrv.IRX did not load");
  link.client = static_cast<sceSifClientData*>(console::EeArenaAlloc(sizeof(sceSifClientData), 64));
  link.send = static_cast<uint8_t*>(console::EeArenaAlloc(kReceiveBufferBytes, 64));
  link.receive = static_cast<uint8_t*>(console::EeArenaAlloc(kAnswerBufferBytes, 64));
  std::memset(link.client, 0, sizeof(sceSifClientData));
  for (int tries = 0; tries < 100000 && link.client->server == nullptr; ++tries) sceSifBindRpc(link.client, kServerId, 0);
  if (link.client->server == nullptr) Fail("server 0x31 never bound");
  link.window = static_cast<uint8_t*>(iop::AllocSysMemory(iop::kAllocLast, kWindowBytes, nullptr));
  if (link.window == nullptr) Fail("no IOP window");
  link.space = kMaxMessageStretch;
  return link;
}

uint32_t Call(Link& link, const uint8_t* stretch, uint32_t n) {
  SoundRpcRequest{kMaxReplyStretch, n, 0}.Encode(link.send);
  if (n != 0) std::memcpy(link.send + SoundRpcRequest::kSize, stretch, n);
  sceSifCallRpc(link.client, kProcedure, 0, link.send, static_cast<int>(PaddedSize(SoundRpcRequest::kSize + n)),
                link.receive, static_cast<int>(kAnswerBufferBytes), nullptr, nullptr);
  const SoundRpcReply r = SoundRpcReply::Decode(link.receive);
  if (r.replyBytes > kMaxReplyStretch || r.inputSpace > kMaxMessageStretch) Fail("answer out of bounds");
  link.replies.insert(link.replies.end(), link.receive + SoundRpcReply::kSize,
                      link.receive + SoundRpcReply::kSize + r.replyBytes);
  link.space = r.inputSpace;
  return r.replyBytes;
}

void Relocate(uint8_t* word, const Link& link) {
  const uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(link.window));
  wire::PutU32(word, base + wire::GetU32(word) % kWindowBytes);
}

// The IOP address words of a payload, where the payload holds them.
void RelocatePayload(uint32_t id, std::vector<uint8_t>& p, const Link& link) {
  std::vector<size_t> at;
  auto list = [&](size_t base) {
    for (size_t i = 0; i < StreamUploadList::kMaxRecords; ++i) at.push_back(base + 8 + 28 * i + 8);
  };
  auto data = [&](size_t base) {
    for (size_t w : {4, 16, 20}) at.push_back(base + w);
  };
  if (id == SNDMSG_CLEARIOPMEM) at.push_back(0);
  if (id == SNDMSG_READIOPMEM) at.push_back(8);
  if (id == SNDMSG_STREAMUPLOAD || id == SNDMSG_STREAMDATAUPLOAD) list(0);
  if (id == SNDMSG_STREAMDATA) data(0);
  if (id == SNDMSG_STREAMDATAUPLOAD) data(StreamUploadList::kSize);
  for (size_t a : at)
    if (a + 4 <= p.size()) Relocate(p.data() + a, link);
}

// The replies must be whole, well-framed messages with zero padding.
void CheckReplies(const std::vector<uint8_t>& stream) {
  for (size_t at = 0; at < stream.size();) {
    if (at + kHeaderBytes > stream.size()) Fail("reply stream ends inside a header");
    const SoundMsgHeader h = SoundMsgHeader::Decode(stream.data() + at);
    if (h.id >= kNumReplyIds || h.payloadBytes != kReplyPayload[h.id]) Fail("reply with a wrong id or size");
    at += kHeaderBytes;
    if (at + PaddedSize(h.payloadBytes) > stream.size()) Fail("reply stream ends inside a payload");
    for (size_t i = h.payloadBytes; i < PaddedSize(h.payloadBytes); ++i)
      if (stream[at + i] != 0) Fail("reply padding is not zero");
    at += PaddedSize(h.payloadBytes);
  }
}

}  // namespace

VX_FUZZ_TARGET(sound_messages) {
  console::test::RunOnEe([&] {
    Link& link = TheLink();
    link.replies.clear();
    std::vector<uint8_t> stream;
    std::vector<uint32_t> cuts;
    for (size_t at = 0; at + 4 <= size;) {
      const uint32_t id = data[at] < 16 ? data[at] : 0xFFFFFF00u | data[at];
      const uint32_t length = std::min<uint32_t>(data[at + 1] | data[at + 2] << 8, static_cast<uint32_t>(size - at - 4));
      cuts.push_back(1 + data[at + 3] * 97u);
      std::vector<uint8_t> payload(data + at + 4, data + at + 4 + length);
      RelocatePayload(id, payload, link);
      uint8_t header[kHeaderBytes];
      SoundMsgHeader{id, length}.Encode(header);
      stream.insert(stream.end(), header, header + kHeaderBytes);
      stream.insert(stream.end(), payload.begin(), payload.end());
      stream.insert(stream.end(), PaddingOf(length), 0);
      at += 4 + length;
    }
    size_t next = 0;
    for (size_t at = 0; at < stream.size(); ++next) {
      const uint32_t piece = cuts.empty() ? kMaxMessageStretch : cuts[next % cuts.size()];
      const uint32_t n = std::min<uint32_t>({piece, link.space, static_cast<uint32_t>(stream.size() - at)});
      Call(link, stream.data() + at, n);
      at += n;
    }
    for (int quiet = 0, calls = 0; quiet < 8 && calls < 100000; ++calls) quiet = Call(link, nullptr, 0) == 0 ? quiet + 1 : 0;
    CheckReplies(link.replies);
  });
}
