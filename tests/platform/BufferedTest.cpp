// BufferedFile, BufferedStream and ResourceInputStream over an asynchronous
// file whose requests complete after a few polls, as the file server's do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/ResourceInput.h"
#include "platform/BufferedStream.h"
#include "platform/File.h"
#include "platform/FileDevice.h"
#include "platform/FileStream.h"

namespace {

class FakeFile;

// A transfer that completes (moving its data) on the poll that finds it done.
class FakeRequest : public AsyncRequest {
 public:
  FakeRequest(FakeFile* file, int32_t offset, int32_t count, uint8_t* to, const uint8_t* from, int polls)
      : file_(file), offset_(offset), count_(count), to_(to), from_(from), polls_(polls) {}

  int32_t GetState() override;
  int32_t GetSize() override { return state_ == kDone ? size_ : 0; }
  bool Cancel() override;
  void Wait() override;

 private:
  void Finish();

  FakeFile* file_;
  int32_t offset_;
  int32_t count_;
  uint8_t* to_;
  const uint8_t* from_;
  int polls_;
  int32_t state_ = kBusy;
  int32_t size_ = 0;
  bool cancelled_ = false;
};

class FakeFile : public AsyncFile {
 public:
  struct Issued {
    int32_t offset;
    int32_t count;
    bool write;
  };

  FakeFile(std::vector<uint8_t> data, int32_t mode) : data(std::move(data)), mode_(mode) {}

  int32_t GetMode() override { return mode_; }
  int32_t GetOpenState() override {
    if (openPolls > 0) {
      --openPolls;
      return kOpening;
    }
    return openFails ? kOpenFailed : kOpen;
  }
  int32_t WaitOpen() override {
    openPolls = 0;
    return openFails ? 0 : static_cast<int32_t>(data.size());
  }
  AsyncRequest* Read(int32_t offset, int32_t count, void* destination) override {
    if (refuseRequests) return nullptr;
    issued.push_back({offset, count, false});
    ++live;
    return new FakeRequest(this, offset, count, static_cast<uint8_t*>(destination), nullptr, requestPolls);
  }
  AsyncRequest* Write(int32_t offset, int32_t count, const void* source) override {
    if (refuseRequests) return nullptr;
    issued.push_back({offset, count, true});
    ++live;
    return new FakeRequest(this, offset, count, nullptr, static_cast<const uint8_t*>(source), requestPolls);
  }
  void Close() override { ++closes; }

  std::vector<uint8_t> data;
  std::vector<Issued> issued;
  int openPolls = 0;
  bool openFails = false;
  int requestPolls = 2;
  bool refuseRequests = false;
  int failReadsFrom = -1;  // reads at or past this offset fail
  int live = 0;
  int closes = 0;
  int cancels = 0;

 private:
  int32_t mode_;
};

bool FakeRequest::Cancel() {
  ++file_->cancels;
  if (state_ == kBusy) cancelled_ = true;
  return true;
}

int32_t FakeRequest::GetState() {
  if (state_ == kBusy && --polls_ <= 0) Finish();
  return state_;
}

void FakeRequest::Finish() {
  if (cancelled_ || (to_ && file_->failReadsFrom >= 0 && offset_ >= file_->failReadsFrom)) {
    state_ = kFailed;
    return;
  }
  state_ = kDone;
  std::vector<uint8_t>& data = file_->data;
  if (to_) {
    // As the file server does: cut to the end of the file.
    const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(data.size()) - offset_, 0, count_);
    std::memcpy(to_, data.data() + std::min<size_t>(offset_, data.size()), static_cast<size_t>(n));
    size_ = static_cast<int32_t>(n);
  } else {
    if (data.size() < static_cast<size_t>(offset_) + count_) data.resize(offset_ + count_);
    std::memcpy(data.data() + offset_, from_, static_cast<size_t>(count_));
    size_ = count_;
  }
}

void FakeRequest::Wait() {
  while (GetState() == kBusy) {
  }
  --file_->live;
  delete this;
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return v;
}

// A ring in EE memory, aligned as the file server's transfers need.
struct Ring {
  explicit Ring(uint32_t size) : size(size) {
    vrk::Alloc::EnsureInit();
    data = static_cast<uint8_t*>(vrk::Alloc::s_systemHeap->AllocAligned(64, size));
  }
  ~Ring() { vrk::Alloc::s_systemHeap->Free(data); }
  uint8_t* data;
  uint32_t size;
};

// ---- BufferedFile ----

