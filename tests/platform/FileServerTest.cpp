// The file server end to end: the EE's client against the real discio.IRX on
// the virtual IOP, reading from a temporary disc folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "console/core/Console.h"
#include "console/core/Memory.h"
#include "console/core/Settings.h"
#include "console/iop/Kernel.h"
#include "console/sif/DmaObserver.h"
#include "console/sif/Sif.h"
#include "platform/FileServer.h"
#include "support/EeRunner.h"

namespace {

namespace fs = std::filesystem;
using console::test::RunOnEe;

constexpr int kBusy = 0;
constexpr int kDone = 1;
constexpr int kFailed = 2;

std::vector<uint8_t> PatternBytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 13);
  return v;
}

// A temporary disc folder and module folder, made once per process.
struct Folders {
  fs::path root, disc, modules;
};

Folders& TheFolders() {
  static Folders* folders = [] {
    auto* f = new Folders;
    char pattern[] = "/tmp/vx-fileserver-XXXXXX";
    f->root = ::mkdtemp(pattern);
    f->disc = f->root / "disc";
    f->modules = f->root / "modules";
    fs::create_directories(f->disc);
    fs::create_directories(f->modules);
    fs::path built = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "modules" / "discio.IRX";
    fs::copy_file(built, f->modules / "discio.IRX");
    std::atexit([] { fs::remove_all(TheFolders().root); });
    return f;
  }();
  return *folders;
}

struct Outcome {
  int32_t state;
  int32_t size;
  uint16_t retries;
};

// Polls a request until it is no longer busy, notes how it ended, ends it.
Outcome Finish(AsyncRequest* request) {
  auto* r = static_cast<RemoteRequest*>(request);
  if (r == nullptr) {
    ADD_FAILURE() << "no request";
    return {-1, -1, 0};
  }
  while (r->GetState() == kBusy) console::SpinHook();
  Outcome o{r->GetState(), r->GetSize(), r->GetStatus().retries};
  r->Wait();
  return o;
}

// A command sent to the server directly, laid out as the protocol says.
struct RawCommand {
  int function;
  std::vector<uint8_t> bytes;
};

RawCommand InitOf(uint32_t fileStatus, uint32_t requestStatus) {
  RawCommand c{discio::kInit, std::vector<uint8_t>(discio::InitCommand::kSize)};
  discio::InitCommand{fileStatus, requestStatus}.Encode(c.bytes.data());
  return c;
}
RawCommand OpenOf(int32_t slot, const char* path) {
  RawCommand c{discio::kOpen, std::vector<uint8_t>(discio::OpenCommand::kSize)};
  discio::OpenCommand::Encode(c.bytes.data(), slot, path);
  return c;
}
RawCommand ReadOf(int32_t slot, int32_t id, int32_t offset, int32_t count, int32_t destination,
                  int function = discio::kRead) {
  RawCommand c{function, std::vector<uint8_t>(discio::ReadCommand::kSize)};
  discio::ReadCommand{slot, id, offset, count, destination}.Encode(c.bytes.data());
  return c;
}
RawCommand WordOf(int function, int32_t word) {
  RawCommand c{function, std::vector<uint8_t>(discio::WordCommand::kSize)};
  discio::WordCommand{word}.Encode(c.bytes.data());
  return c;
}

int Encode(const RawCommand& c, uint8_t* out) {
  std::memcpy(out, c.bytes.data(), c.bytes.size());
  return static_cast<int>(c.bytes.size());
}

