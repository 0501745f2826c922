// The console's seeds: memory-card listings, GIF, VIF and DMA streams, the
// file server and file service, IOP module files, pad scripts and the sound
// driver's batches, messages and replies.
#include "SeedWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "audiodrv/SoundProtocol.h"
#include "console/iop/Ioman.h"
#include "console/mc/Mc.h"
#include "console/sif/internal/FileService.h"
#include "console/spu2/Libsd.h"
#include "fuzz/support/EeWindow.h"
#include "iop/discio/FileServerProtocol.h"
#include "tests/console/DmaTestUtil.h"
#include "tools/MonoWavWriter.h"

namespace seeds {

using namespace console;

namespace {

// Memory-card listing tables as the card library fills them, after the
// count it reports.
void MemoryCardSeeds() {
  auto entry = [](Bytes& out, const char* name, uint16_t year) {
    sceMcTblGetDir e{};
    e.create = {0, 15, 30, 8, 1, 1, year};
    e.modify = {0, 59, 59, 23, 31, 12, year};
    e.fileSizeByte = 4;
    e.attrFile = sceMcFileAttrExists | sceMcFileAttrFile;
    std::strncpy(reinterpret_cast<char*>(e.entryName), name, sizeof e.entryName - 1);
    const size_t at = out.size();
    out.resize(at + sizeof e);
    std::memcpy(out.data() + at, &e, sizeof e);
  };
  Bytes two{2};
  entry(two, ".", 2024);
  entry(two, "SAVEP1", 2099);
  Seed("memory_card", "two-entries", two);
  Bytes full{16};
  for (int i = 0; i < 16; ++i) entry(full, ("N" + std::to_string(100 + i)).c_str(), static_cast<uint16_t>(2000 + i));
  Seed("memory_card", "full-call", full);
  Bytes endless{1};
  entry(endless, "", 1999);
  std::memset(endless.data() + 1 + 32, 'x', 32);
  Seed("memory_card", "name-without-end", endless);
}

// Quadwords written in place, then the bytes behind a pick byte.
struct Quads {
  Bytes bytes;
  uint8_t* At(size_t qword) {
    if (bytes.size() < (qword + 1) * 16) bytes.resize((qword + 1) * 16);
    return bytes.data() + qword * 16;
  }
};

// A sprite drawn in a 32-bit frame through A+D registers.
void PutSprite(Quads& q, size_t at) {
  test::PutGifTag(q.At(at), 7, true, 1, gs::kGifAd);
  test::PutAd(q.At(at + 1), gs::FRAME_1, 10ull << 16);
  test::PutAd(q.At(at + 2), gs::SCISSOR_1, 639ull << 16 | 447ull << 48);
  test::PutAd(q.At(at + 3), gs::PRIM, 6);
  test::PutAd(q.At(at + 4), gs::RGBAQ, 0x04030201);
  test::PutAd(q.At(at + 5), gs::XYZ2, 0);
  test::PutAd(q.At(at + 6), gs::XYZ2, (16ull << 4) | (16ull << 20));
  test::PutAd(q.At(at + 7), gs::TEST_1, 0);
}

void GifSeeds() {
  Quads q;
  PutSprite(q, 0);
  Seed("gif_packets", "path3-sprite", Prefixed(3, Prefixed(0, q.bytes)));
  Quads image;
  test::PutGifTag(image.At(0), 4, false, 1, gs::kGifAd);
  test::PutAd(image.At(1), gs::BITBLTBUF, 0x0A0000ull << 32);
  test::PutAd(image.At(2), gs::TRXPOS, 0);
  test::PutAd(image.At(3), gs::TRXREG, 4ull | 2ull << 32);
  test::PutAd(image.At(4), gs::TRXDIR, 0);
  test::PutGifTag(image.At(5), 2, true, 0, 0, false, 0, gs::GifFormat::Image);
  image.At(7);
  Seed("gif_packets", "path2-image", Prefixed(2, Prefixed(0, image.bytes)));
  Seed("gif_packets", "kick", Prefixed(0, Prefixed(0, q.bytes)));
}

void VifSeeds() {
  std::vector<uint32_t> w = {
      dma::VifCode(dma::kVifStcycl, 0, 0x0404), dma::VifCode(dma::kVifMark, 0, 0x1234),
      dma::UnpackCode(dma::kV4_32, 2, 10), 1, 2, 3, 4, 5, 6, 7, 8,
      dma::UnpackCode(dma::kV3_16, 2, 20), 0x00020001, 0x00040003, 0x00060005,
      dma::VifCode(dma::kVifFlush), dma::VifCode(dma::kVifNop), dma::VifCode(dma::kVifDirect, 0, 8)};
  Bytes bytes(w.size() * 4);
  std::memcpy(bytes.data(), w.data(), bytes.size());
  Quads sprite;
  PutSprite(sprite, 0);
  bytes.insert(bytes.end(), sprite.bytes.begin(), sprite.bytes.end());
  Seed("vif1_stream", "unpack-direct", bytes);
}

void DmaSeeds() {
  const uint32_t base = fuzz::kDmaWindow;
  Quads vif;
  test::PutTag(vif.At(0), dma::MakeTag(dma::kTagCnt, 1, 0), 0, dma::UnpackCode(dma::kV4_32, 1, 3));
  test::PutWords(vif.At(1), {9, 8, 7, 6});
  test::PutTag(vif.At(2), dma::MakeTag(dma::kTagNext, 0, base + 0x40), dma::VifCode(dma::kVifMark, 0, 5));
  test::PutTag(vif.At(4), dma::MakeTag(dma::kTagRef, 1, base + 0x100), 0, dma::UnpackCode(dma::kV4_32, 1, 4));
  test::PutTag(vif.At(5), dma::MakeTag(dma::kTagCall, 0, base + 0x80));
  test::PutTag(vif.At(6), dma::MakeTag(dma::kTagEnd, 0, 0));
  test::PutTag(vif.At(8), dma::MakeTag(dma::kTagRet, 0, 0), 0, dma::VifCode(dma::kVifMark, 0, 6));
  test::PutWords(vif.At(16), {1, 2, 3, 4});
  Seed("dma_chain", "vif1", Prefixed(2, vif.bytes));
  Quads gif;
  test::PutTag(gif.At(0), dma::MakeTag(dma::kTagCnt, 8, 0));
  PutSprite(gif, 1);
  test::PutTag(gif.At(9), dma::MakeTag(dma::kTagEnd, 0, 0));
  Seed("dma_chain", "gif", Prefixed(1, gif.bytes));
}

// File-server commands: {uint8 function, uint16 length, bytes}.
void Command(Bytes& out, int function, std::initializer_list<int32_t> words, const std::string& path = "") {
  Bytes body(words.size() * 4);
  std::memcpy(body.data(), words.begin(), body.size());
  if (function == discio::kOpen) {
    body.resize(body.size() + discio::OpenCommand::kPathField, 0);
    std::memcpy(body.data() + 4, path.data(), std::min<size_t>(path.size(), discio::kMaxPath));
  }
  out.push_back(static_cast<uint8_t>(function));
  out.push_back(static_cast<uint8_t>(body.size()));
  out.push_back(static_cast<uint8_t>(body.size() >> 8));
  out.insert(out.end(), body.begin(), body.end());
}

void FileServerSeeds() {
  const int32_t ee = static_cast<int32_t>(fuzz::kServerWindow + 0x1000);
  Bytes reads;
  Command(reads, discio::kOpen, {0}, "cdrom0:\\SANE.BIN");
  Command(reads, discio::kOpen, {1}, "cdrom0:\\TINY.BIN");
  Command(reads, discio::kRead, {0, 0, 0, 1000, ee});
  Command(reads, discio::kRead, {1, 1, 4, 100, ee + 0x800});
  Command(reads, discio::kRead, {0, 2, 100, 64, -1});
  Command(reads, discio::kCancel, {1});
  Command(reads, discio::kClose, {1});
  Seed("file_server", "open-read", reads);
  Bytes bad;
  Command(bad, discio::kOpen, {-3}, "cdrom0:\\SANE.BIN");
  Command(bad, discio::kOpen, {2}, "cdrom0:\\MISSING.BIN");
  Command(bad, discio::kRead, {16, 0, 0, 10, ee});
  Command(bad, discio::kRead, {2, 64, 0, 10, ee});
  Command(bad, discio::kRead, {2, 3, -4, 10, 0x1000});
  Command(bad, discio::kInit, {0x1000, 0x7FFFFFF0});
  Command(bad, 9, {1, 2, 3});
  Command(bad, discio::kFreeIopBuffer, {12345});
  Seed("file_server", "refused", bad);
}

// File-service calls: {uint8 procedure, uint16 length, request head and payload}.
void ServiceCall(Bytes& out, int procedure, const console::sif::files::Request& head, const std::string& payload = "") {
  Bytes body(console::sif::files::Request::kSize);
  head.Write(body.data());
  body.insert(body.end(), payload.begin(), payload.end());
  out.push_back(static_cast<uint8_t>(procedure));
  out.push_back(static_cast<uint8_t>(body.size()));
  out.push_back(static_cast<uint8_t>(body.size() >> 8));
  out.insert(out.end(), body.begin(), body.end());
}

void FileServiceSeeds() {
  namespace files = console::sif::files;
  const std::string path("host0:seed.bin", sizeof "host0:seed.bin");  // with its NUL
  Bytes io;
  ServiceCall(io, files::kOpen, {0, iop::kIoRdWr | iop::kIoCreat, static_cast<int32_t>(path.size()), 0, 0}, path);
  ServiceCall(io, files::kWrite, {0, 0, 8, 0, 0}, "12345678");
  ServiceCall(io, files::kLseek, {0, 0, 0, 2, iop::kIoSeekSet});
  ServiceCall(io, files::kRead, {0, 0, 4, 0, 0});
  ServiceCall(io, files::kClose, {0, 0, 0, 0, 0});
  Seed("file_service", "open-write-read", io);
  const std::string folder("host0:seeds", sizeof "host0:seeds");
  const std::string inside("host0:seeds/in.bin", sizeof "host0:seeds/in.bin");
  Bytes made;
  ServiceCall(made, files::kMkdir, {0, 0, static_cast<int32_t>(folder.size()), 0, 0}, folder);
  ServiceCall(made, files::kMkdir, {0, 0, static_cast<int32_t>(folder.size()), 0, 0}, folder);
  ServiceCall(made, files::kOpen, {0, iop::kIoWrOnly | iop::kIoCreat, static_cast<int32_t>(inside.size()), 0, 0},
              inside);
  ServiceCall(made, files::kClose, {1, 0, 0, 0, 0});
  Seed("file_service", "mkdir-open", made);
  Bytes bad;
  ServiceCall(bad, files::kOpen, {0, iop::kIoRdOnly, 40, 0, 0}, "no-nul");
  ServiceCall(bad, files::kRead, {7, 0, 1 << 20, 0, 0});
  ServiceCall(bad, files::kWrite, {0, 0, -5, 0, 0});
  ServiceCall(bad, 9, {});
  Seed("file_service", "refused", bad);
}

// The smallest shared object the module check accepts (an ELF64 header and
// one loadable segment inside the file) and the same cut short.
void ModuleFileSeeds() {
  Bytes elf(64 + 56, 0);
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::memcpy(elf.data(), ident, sizeof ident);
  auto put = [&](size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) elf[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(16, 3, 2);    // ET_DYN
  put(18, 62, 2);   // x86-64
  put(20, 1, 4);    // version
  put(32, 64, 8);   // program headers right after the header
  put(52, 64, 2);   // header size
  put(54, 56, 2);   // program header size
  put(56, 1, 2);    // one of them
  put(64, 1, 4);    // PT_LOAD
  put(64 + 8, 0, 8);         // offset
  put(64 + 32, 120, 8);      // bytes in the file
  put(64 + 40, 4096, 8);     // bytes in memory
  Seed("module_file", "sound", elf);
  Seed("module_file", "cut-short", Bytes(elf.begin(), elf.begin() + 100));
}

// Pad scripts: every command on both ports, a script that waits for the
// program's text, and a script with a bad line.
void PadScriptSeeds() {
  const auto text = [](const char* t) { return Bytes(t, t + std::strlen(t)); };
  Seed("pad_script", "commands", text("# both ports\n0 0 plug\n0 1 plug\n10 0 down cross start\n"
                                      "20 0 pressure cross 90\n30 0 stick left 255 128\n40 0 up cross\n"
                                      "50 1 digital\n60 1 analog\n70 1 unplug\n"));
  Seed("pad_script", "waits", text("0 0 plug\n0 0 down triangle\nafter player spawned\n10 0 up triangle\n"
                                   "40 0 stick left 128 0\nafter enters seat 0 # of the car\n6 0 down cross\n"));
  Seed("pad_script", "bad-line", text("0 0 plug\n5 2 down cross\n3 0 up cross\n"));
}

// Headset microphone files: a short phrase, one cut inside its samples and
// one in stereo.
void HeadsetWavSeeds() {
  const Bytes phrase = tools::MonoWavWriter::Bytes(tools::MonoWavWriter::TestPhrase(40), 8000);
  Seed("headset_wav", "phrase", phrase);
  Seed("headset_wav", "cut-short", Bytes(phrase.begin(), phrase.begin() + 101));
  Bytes stereo = phrase;
  stereo[22] = 2;
  Seed("headset_wav", "stereo", stereo);
}

// Sound batches: an effect set-up, then records as the sound driver's frame
// message carries them.
void SoundBatchSeeds() {
  auto record = [](Bytes& b, uint16_t func, uint16_t entry, uint32_t value) {
    for (uint32_t v : {uint32_t{func}, uint32_t{entry}}) b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const uint16_t voice = iop::SdVoiceEntry(1, 3);
  Bytes frame = {1, 5, 0, 0, 0xFF, 0xFF, 0x1F, 0x00};  // core 1, hall, end 0x1FFFFF
  record(frame, iop::kSdBatchAddr, iop::kSdVoiceStart | voice, 0x5000);
  record(frame, iop::kSdBatchAddr, iop::kSdVoiceLoop | voice, 0x5000);
  record(frame, iop::kSdBatchParam, iop::kSdVoiceVolL | voice, 0x3FFF);
  record(frame, iop::kSdBatchParam, iop::kSdVoicePitch | voice, 0x1000);
  record(frame, iop::kSdBatchParam, iop::kSdVoiceAdsr1 | voice, 0x800F);
  record(frame, iop::kSdBatchParam, iop::kSdVoiceAdsr2 | voice, 0xDFE5);
  record(frame, iop::kSdBatchSwitch, iop::kSdMixEffectL | 1, 1u << 3);
  record(frame, iop::kSdBatchSwitch, iop::kSdKeyOn | 1, 1u << 3);
  Seed("sound_batch", "key-on", frame);
  Bytes echo = {0, 7, 64, 100, 0xFF, 0xFF, 0x01, 0x00};  // core 0, echo, end 0x1FFFF
  record(echo, iop::kSdBatchSwitch, iop::kSdKeyOn, 0xFFFFFF);
  record(echo, iop::kSdBatchAddr, iop::kSdVoiceNext | iop::SdVoiceEntry(0, 23), 0x1FFFF0);
  record(echo, iop::kSdBatchSwitch, iop::kSdKeyOff, 0xFFFFFF);
  Seed("sound_batch", "echo-and-jump", echo);
}

// Sound module messages: {uint8 id, uint16 length, uint8 cut, payload}; IOP
// addresses are offsets into the target's window.
void SoundMessage(Bytes& out, uint8_t id, const Bytes& payload, uint8_t cut) {
  out.push_back(id);
  out.push_back(static_cast<uint8_t>(payload.size()));
  out.push_back(static_cast<uint8_t>(payload.size() >> 8));
  out.push_back(cut);
  out.insert(out.end(), payload.begin(), payload.end());
}

template <typename Record>
Bytes SoundRecord(const Record& r) {
  Bytes b(Record::kSize);
  r.Encode(b.data());
  return b;
}

void SoundMessageSeeds() {
  using namespace audiodrv;
  Bytes good;
  SoundMessage(good, SNDMSG_INITSPU, {}, 0);
  Bytes upload = SoundRecord(UploadHeader{0x30000, 7});
  upload.resize(upload.size() + 256, 0x11);
  SoundMessage(good, SNDMSG_UPLOAD, upload, 3);
  FrameUpdateHeader frame;
  frame.reverbMode[1] = 5;
  frame.batchCount = 1;
  Bytes frameBytes = SoundRecord(frame);
  const uint8_t pitch[8] = {1, 0, 0x06, 0x02, 0x00, 0x10, 0, 0};  // voice 3 of core 0: pitch 0x1000
  frameBytes.insert(frameBytes.end(), pitch, pitch + 8);
  SoundMessage(good, SNDMSG_FRAME, frameBytes, 1);
  SoundMessage(good, SNDMSG_READIOPMEM, SoundRecord(IopMemRead{9, 124, 0x100}), 0);
  SoundMessage(good, SNDMSG_CLEARSRAM, SoundRecord(ClearSRamRecord{0x40000, 4096}), 5);
  SoundMessage(good, SNDMSG_CLEARIOPMEM, SoundRecord(ClearIopMemRecord{0x2000, 512}), 2);
  SoundMessage(good, SNDMSG_STREAMDATA, SoundRecord(StreamDataRecord{2, 0, 0, 4096, 0x4000, 0x8000, 100, 0x3F00, 0x4000}), 0);
  StreamUploadList list;
  list.count = 2;
  list.tag = 3;
  list.records[0] = {2048, 1000, 0x4000, 0x3C00, 0x100000, 0, 0x4000};
  list.records[1] = {8192, 8192, 0x8000, 0, 0x108000, 24576, 0x4000};
  Bytes both = SoundRecord(list);
  const Bytes mono = SoundRecord(StreamDataRecord{1, 0x1000, 16, 300, 0x4000, 0, 0x3FF0, 0, 0x4000});
  both.insert(both.end(), mono.begin(), mono.end());
  SoundMessage(good, SNDMSG_STREAMDATAUPLOAD, both, 9);
  SoundMessage(good, 200, Bytes(3000, 0x5A), 1);
  SoundMessage(good, SNDMSG_SETUPSPU, {}, 0);
  Seed("sound_messages", "every-message", good);

  Bytes bad;
  SoundMessage(bad, SNDMSG_UPLOAD, SoundRecord(UploadHeader{0x1FFFF0, 1}), 0);
  SoundMessage(bad, SNDMSG_CLEARSRAM, Bytes(4, 0), 0);
  SoundMessage(bad, SNDMSG_READIOPMEM, SoundRecord(IopMemRead{1, 125, 0}), 0);
  SoundMessage(bad, SNDMSG_FRAME, SoundRecord(FrameUpdateHeader{{0, 99}, 40}), 0);
  list.count = 3;
  SoundMessage(bad, SNDMSG_STREAMUPLOAD, SoundRecord(list), 0);
  SoundMessage(bad, SNDMSG_STREAMDATA, SoundRecord(StreamDataRecord{2, 0, 0, 63, 0, 0, 0, 0, 0x3000}), 0);
  Seed("sound_messages", "refused", bad);
}

// The EE sound driver's answers: {flags, uint16 length, stretch}. Every
// reply kind whole in one answer; a voice report split across two answers;
// an unknown reply longer than the reply ring with a frame behind it; a
// lying reply count and a reply shorter than its kind.
void SoundAnswer(Bytes& out, uint8_t flags, const Bytes& stretch) {
  out.push_back(flags);
  out.push_back(static_cast<uint8_t>(stretch.size()));
  out.push_back(static_cast<uint8_t>(stretch.size() >> 8));
  out.insert(out.end(), stretch.begin(), stretch.end());
}

Bytes SoundReply(uint32_t id, const Bytes& payload) {
  Bytes m(audiodrv::kHeaderBytes + audiodrv::PaddedSize(static_cast<uint32_t>(payload.size())), 0);
  audiodrv::SoundMsgHeader{id, static_cast<uint32_t>(payload.size())}.Encode(m.data());
  std::copy(payload.begin(), payload.end(), m.begin() + audiodrv::kHeaderBytes);
  return m;
}

void SoundReplySeeds() {
  using namespace audiodrv;
  Bytes every;
  Bytes stretch;
  for (uint32_t id = 0; id < kNumReplyIds; ++id) {
    const Bytes r = SoundReply(id, Bytes(kReplyPayload[id], static_cast<uint8_t>(id + 1)));
    stretch.insert(stretch.end(), r.begin(), r.end());
  }
  SoundAnswer(every, 0, stretch);
  Seed("sound_replies", "every-reply", every);

  Bytes pieces;
  const Bytes voices = SoundReply(SNDREPLY_VOICEADDR, Bytes(kVoiceAddrPayload, 0x50));
  SoundAnswer(pieces, 0, Bytes(voices.begin(), voices.begin() + 100));
  SoundAnswer(pieces, 0, Bytes(voices.begin() + 100, voices.end()));
  const Bytes big = SoundReply(77, Bytes(6000, 0xEE));
  SoundAnswer(pieces, 0, Bytes(big.begin(), big.begin() + 4000));
  Bytes rest(big.begin() + 4000, big.end());
  const Bytes frame = SoundReply(SNDREPLY_FRAME, {});
  rest.insert(rest.end(), frame.begin(), frame.end());
  SoundAnswer(pieces, 0, rest);
  Seed("sound_replies", "pieces", pieces);

  Bytes bad;
  SoundAnswer(bad, 3, SoundReply(SNDREPLY_UPLOAD, Bytes(4, 1)));
  SoundAnswer(bad, 0, SoundReply(SNDREPLY_IOPMEM, Bytes(8, 2)));
  SoundAnswer(bad, 0, Bytes(70, 0xFF));
  Seed("sound_replies", "refused", bad);
}

}  // namespace

void ConsoleSeeds() {
  MemoryCardSeeds();
  GifSeeds();
  VifSeeds();
  DmaSeeds();
  FileServerSeeds();
  SoundMessageSeeds();
  FileServiceSeeds();
  ModuleFileSeeds();
  PadScriptSeeds();
  HeadsetWavSeeds();
  SoundBatchSeeds();
  SoundReplySeeds();
}

}  // namespace seeds