TEST(BufferedFileTest, ReadsTheWholeFileAcrossBlocks) {
  const auto contents = Pattern(20000);
  FakeFile fake(contents, kOpenRead);
  fake.openPolls = 3;
  File* file = MakeBufferedFile(&fake);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetSize(), 20000);

  std::vector<uint8_t> out(20000);
  EXPECT_EQ(file->Read(100, out.data()), 100);
  EXPECT_EQ(file->Read(30000, out.data() + 100), 19900);  // cut at the end
  EXPECT_EQ(out, contents);
  EXPECT_EQ(file->Read(10, out.data()), 0);
  // Three 8 KB blocks: at 0, at 8192, at 16384.
  ASSERT_EQ(fake.issued.size(), 3u);
  EXPECT_EQ(fake.issued[1].offset, 8192);
  EXPECT_EQ(fake.issued[2].count, 8192);
  EXPECT_EQ(file->Write(4, "data"), 0);  // read-only

  delete file;
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(fake.live, 0);
}

TEST(BufferedFileTest, RefusesFailedOpensAndEmptyReadFiles) {
  FakeFile failed({1, 2, 3}, kOpenRead);
  failed.openFails = true;
  failed.openPolls = 2;
  EXPECT_EQ(MakeBufferedFile(&failed), nullptr);

  FakeFile empty({}, kOpenRead);
  EXPECT_EQ(MakeBufferedFile(&empty), nullptr);
  // Wrapping failed: the file is still the caller's.
  EXPECT_EQ(failed.closes + empty.closes, 0);

  FakeFile emptyForWriting({}, kOpenWrite);
  File* file = MakeBufferedFile(&emptyForWriting);
  ASSERT_NE(file, nullptr);
  delete file;
  EXPECT_EQ(emptyForWriting.closes, 1);
}

TEST(BufferedFileTest, SeekClampsToTheFile) {
  FakeFile fake(Pattern(5000), kOpenRead);
  File* file = MakeBufferedFile(&fake);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Seek(kSeekSet, -5), 0);
  EXPECT_EQ(file->GetPosition(), 0);
  EXPECT_EQ(file->Seek(kSeekEnd, 10), 1);
  EXPECT_EQ(file->GetPosition(), 5000);
  EXPECT_EQ(file->Seek(kSeekEnd, -1000), 0);
  EXPECT_EQ(file->Seek(kSeekCur, 200), 0);
  EXPECT_EQ(file->GetPosition(), 4200);
  EXPECT_EQ(file->Seek(kSeekCur, INT32_MAX), 1);  // no overflow
  EXPECT_EQ(file->GetPosition(), 5000);
  EXPECT_EQ(file->Seek(7, 10), 0);  // unknown origin: the position stays
  EXPECT_EQ(file->GetPosition(), 5000);

  // A read after a seek refills from the new position.
  file->Seek(kSeekSet, 4990);
  uint8_t tail[10];
  EXPECT_EQ(file->Read(10, tail), 10);
  EXPECT_EQ(0, std::memcmp(tail, fake.data.data() + 4990, 10));
  delete file;
}

TEST(BufferedFileTest, WritesGoBackWithoutGrowingTheFile) {
  FakeFile fake({}, kOpenWrite);
  File* file = MakeBufferedFile(&fake);
  ASSERT_NE(file, nullptr);
  const auto contents = Pattern(10000);
  EXPECT_EQ(file->Write(10000, contents.data()), 10000);
  EXPECT_EQ(file->GetSize(), 10000);
  EXPECT_EQ(file->Read(10, nullptr), 0);  // write-only
  delete file;
  // The first block went back when the buffer moved on, the rest at the end;
  // only the bytes that hold data.
  EXPECT_EQ(fake.data, contents);
  EXPECT_EQ(fake.closes, 1);
}

TEST(BufferedFileTest, AppendStartsAtTheEndAndKeepsTheContents) {
  FakeFile fake({'a', 'b', 'c'}, kOpenAppend);
  File* file = MakeBufferedFile(&fake);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetPosition(), 3);
  EXPECT_EQ(file->Write(2, "de"), 2);
  delete file;
  EXPECT_EQ(std::string(fake.data.begin(), fake.data.end()), "abcde");
}

TEST(BufferedFileTest, AFailedBlockReadEndsTheReadShort) {
  FakeFile fake(Pattern(20000), kOpenRead);
  fake.failReadsFrom = 8192;
  File* file = MakeBufferedFile(&fake);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> out(20000);
  EXPECT_EQ(file->Read(20000, out.data()), 8192);
  fake.refuseRequests = true;
  EXPECT_EQ(file->Read(100, out.data()), 0);
  delete file;
  EXPECT_EQ(fake.live, 0);
}