// One bound client and send buffer per command, in EE memory.
constexpr int kSendStride = (discio::kLargestCommand + 63) / 64 * 64;
struct RawClients {
  explicit RawClients(size_t n) : count(n) {
    clients = static_cast<sceSifClientData*>(console::EeArenaAlloc(sizeof(sceSifClientData) * n, 64));
    buffers = static_cast<uint8_t*>(console::EeArenaAlloc(kSendStride * n, 64));
    std::memset(clients, 0, sizeof(sceSifClientData) * n);
    for (size_t i = 0; i < n; ++i) sceSifBindRpc(&clients[i], discio::kServerId, 0);
  }
  ~RawClients() {
    for (size_t i = 0; i < count; ++i)
      while (sceSifCheckStatRpc(&clients[i]) != 0) console::SpinHook();
    console::EeArenaFree(clients);
    console::EeArenaFree(buffers);
  }
  size_t count;
  sceSifClientData* clients;
  uint8_t* buffers;
  std::vector<int> sizes;
  std::vector<int> functions;
};

void BatchThread(void* arg) {
  auto* raw = static_cast<RawClients*>(arg);
  for (size_t i = 0; i < raw->count; ++i)
    sceSifCallRpc(&raw->clients[i], raw->functions[i], SIF_RPC_M_NOWAIT, raw->buffers + kSendStride * i, raw->sizes[i],
                  nullptr, 0, nullptr, nullptr);
  iop::ExitDeleteThread();
}

// Sends the commands from an IOP thread more urgent than the server's. Off
// the EE a call does not let the IOP run, so all of them reach the server's
// queue before its RPC thread and worker get the CPU: the worker then meets
// them as a queue, as it does on the console while it is busy reading.
void SendBatchFromIop(const std::vector<RawCommand>& commands) {
  RawClients raw(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    raw.functions.push_back(commands[i].function);
    raw.sizes.push_back(Encode(commands[i], raw.buffers + kSendStride * i));
  }
  iop::iop_thread t{0x2000000, 0, &BatchThread, 0x800, 0x10};
  int id = iop::CreateThread(&t);
  ASSERT_GT(id, 0);
  iop::StartThread(id, &raw);
  console::RunIopUntilIdle();
}

// Sends one command from the EE and waits for it.
void SendFromEe(const RawCommand& c, int sizeOverride = -1) {
  RawClients raw(1);
  int size = Encode(c, raw.buffers);
  sceSifCallRpc(&raw.clients[0], c.function, 0, raw.buffers, sizeOverride >= 0 ? sizeOverride : size, nullptr, 0,
                nullptr, nullptr);
}

int32_t Addr(const void* p) { return static_cast<int32_t>(console::ToAddr(p)); }

// The records byte for byte: both sides share their layout, so only bytes
// written out here catch a field at the wrong place.
TEST(FileServerProtocolTest, RecordsHaveTheirLayoutByteForByte) {
  uint8_t status[16];
  discio::StatusRecord{discio::kStateDone, 0x01020304, -2, 0xBEEF, 7}.Encode(status);
  const uint8_t statusBytes[16] = {2, 0, 0, 0, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 7, 0};
  EXPECT_EQ(std::memcmp(status, statusBytes, 16), 0);
  const discio::StatusRecord back = discio::StatusRecord::Decode(statusBytes);
  EXPECT_EQ(back.state, discio::kStateDone);
  EXPECT_EQ(back.size, 0x01020304);
  EXPECT_EQ(back.iopAddress, -2);
  EXPECT_EQ(back.retries, 0xBEEF);
  EXPECT_EQ(back.previousRetries, 7);

  uint8_t read[20];
  discio::ReadCommand{15, 63, 0x100, 0x8000, discio::kIopBufferDestination}.Encode(read);
  const uint8_t readBytes[20] = {15, 0, 0, 0, 63, 0, 0, 0, 0, 1, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0x80};
  EXPECT_EQ(std::memcmp(read, readBytes, 20), 0);

  // Open: the slot, then at most 255 path characters in a zero-padded field;
  // the server's copy ends after byte 258 whatever the EE sent.
  std::vector<uint8_t> open(discio::OpenCommand::kSize, 0xAA);
  const std::string longPath(300, 'p');
  discio::OpenCommand::Encode(open.data(), 3, longPath.c_str());
  EXPECT_EQ(open[0], 3);
  EXPECT_EQ(open[4], 'p');
  EXPECT_EQ(open[4 + 254], 'p');
  EXPECT_EQ(open[4 + 255], 0);
  discio::OpenCommand::Encode(open.data(), 3, "ab");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(open.data() + 4)), "ab");
  EXPECT_TRUE(std::all_of(open.begin() + 6, open.end(), [](uint8_t b) { return b == 0; }));
  std::fill(open.begin() + 4, open.end(), 'q');
  EXPECT_EQ(std::string(discio::OpenCommand::Decode(open.data()).path), std::string(255, 'q'));
}

class FileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Folders& f = TheFolders();
    console::Settings s = console::GetSettings();
    s.discDir = f.disc.string();
    s.hostDir = f.modules.string();
    console::SetSettings(s);
    bool loaded = false;
    RunOnEe([&] {
      sceSifInitRpc(0);
      const std::string module = std::string("host0:") + discio::kModuleFile;
      if (sceSifSearchModuleByName(discio::kModuleName) < 0 && sceSifLoadModule(module.c_str(), 0, nullptr) <= 0)
        return;
      loaded = true;
      StartFileServerClient();
      client = GetFileServerClient();
    });
    ASSERT_TRUE(loaded) << "discio.IRX did not load";
    ASSERT_NE(client, nullptr);
  }

  void TearDown() override {
    RunOnEe([&] {
      for (void* p : buffers_) console::EeArenaFree(p);
      DestroyFileServerClient();
    });
  }

  static void WriteDiscFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(TheFolders().disc / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // A 64-byte aligned buffer in EE main memory, filled with 0xEE.
  uint8_t* EeBuffer(size_t size) {
    auto* p = static_cast<uint8_t*>(console::EeArenaAlloc(size, 64));
    std::memset(p, 0xEE, size);
    buffers_.push_back(p);
    return p;
  }

  RemoteFile* OpenOk(const char* path, int32_t expectedSize) {
    RemoteFile* f = client->Open(path, 0);
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return nullptr;
    EXPECT_EQ(f->WaitOpen(), expectedSize);
    EXPECT_EQ(f->GetOpenState(), 1);
    return f;
  }

  FileServerClient* client = nullptr;

 private:
  std::vector<void*> buffers_;
};

TEST_F(FileServerTest, AReadIntoEeMemoryDeliversEveryPieceAndTheTotal) {
  const std::vector<uint8_t> data = PatternBytes(100000);
  WriteDiscFile("BIG.BIN", data);
  RunOnEe([&] {
    RemoteFile* f = OpenOk("cdrom0:\\BIG.BIN;1", 100000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetMode(), 0);
    uint8_t* buffer = EeBuffer(100000 + 64);
    Outcome o = Finish(f->Read(0, 100000, buffer));
    EXPECT_EQ(o.state, kDone);
    EXPECT_EQ(o.size, 100000);
    EXPECT_EQ(o.retries, 0);
    EXPECT_EQ(std::memcmp(buffer, data.data(), data.size()), 0);
    EXPECT_EQ(buffer[100000], 0xEE);
    f->Close();
  });
}

// Every SIF DMA write that lands on one status record or in one destination
// buffer, in landing order. Headless, the worker sends all of a read's records
// within one IOP turn, so only the SIF's observer sees the ones before the last.
class DmaLog {
 public:
  struct Landed {
    bool isStatus;        // else a data piece
    uint32_t offset;      // data: where in the buffer it landed
    uint32_t size;        // bytes written
    discio::StatusRecord record;  // status: the record as it landed
    bool dataInPlace;     // status: the buffer held the reported bytes by then
  };

  DmaLog(uint32_t status, const uint8_t* buffer, const std::vector<uint8_t>& expected)
      : status_(View(status)), buffer_(View(console::ToAddr(buffer))), expected_(expected) {
    console::sif::SetDmaObserver({[](void* self, uint32_t dest, const void* data, uint32_t size) {
                                    static_cast<DmaLog*>(self)->Note(dest, data, size);
                                  },
                                  this});
  }
  ~DmaLog() { console::sif::SetDmaObserver({}); }
  DmaLog(const DmaLog&) = delete;
  DmaLog& operator=(const DmaLog&) = delete;