// ---- BufferedStream ----

// Steps the stream until it leaves state 2.
int32_t RunWhileReading(FileStream& s) {
  int32_t state;
  while ((state = s.Poll()) == FileStream::kReading) {
  }
  return state;
}

TEST(BufferedStreamTest, AnEmptyFileEndsAtStartWithoutReading) {
  auto* fake = new FakeFile({}, kOpenRead);
  std::unique_ptr<FakeFile> own(fake);
  fake->openPolls = 2;
  BufferedStream stream(fake);
  EXPECT_EQ(stream.GetState(), FileStream::kOpening);
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(stream.GetState(), FileStream::kOpen);
  Ring ring(16384);
  EXPECT_EQ(stream.Start(ring.data, 16384), 0);
  EXPECT_EQ(stream.GetState(), FileStream::kClosed);
  EXPECT_TRUE(fake->issued.empty());
  EXPECT_EQ(fake->closes, 1);
  EXPECT_EQ(stream.Start(ring.data, 16384), 1);  // no longer open
}

TEST(BufferedStreamTest, ASmallFileIsOneRequestForTheWholeRing) {
  const auto contents = Pattern(5000);
  FakeFile fake(contents, kOpenRead);
  Ring ring(0x40000);
  BufferedStream stream(&fake);
  EXPECT_EQ(stream.Start(ring.data, 0x40000), 0);
  EXPECT_EQ(stream.GetPieceSize(), 32768);
  ASSERT_EQ(fake.issued.size(), 1u);
  EXPECT_EQ(fake.issued[0].offset, 0);
  EXPECT_EQ(fake.issued[0].count, 262144);
  EXPECT_EQ(RunWhileReading(stream), FileStream::kClosed);
  EXPECT_EQ(stream.GetFilled(), 5000);
  EXPECT_EQ(0, std::memcmp(ring.data, contents.data(), 5000));
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(fake.live, 0);
}

// A file that arrives whole in the first read ends the stream even when the
// ring has no piece left free: there is nothing more to wait for.
TEST(BufferedStreamTest, AFileThatArrivedWholeEndsInsteadOfWaiting) {
  for (const size_t size : {size_t{7000}, size_t{8192}}) {
    SCOPED_TRACE(size);
    const auto contents = Pattern(size);
    FakeFile fake(contents, kOpenRead);
    Ring ring(8192);
    BufferedStream stream(&fake);
    ASSERT_EQ(stream.Start(ring.data, 8192), 0);
    EXPECT_EQ(RunWhileReading(stream), FileStream::kClosed);
    EXPECT_EQ(stream.GetFilled(), static_cast<int32_t>(size));
    EXPECT_EQ(fake.issued.size(), 1u);
    EXPECT_EQ(fake.closes, 1);
    EXPECT_EQ(0, std::memcmp(ring.data, contents.data(), size));
  }
}

TEST(BufferedStreamTest, AFullRingWaitsForTheConsumer) {
  const auto contents = Pattern(200000);
  FakeFile fake(contents, kOpenRead);
  Ring ring(65536);
  BufferedStream stream(&fake);
  ASSERT_EQ(stream.Start(ring.data, 65536), 0);
  EXPECT_EQ(stream.GetPieceSize(), 8192);
  ASSERT_EQ(fake.issued.size(), 1u);
  EXPECT_EQ(fake.issued[0].count, 65536);
  EXPECT_EQ(RunWhileReading(stream), FileStream::kWaiting);
  EXPECT_EQ(stream.GetFilled(), 65536);

  stream.Release(2048);  // the same piece: nothing happens
  EXPECT_EQ(stream.Poll(), FileStream::kWaiting);
  EXPECT_EQ(fake.issued.size(), 1u);

  stream.Release(8192);  // one piece free: read it into the ring's start
  ASSERT_EQ(fake.issued.size(), 2u);
  EXPECT_EQ(fake.issued[1].offset, 65536);
  EXPECT_EQ(fake.issued[1].count, 8192);
  EXPECT_EQ(RunWhileReading(stream), FileStream::kWaiting);
  EXPECT_EQ(0, std::memcmp(ring.data, contents.data() + 65536, 8192));
}