  std::vector<Landed> Events() {
    std::lock_guard<std::mutex> lock(lock_);
    return {events_, events_ + count_};
  }
  bool Overflowed() {
    std::lock_guard<std::mutex> lock(lock_);
    return overflowed_;
  }

 private:
  // The same EE address through any view of main memory.
  static uint32_t View(uint32_t addr) { return addr & 0x0FFFFFFFu; }

  // Runs on the IOP thread inside the transfer: fixed storage, no allocation.
  void Note(uint32_t dest, const void* data, uint32_t size) {
    const uint32_t at = View(dest);
    Landed e{};
    if (at == status_ && size == discio::StatusRecord::kSize) {
      e.isStatus = true;
      e.record = discio::StatusRecord::Decode(static_cast<const uint8_t*>(data));
      const auto reported = static_cast<size_t>(e.record.size);
      e.dataInPlace = e.record.size >= 0 && reported <= expected_.size() &&
                      std::memcmp(console::FromAddr<uint8_t>(buffer_), expected_.data(), reported) == 0;
    } else if (at >= buffer_ && at - buffer_ < expected_.size()) {
      e.offset = at - buffer_;
    } else {
      return;  // another record or buffer
    }
    e.size = size;
    std::lock_guard<std::mutex> lock(lock_);
    if (count_ == kCapacity) {
      overflowed_ = true;
      return;
    }
    events_[count_++] = e;
  }

  static constexpr size_t kCapacity = 64;
  const uint32_t status_;
  const uint32_t buffer_;
  const std::vector<uint8_t>& expected_;
  std::mutex lock_;
  Landed events_[kCapacity];
  size_t count_ = 0;
  bool overflowed_ = false;
};

TEST_F(FileServerTest, AReadIntoEeMemoryReportsEachPieceAfterItsDataAndEndsDone) {
  const std::vector<uint8_t> data = PatternBytes(100000);
  WriteDiscFile("PROGRESS.BIN", data);
  RunOnEe([&] {
    RemoteFile* f = OpenOk("cdrom0:\\PROGRESS.BIN;1", 100000);
    ASSERT_NE(f, nullptr);
    uint8_t* buffer = EeBuffer(100000 + 64);
    // The pool is a stack: the request put back is the one the read takes,
    // so its record is known before the read is sent.
    RemoteRequest* next = client->AllocRequest();
    ASSERT_NE(next, nullptr);
    const uint32_t status = next->GetStatusAddress();
    client->ReleaseRequest(next);

    std::vector<DmaLog::Landed> events;
    {
      DmaLog log(status, buffer, data);
      AsyncRequest* read = f->Read(0, 100000, buffer);
      ASSERT_EQ(read, next);
      Outcome o = Finish(read);
      EXPECT_EQ(o.state, kDone);
      EXPECT_EQ(o.size, 100000);
      EXPECT_FALSE(log.Overflowed());
      events = log.Events();
    }
    f->Close();

    // Pieces of at most 32768 bytes, each reported by a busy record right
    // after its data; then one done record with the total.
    const int32_t progress[] = {32768, 65536, 98304, 100000};
    std::vector<discio::StatusRecord> records;
    int32_t delivered = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      const DmaLog::Landed& e = events[i];
      if (!e.isStatus) continue;
      const discio::StatusRecord& r = e.record;
      SCOPED_TRACE(testing::Message() << "record " << records.size() << ": state " << r.state << " size " << r.size);
      records.push_back(r);
      EXPECT_EQ(r.iopAddress, 0);
      EXPECT_EQ(r.retries, 0);
      EXPECT_LE(r.size, 100000);
      EXPECT_TRUE(e.dataInPlace) << "the record landed before the bytes it reports";
      if (r.state == discio::kStateBusy) {
        EXPECT_GT(r.size, delivered) << "byte counts must rise";
        // Its piece is the write just before it, ending where the count ends.
        ASSERT_GT(i, 0u);
        const DmaLog::Landed& piece = events[i - 1];
        EXPECT_FALSE(piece.isStatus);
        EXPECT_EQ(piece.offset, static_cast<uint32_t>(delivered));
        EXPECT_EQ(piece.offset + piece.size, static_cast<uint32_t>(r.size));
        EXPECT_LE(piece.size, 32768u);
        delivered = r.size;
      }
    }
    ASSERT_EQ(records.size(), std::size(progress) + 1);
    for (size_t i = 0; i < std::size(progress); ++i) {
      EXPECT_EQ(records[i].state, discio::kStateBusy) << "record " << i;
      EXPECT_EQ(records[i].size, progress[i]) << "record " << i;
    }
    EXPECT_EQ(records.back().state, discio::kStateDone);
    EXPECT_EQ(records.back().size, 100000);
    EXPECT_TRUE(events.back().isStatus) << "data landed after the done record";
    EXPECT_EQ(std::memcmp(buffer, data.data(), data.size()), 0);
  });
}

TEST_F(FileServerTest, ReadRangesAreCutAtTheEndOfTheFile) {
  const std::vector<uint8_t> data = PatternBytes(100000);
  WriteDiscFile("RANGE.BIN", data);
  struct Case {
    int32_t offset, count, state, size;
  };
  const Case cases[] = {
      {99000, 5000, kDone, 1000},  // past the end: only the bytes up to it
      {100000, 10, kDone, 0},      // at the end
      {250000, 10, kDone, 0},      // past the end
      {5, 0, kDone, 0},            // nothing asked
      {-8, 16, kFailed, 0},        // no such offset
  };
  RunOnEe([&] {
    RemoteFile* f = OpenOk("cdrom0:\\range.bin", 100000);
    ASSERT_NE(f, nullptr);
    for (const Case& c : cases) {
      uint8_t* buffer = EeBuffer(8192);
      Outcome o = Finish(f->Read(c.offset, c.count, buffer));
      EXPECT_EQ(o.state, c.state) << "offset " << c.offset << " count " << c.count;
      EXPECT_EQ(o.size, c.size) << "offset " << c.offset << " count " << c.count;
      if (c.size > 0) {
        EXPECT_EQ(std::memcmp(buffer, data.data() + c.offset, c.size), 0);
      }
      EXPECT_EQ(buffer[c.size], 0xEE) << "offset " << c.offset;
    }
    f->Close();
  });
}

TEST_F(FileServerTest, SixteenFilesOpenAtOnceAndTheSeventeenthIsRefused) {
  WriteDiscFile("ONE.BIN", PatternBytes(10));
  RunOnEe([&] {
    std::vector<RemoteFile*> files;
    for (int i = 0; i < 16; ++i) files.push_back(OpenOk("cdrom0:\\ONE.BIN", 10));
    EXPECT_EQ(files.front()->GetSlot(), 15);  // the pool hands out the last slot first
    EXPECT_EQ(client->Open("cdrom0:\\ONE.BIN", 0), nullptr);
    files.back()->Close();
    files.pop_back();
    RemoteFile* again = OpenOk("cdrom0:\\ONE.BIN", 10);
    ASSERT_NE(again, nullptr);
    again->Close();
    for (RemoteFile* f : files) f->Close();
  });
}