TEST(BufferedStreamTest, AConsumerThatSkipsAheadCancelsTheReadInFlight) {
  FakeFile fake(Pattern(100000), kOpenRead);
  fake.requestPolls = 100;
  Ring ring(16384);
  BufferedStream stream(&fake);
  ASSERT_EQ(stream.Start(ring.data, 16384), 0);
  ASSERT_EQ(fake.issued.size(), 1u);
  stream.Release(20000);  // past all 16384 bytes in flight
  EXPECT_EQ(fake.cancels, 1);
  fake.requestPolls = 1;
  RunWhileReading(stream);
  // The next read starts at the consumer's piece, 18432, at ring offset 2048.
  ASSERT_GE(fake.issued.size(), 2u);
  EXPECT_EQ(fake.issued[1].offset, 18432);
  EXPECT_EQ(fake.issued[1].count, 14336);
  EXPECT_EQ(fake.live, 0);
}

TEST(BufferedStreamTest, FailuresEndInStateSix) {
  {
    FakeFile fake({1, 2, 3}, kOpenRead);
    fake.openFails = true;
    BufferedStream stream(&fake);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetState(), FileStream::kFailed);
    Ring ring(16384);
    EXPECT_EQ(stream.Start(ring.data, 16384), 1);
  }
  {
    FakeFile fake(Pattern(50000), kOpenRead);
    fake.failReadsFrom = 16384;
    Ring ring(16384);
    auto* stream = new BufferedStream(&fake);
    ASSERT_EQ(stream->Start(ring.data, 16384), 0);
    EXPECT_EQ(RunWhileReading(*stream), FileStream::kWaiting);
    stream->Release(16384);
    EXPECT_EQ(RunWhileReading(*stream), FileStream::kFailed);
    EXPECT_EQ(stream->GetFilled(), 16384);
    EXPECT_EQ(fake.live, 1);  // the failed request is ended when the file closes
    delete stream;
    EXPECT_EQ(fake.live, 0);
    EXPECT_EQ(fake.closes, 1);
  }
  {
    FakeFile fake(Pattern(50000), kOpenRead);
    fake.refuseRequests = true;  // no free request id
    Ring ring(16384);
    BufferedStream stream(&fake);
    stream.Start(ring.data, 16384);
    EXPECT_EQ(stream.GetState(), FileStream::kFailed);
  }
  {
    // A file shorter than its reported size: the stream fails instead of
    // asking for the missing bytes forever.
    FakeFile fake(Pattern(30000), kOpenRead);
    Ring ring(16384);
    BufferedStream stream(&fake);
    stream.GetSize();
    fake.data.resize(10000);
    stream.Start(ring.data, 16384);
    EXPECT_EQ(RunWhileReading(stream), FileStream::kFailed);
    EXPECT_EQ(stream.GetFilled(), 10000);
  }
  {
    // Rings that cannot hold whole pieces are refused.
    FakeFile fake(Pattern(3000), kOpenRead);
    Ring ring(3000);
    BufferedStream stream(&fake);
    EXPECT_EQ(stream.Start(ring.data, 1024), 1);
    EXPECT_EQ(stream.GetState(), FileStream::kFailed);
    EXPECT_TRUE(fake.issued.empty());
  }
}

TEST(BufferedStreamTest, CloseStopsReadingFromAnyState) {
  FakeFile fake(Pattern(100000), kOpenRead);
  fake.requestPolls = 50;
  Ring ring(16384);
  BufferedStream stream(&fake);
  ASSERT_EQ(stream.Start(ring.data, 16384), 0);
  EXPECT_EQ(stream.Poll(), FileStream::kReading);
  stream.Close();
  EXPECT_EQ(fake.cancels, 1);
  EXPECT_EQ(stream.GetState(), FileStream::kClosed);
  EXPECT_EQ(fake.live, 0);
  EXPECT_EQ(fake.closes, 1);
  stream.Close();  // closed already: nothing
  stream.Release(50000);
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(fake.issued.size(), 1u);
}

// ---- ResourceInputStream ----

TEST(ResourceInputStreamTest, ReadsAFileLargerThanItsWindow) {
  const auto contents = Pattern(100000);
  Ring window(16384);
  for (bool asBuffer : {false, true}) {
    auto* fake = new FakeFile(contents, kOpenRead);
    std::unique_ptr<FakeFile> own(fake);
    fake->openPolls = 5;
    {
      ResourceInputStream input(new BufferedStream(fake), window.data, 16384);
      if (asBuffer) {
        vrk::MemoryBuffer all = input.ReadBuffer(1000000);  // cut to what the file holds
        ASSERT_EQ(all.GetSize(), 100000u);
        EXPECT_EQ(0, std::memcmp(all.Data(), contents.data(), 100000));
      } else {
        std::vector<uint8_t> out(100000);
        EXPECT_EQ(input.Read(out.data(), 100000), 100000u);
        EXPECT_EQ(out, contents);
        EXPECT_EQ(input.ReadU8(), 0);  // past the end
      }
    }
    EXPECT_EQ(fake->closes, 1);
    EXPECT_EQ(fake->live, 0);
  }
}