TEST_F(FileServerTest, OpensFailForMissingFilesAndSendOnlyTheFirst255Characters) {
  // "cdrom0:\" and 247 characters make 255; what follows is never sent.
  const std::string name(247, 'n');
  WriteDiscFile(name, PatternBytes(33));
  const std::string path = "cdrom0:\\" + name + std::string(45, 'x');
  ASSERT_EQ(path.size(), 300u);
  RunOnEe([&] {
    RemoteFile* f = OpenOk(path.c_str(), 33);
    ASSERT_NE(f, nullptr);
    f->Close();

    RemoteFile* missing = client->Open("cdrom0:\\NOSUCH.BIN", 0);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->WaitOpen(), 0);
    EXPECT_EQ(missing->GetOpenState(), 2);
    missing->Close();  // a failed open still gives its slot back
    std::vector<RemoteFile*> failed;
    for (int i = 0; i < 16; ++i) failed.push_back(client->Open("cdrom0:\\NOSUCH.BIN", 0));
    for (RemoteFile* m : failed) {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->WaitOpen(), 0);
      m->Close();
    }
  });
}

TEST_F(FileServerTest, ReadsIntoIopBuffersLendTheBuffersUntilTheyAreFreed) {
  const std::vector<uint8_t> data = PatternBytes(0x9000);
  WriteDiscFile("IOPBUF.BIN", data);
  RunOnEe([&] {
    RemoteFile* f = OpenOk("cdrom0:\\IOPBUF.BIN", 0x9000);
    ASSERT_NE(f, nullptr);
    // All four buffers lent at once, each holding its piece of the file.
    std::vector<RemoteRequest*> lent;
    for (int i = 0; i < 4; ++i) {
      auto* r = static_cast<RemoteRequest*>(f->Read(100 * i, discio::kMaxIopRead, kIopBufferDestination));
      ASSERT_NE(r, nullptr);
      while (r->GetState() == kBusy) console::SpinHook();
      ASSERT_EQ(r->GetState(), kDone);
      EXPECT_EQ(r->GetSize(), discio::kMaxIopRead);
      auto* held = reinterpret_cast<const uint8_t*>(uintptr_t{uint32_t(client->GetIopBuffer(r))});
      ASSERT_NE(held, nullptr);
      EXPECT_EQ(std::memcmp(held, data.data() + 100 * i, discio::kMaxIopRead), 0);
      lent.push_back(r);
    }
    EXPECT_EQ(Finish(f->Read(0, 16, kIopBufferDestination)).state, kFailed);  // none free

    // Freeing one clears its address in the record that holds it, and the
    // next read gets that buffer.
    const int32_t first = client->GetIopBuffer(lent[0]);
    const int32_t second = client->GetIopBuffer(lent[1]);
    client->FreeIopBuffer(first);
    EXPECT_EQ(client->GetIopBuffer(lent[0]), 0);
    EXPECT_EQ(client->GetIopBuffer(lent[1]), second);
    auto* again = static_cast<RemoteRequest*>(f->Read(0, 16, kIopBufferDestination));
    while (again->GetState() == kBusy) console::SpinHook();
    EXPECT_EQ(again->GetState(), kDone);
    EXPECT_EQ(client->GetIopBuffer(again), first);
    client->FreeIopBuffer(first);
    again->Wait();

    // Too large, and empty, fail even with buffers free.
    EXPECT_EQ(Finish(f->Read(0, discio::kMaxIopRead + 1, kIopBufferDestination)).state, kFailed);
    EXPECT_EQ(Finish(f->Read(0, 0, kIopBufferDestination)).state, kFailed);
    for (RemoteRequest* r : lent) {
      client->FreeIopBuffer(client->GetIopBuffer(r));
      r->Wait();
    }
    f->Close();
  });
}

TEST_F(FileServerTest, QueuedRequestsRunOpensFirstThenReadsByRisingOffset) {
  const std::vector<uint8_t> data = PatternBytes(8192);
  WriteDiscFile("ORDER.BIN", data);
  RunOnEe([&] {
    // The open and three reads of one file arrive together. All reads land
    // on one buffer with different lengths, so what is left shows their order.
    RemoteFile* f = client->AllocFile();
    RemoteRequest* at4096 = client->AllocRequest();
    RemoteRequest* at0 = client->AllocRequest();
    RemoteRequest* at2048 = client->AllocRequest();
    uint8_t* buffer = EeBuffer(4096);
    int32_t slot = f->GetSlot();
    SendBatchFromIop({
        ReadOf(slot, at4096->GetId(), 4096, 1000, Addr(buffer)),
        OpenOf(slot, "cdrom0:\\ORDER.BIN"),
        ReadOf(slot, at0->GetId(), 0, 3000, Addr(buffer)),
        ReadOf(slot, at2048->GetId(), 2048, 2000, Addr(buffer)),
    });
    EXPECT_EQ(f->GetOpenState(), 1);
    EXPECT_EQ(Finish(at0).size, 3000);
    EXPECT_EQ(Finish(at2048).size, 2000);
    EXPECT_EQ(Finish(at4096).size, 1000);
    // Offsets 0, 2048, 4096 in that order: the last read wrote the first
    // 1000 bytes, the one before it the next 1000.
    EXPECT_EQ(std::memcmp(buffer, data.data() + 4096, 1000), 0);
    EXPECT_EQ(std::memcmp(buffer + 1000, data.data() + 2048 + 1000, 1000), 0);
    EXPECT_EQ(std::memcmp(buffer + 2000, data.data() + 2000, 1000), 0);
    f->Close();
  });
}

TEST_F(FileServerTest, CloseAndCancelFailRequestsStillQueued) {
  const std::vector<uint8_t> data = PatternBytes(4096);
  WriteDiscFile("QUEUE.BIN", data);
  RunOnEe([&] {
    RemoteFile* f = OpenOk("cdrom0:\\QUEUE.BIN", 4096);
    RemoteFile* other = OpenOk("cdrom0:\\QUEUE.BIN", 4096);
    ASSERT_TRUE(f && other);
    RemoteRequest* closed1 = client->AllocRequest();
    RemoteRequest* closed2 = client->AllocRequest();
    RemoteRequest* cancelled = client->AllocRequest();
    RemoteRequest* kept = client->AllocRequest();
    uint8_t* buffer = EeBuffer(4096);
    uint8_t* otherBuffer = EeBuffer(4096);
    SendBatchFromIop({
        ReadOf(f->GetSlot(), closed1->GetId(), 0, 100, Addr(buffer)),
        ReadOf(f->GetSlot(), closed2->GetId(), 200, 100, Addr(buffer)),
        ReadOf(other->GetSlot(), cancelled->GetId(), 0, 100, Addr(otherBuffer)),
        ReadOf(other->GetSlot(), kept->GetId(), 1000, 100, Addr(otherBuffer)),
        WordOf(discio::kCancel, cancelled->GetId()),
        WordOf(discio::kClose, f->GetSlot()),
        // Opened again at once: reads of the old open that were left queued
        // would now succeed.
        OpenOf(f->GetSlot(), "cdrom0:\\QUEUE.BIN"),
    });
    EXPECT_EQ(f->GetOpenState(), 1);
    EXPECT_EQ(Finish(closed1).state, kFailed);
    EXPECT_EQ(Finish(closed2).state, kFailed);
    EXPECT_EQ(Finish(cancelled).state, kFailed);
    EXPECT_EQ(buffer[0], 0xEE);  // nothing of theirs arrived
    Outcome o = Finish(kept);
    EXPECT_EQ(o.state, kDone);
    EXPECT_EQ(std::memcmp(otherBuffer, data.data() + 1000, 100), 0);

    // Cancelling a request that is done sends nothing and reports success.
    AsyncRequest* done = other->Read(0, 10, otherBuffer);
    while (done->GetState() == kBusy) console::SpinHook();
    EXPECT_TRUE(done->Cancel());
    EXPECT_EQ(Finish(done).state, kDone);
    f->Close();
    other->Close();
  });
}