TEST(ResourceInputStreamTest, AFailedOrShortStreamEndsTheDataInsteadOfHanging) {
  auto* fake = new FakeFile(Pattern(50000), kOpenRead);
  std::unique_ptr<FakeFile> own(fake);
  fake->failReadsFrom = 16384;
  Ring window(16384);
  ResourceInputStream input(new BufferedStream(fake), window.data, 16384);
  std::vector<uint8_t> out(50000);
  EXPECT_EQ(input.Read(out.data(), 50000), 16384u);
  EXPECT_EQ(input.GetStream()->Poll(), FileStream::kFailed);

  auto* failed = new FakeFile({1}, kOpenRead);
  std::unique_ptr<FakeFile> ownFailed(failed);
  failed->openFails = true;
  ResourceInputStream none(new BufferedStream(failed), window.data, 16384);
  EXPECT_EQ(none.ReadU8(), 0);
  EXPECT_EQ(none.GetLimitRemaining(), 0u);
}

TEST(ResourceInputStreamTest, AWaitingStreamReportsTheRestOfTheFile) {
  auto* fake = new FakeFile(Pattern(100000), kOpenRead);
  std::unique_ptr<FakeFile> own(fake);
  Ring window(16384);
  ResourceInputStream input(new BufferedStream(fake), window.data, 16384);
  while (input.GetStream()->Poll() == FileStream::kReading) {
  }
  ASSERT_EQ(input.GetStream()->Poll(), FileStream::kWaiting);
  EXPECT_EQ(input.GetSourceAvailable(), 100000);
  // Counted from the start of the block the input is reading (blocks of an
  // eighth of the window).
  uint8_t bytes[3000];
  input.Read(bytes, 3000);
  EXPECT_EQ(input.GetSourceAvailable(), 100000 - 2048);
}

// ---- the device base: files and streams over its asynchronous opens ----

// A device whose opens hand out one prepared fake file.
class FakeDevice : public FileDevice {
 public:
  explicit FakeDevice(FakeFile* file) : file_(file) {}
  AsyncFile* OpenAsync(const char*, int32_t) override { return file_; }

 private:
  FakeFile* file_;
};

// A decoder stand-in: passes the inner stream through, or refuses it.
bool g_decoderRefuses = false;
FileStream* PassThrough(FileStream* inner) { return g_decoderRefuses ? nullptr : inner; }

TEST(FileDeviceTest, OpenFileClosesWhatItCannotWrap) {
  FakeFile empty({}, kOpenRead);
  FakeDevice device(&empty);
  EXPECT_EQ(device.OpenFile("empty", kOpenRead), nullptr);
  EXPECT_EQ(empty.closes, 1);
  EXPECT_EQ(device.WrapAsyncFile(&empty), nullptr);  // the caller's file stays open
  EXPECT_EQ(empty.closes, 1);

  FakeFile data(Pattern(100), kOpenRead);
  FakeDevice dataDevice(&data);
  File* file = dataDevice.OpenFile("data", kOpenRead);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetSize(), 100);
  delete file;
  EXPECT_EQ(data.closes, 1);
  EXPECT_EQ(device.GetKind(), FileDevice::kKindFile);
  FileDate date;
  EXPECT_FALSE(device.GetCreationTime("x", date));
  EXPECT_FALSE(device.DeleteFile("x"));
}

TEST(FileDeviceTest, CompressedStreamsNeedTheDecoder) {
  FakeFile fake(Pattern(100), kOpenRead);
  FakeDevice device(&fake);
  FileDevice::SetCompressedStreamFactory(nullptr);
  EXPECT_EQ(device.OpenStream("x", true), nullptr);  // opened here: closed here
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(device.WrapStream(&fake, true), nullptr);  // the caller's: left open
  EXPECT_EQ(fake.closes, 1);

  FileDevice::SetCompressedStreamFactory(PassThrough);
  g_decoderRefuses = true;
  EXPECT_EQ(device.WrapStream(&fake, true), nullptr);
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(device.OpenStream("x", true), nullptr);
  EXPECT_EQ(fake.closes, 2);

  g_decoderRefuses = false;
  FileStream* stream = device.OpenStream("x", true);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetSize(), 100);
  delete stream;
  EXPECT_EQ(fake.closes, 3);
  FileDevice::SetCompressedStreamFactory(nullptr);
}

}  // namespace