TEST_F(FileServerTest, AFileThatShrankAfterItsOpenFailsAfterBoundedRetries) {
  const std::vector<uint8_t> data = PatternBytes(100000);
  WriteDiscFile("SHRINK.BIN", data);
  RunOnEe([&] {
    RemoteFile* f = OpenOk("cdrom0:\\SHRINK.BIN", 100000);
    ASSERT_NE(f, nullptr);
    fs::resize_file(TheFolders().disc / "SHRINK.BIN", 50000);
    uint8_t* buffer = EeBuffer(100000);
    Outcome o = Finish(f->Read(0, 100000, buffer));
    EXPECT_EQ(o.state, kFailed);
    EXPECT_GT(o.retries, 0);
    EXPECT_LT(o.retries, 1000);
    EXPECT_EQ(std::memcmp(buffer, data.data(), 32768), 0);  // the first piece still arrived
    f->Close();
  });
}

uint8_t g_hostStatic[256];

TEST_F(FileServerTest, BadRequestsAreRefusedAndTheServerGoesOn) {
  const std::vector<uint8_t> data = PatternBytes(1000);
  WriteDiscFile("SANE.BIN", data);
  RunOnEe([&] {
    RemoteFile* f = OpenOk("cdrom0:\\SANE.BIN", 1000);
    ASSERT_NE(f, nullptr);
    // The client refuses a destination the IOP could not write to.
    EXPECT_EQ(f->Read(0, 10, g_hostStatic), nullptr);

    std::vector<RemoteRequest*> held;
    while (RemoteRequest* r = client->AllocRequest()) held.push_back(r);
    ASSERT_EQ(held.size(), 64u);
    EXPECT_EQ(f->Read(0, 10, EeBuffer(64)), nullptr);  // no request left
    uint8_t* buffer = EeBuffer(2048);
    const int32_t slot = f->GetSlot();
    const int32_t id = held[0]->GetId();

    // Commands the server ignores: nothing is written anywhere.
    SendFromEe(ReadOf(16, id, 0, 10, Addr(buffer)));
    SendFromEe(ReadOf(slot, 64, 0, 10, Addr(buffer)));
    SendFromEe(ReadOf(slot, -1, 0, 10, Addr(buffer)));
    SendFromEe(ReadOf(slot, id, 0, 10, Addr(buffer)), 8);  // cut short
    SendFromEe(ReadOf(slot, id, 0, 10, Addr(buffer), 9));  // no such command
    SendFromEe(OpenOf(-3, "cdrom0:\\SANE.BIN"));
    SendFromEe(WordOf(discio::kCancel, 64));
    SendFromEe(WordOf(discio::kClose, 99));
    SendFromEe(InitOf(0x1000, 0x7FFFFFF0));  // status arrays outside EE memory
    for (RemoteRequest* r : held) EXPECT_EQ(r->GetStatus().state, discio::kStateReset) << "request " << r->GetId();
    EXPECT_EQ(buffer[0], 0xEE);

    // Reads with a usable id but a bad destination or offset fail.
    const int32_t bad[][3] = {
        {0, 10, 0x00001000},                                               // below EE memory
        {0, 10, int32_t(console::kIopBase)},                               // IOP memory
        {0, 500, int32_t(console::kEeBase + console::kEeSize - 100)},     // runs off the end
        {-4, 10, Addr(buffer)},                                            // negative offset
    };
    for (int i = 0; i < 4; ++i) {
      SendFromEe(ReadOf(slot, held[i]->GetId(), bad[i][0], bad[i][1], bad[i][2]));
      EXPECT_EQ(held[i]->GetStatus().state, discio::kStateFailed) << "case " << i;
    }
    for (RemoteRequest* r : held) r->Wait();

    // The server still reads, with the status arrays it had.
    Outcome o = Finish(f->Read(0, 1000, buffer));
    EXPECT_EQ(o.state, kDone);
    EXPECT_EQ(o.size, 1000);
    EXPECT_EQ(std::memcmp(buffer, data.data(), 1000), 0);
    f->Close();
  });
}

}  // namespace
