// The kit's plug-ins: MD5 checksums and their folding, key derivation and
// keys, RC4, LZO and the DO transport's pipeline through all of them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/Core/Buffer.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Job.h"
#include "kit/Core/Log.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/Scheduler.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Plugins/Key.h"
#include "kit/Plugins/LZoCompression.h"
#include "kit/Plugins/MD5Checksum.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/RC4Encryption.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Hex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

Bytes BytesOf(const Kit::Buffer& b) { return Bytes(b.GetData(), b.GetData() + b.GetSize()); }
Bytes BytesOf(const Kit::Key& k) { return Bytes(k.GetData(), k.GetData() + k.GetSize()); }

void Fill(Kit::Buffer& b, const Bytes& bytes) {
  b.Clear();
  b.Write(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
}

// The kit's blocks in use. The logs are made on first use and kept for the
// process: they are made here, so that a test's first log line is not
// counted as a block the test kept.
uint32_t Blocks() {
  Kit::EventLog::GetInstance();
  Kit::TraceLog::GetInstance();
  return Kit::MemoryManager::GetDefaultMemoryManager()->GetBlockCount();
}

// Bytes that LZO shortens: a repeating record with a counter.
Bytes Compressible(uint32_t size) {
  Bytes out(size);
  for (uint32_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i % 7 == 0 ? i / 7 : 'a' + i % 5);
  return out;
}

// Bytes it does not: a linear congruential stream.
Bytes Noise(uint32_t size) {
  Bytes out(size);
  uint32_t x = 12345;
  for (uint8_t& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

TEST(KitPlugins, ChecksumsAreFoldedDigests) {
  RunOnEe([] {
    struct Case {
      const char* input;
      uint8_t size;  // 0: the digest size
      const char* checksum;
    };
    const Case cases[] = {
        {"abc", 0, "900150983cd24fb0d6963f7d28e17f72"},
        {"abc", 16, "900150983cd24fb0d6963f7d28e17f72"},
        {"abc", 1, "8e"},
        {"abc", 4, "9001504f"},
        {"abc", 8, "900150983cd24f76"},
        {"", 0, "d41d8cd98f00b204e9800998ecf8427e"},
        {"", 2, "d4a1"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.input) + " size " + std::to_string(c.size));
      Kit::MD5Checksum md5;
      EXPECT_EQ(md5.GetDigestSize(), 16u);
      ASSERT_TRUE(md5.SetChecksumSize(c.size));
      Kit::Buffer buffer;
      Fill(buffer, Bytes(c.input, c.input + std::strlen(c.input)));
      ASSERT_TRUE(md5.Append(buffer));
      Bytes expected(c.input, c.input + std::strlen(c.input));
      const Bytes sum = Hex(c.checksum);
      expected.insert(expected.end(), sum.begin(), sum.end());
      EXPECT_EQ(BytesOf(buffer), expected);
      EXPECT_EQ(md5.GetChecksumSize(), sum.size());
      ASSERT_TRUE(md5.Verify(buffer));
      EXPECT_EQ(buffer.GetSize(), std::strlen(c.input));  // stripped
    }
    Kit::MD5Checksum md5;
    EXPECT_FALSE(md5.SetChecksumSize(17));
    EXPECT_EQ(md5.GetChecksumSize(), 16u);
  });
}

TEST(KitPlugins, VerifyRefusesShortAndDamagedBuffers) {
  RunOnEe([] {
    for (uint8_t size : {uint8_t{16}, uint8_t{4}, uint8_t{1}}) {
      SCOPED_TRACE(size);
      Kit::MD5Checksum md5;
      md5.SetChecksumSize(size);
      Kit::Buffer buffer;
      Fill(buffer, Bytes(size - 1, 0x55));
      EXPECT_FALSE(md5.Verify(buffer));
      EXPECT_EQ(buffer.GetSize(), size - 1u);  // untouched

      const Bytes text = {'k', 'i', 't', 0, 1, 2};
      Fill(buffer, text);
      ASSERT_TRUE(md5.Append(buffer));
      const Bytes sealed = BytesOf(buffer);
      // With a one-byte checksum a changed bit of the text can leave the
      // fold as it was; the checksum's own bits are always caught.
      const size_t first = size == 1 ? text.size() * 8 : 0;
      for (size_t bit = first; bit < sealed.size() * 8; ++bit) {
        Bytes damaged = sealed;
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        Fill(buffer, damaged);
        EXPECT_FALSE(md5.Verify(buffer)) << "bit " << bit;
      }
    }
  });
}

TEST(KitPlugins, KeysAreRepeatedDigests) {
  RunOnEe([] {
    Kit::MD5Checksum md5;
    const uint8_t abc[] = {'a', 'b', 'c'};
    struct Case {
      uint32_t rounds;
      const char* key;
    };
    const Case cases[] = {
        {1, "900150983cd24fb0d6963f7d28e17f72"},
        {2, "af5da9f45af7a300e3aded972f8ff687"},
        {3, "8f354f270114bc87029306db6b405e63"},
    };
    for (const Case& c : cases) {
      Kit::Key key;
      ASSERT_TRUE(md5.DeriveKey(abc, 3, c.rounds, key)) << c.rounds;
      EXPECT_STREQ(key.ToString().CStr(), c.key);
      Kit::Key byName;
      ASSERT_TRUE(md5.DeriveKey("abc", c.rounds, byName));
      EXPECT_TRUE(byName == key);
    }
    Kit::Key kept(abc, 3);
    EXPECT_FALSE(md5.DeriveKey(abc, 3, 0, kept));  // no digest to make a key from
    EXPECT_EQ(BytesOf(kept), Bytes(abc, abc + 3));
    EXPECT_FALSE(md5.DeriveKey(nullptr, 1, kept));

    // The same derivation a few rounds at a time, as a job runs it.
    Kit::KeyDerivation steps(md5, abc, 3, 3);
    ASSERT_TRUE(steps.IsValid());
    Kit::Key key;
    for (uint32_t left = 3; left > 0; --left) {
      EXPECT_EQ(steps.GetRoundsLeft(), left);
      EXPECT_FALSE(steps.StoreKey(key));  // not yet
      ASSERT_TRUE(steps.Run(1));
    }
    ASSERT_TRUE(steps.StoreKey(key));
    EXPECT_STREQ(key.ToString().CStr(), "8f354f270114bc87029306db6b405e63");
    EXPECT_FALSE(Kit::KeyDerivation(md5, abc, 3, 0).IsValid());
  });
}

// Notes each of its runs in a log shared with the test.
class NoteJob : public Kit::Job {
 public:
  explicit NoteJob(std::vector<std::string>* log) : Job("Note"), log_(log) {}
  void Execute() override { log_->push_back("note"); }

 private:
  std::vector<std::string>* log_;
};

TEST(KitPlugins, TheDeriveKeyJobRunsInSlicesAndEndsItsCall) {
  RunOnEe([] {
    Kit::Scheduler* scheduler = Kit::Core::Acquire()->GetScheduler();
    Kit::MD5Checksum md5;
    const uint8_t abc[] = {'a', 'b', 'c'};
    const uint32_t rounds = 2 * Kit::ChecksumAlgorithm::kRoundsPerSlice + 1;  // three slices
    Kit::Key expected;
    ASSERT_TRUE(md5.DeriveKey(abc, 3, rounds, expected));

    auto* context = new Kit::CallContext;
    auto* key = new Kit::Key;
    ASSERT_TRUE(md5.DeriveKey(context, abc, 3, rounds, key));
    EXPECT_EQ(context->GetState(), Kit::CallContext::kCallInProgress);
    std::vector<std::string> log;
    auto* note = new NoteJob(&log);
    scheduler->Queue(note);  // behind the derivation
    note->ReleaseRef();
    // One job per dispatch: each slice leaves the job Ready at the back of
    // the queue, so the other job runs between the first two slices.
    for (int run = 0; run < 4; ++run) {
      EXPECT_EQ(context->GetState(), Kit::CallContext::kCallInProgress) << run;
      EXPECT_EQ(key->GetSize(), 0u) << run;
      ASSERT_EQ(Kit::Scheduler::Dispatch(scheduler, Kit::Scheduler::kNoTimeout, 1), 1u) << run;
      log.push_back("after run " + std::to_string(run));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"after run 0", "note", "after run 1", "after run 2", "after run 3"}));
    EXPECT_EQ(context->GetState(), Kit::CallContext::kCallSuccess);
    EXPECT_EQ(context->GetOutcome().GetCode(), Kit::Result::kSuccess);
    EXPECT_EQ(key->GetSize(), 16u);
    EXPECT_TRUE(*key == expected);
    EXPECT_EQ(scheduler->GetQueuedCount(), 0u);

    // A context that cannot start (its call is in progress), or a round
    // count of 0: false, nothing queued, the context and the key as they were.
    auto* busy = new Kit::CallContext;
    ASSERT_TRUE(busy->Start());
    EXPECT_FALSE(md5.DeriveKey(busy, abc, 3, 1, key));
    EXPECT_EQ(busy->GetState(), Kit::CallContext::kCallInProgress);
    EXPECT_FALSE(md5.DeriveKey(context, abc, 3, 0, key));
    EXPECT_EQ(context->GetState(), Kit::CallContext::kCallSuccess);
    EXPECT_EQ(scheduler->GetQueuedCount(), 0u);
    EXPECT_TRUE(*key == expected);

    // A finished context starts again; ended elsewhere mid-way, the job stops
    // at its next run and leaves the key alone.
    auto* untouched = new Kit::Key;
    ASSERT_TRUE(md5.DeriveKey(context, abc, 3, rounds, untouched));
    ASSERT_EQ(Kit::Scheduler::Dispatch(scheduler, Kit::Scheduler::kNoTimeout, 1), 1u);
    ASSERT_TRUE(context->SetState(Kit::CallContext::kCallCancelled));
    Kit::Scheduler::Dispatch(scheduler, Kit::Scheduler::kNoTimeout, 0);
    EXPECT_EQ(scheduler->GetQueuedCount(), 0u);
    EXPECT_EQ(context->GetState(), Kit::CallContext::kCallCancelled);
    EXPECT_EQ(untouched->GetSize(), 0u);
    untouched->ReleaseRef();

    busy->SetState(Kit::CallContext::kCallCancelled);
    busy->ReleaseRef();
    key->ReleaseRef();
    context->ReleaseRef();
    Kit::Core::Release();
    // Without a kit core there is no scheduler to run the job.
    Kit::CallContext orphan;
    Kit::Key orphanKey;
    EXPECT_FALSE(md5.DeriveKey(&orphan, abc, 3, 1, &orphanKey));
    EXPECT_EQ(orphan.GetState(), Kit::CallContext::kAvailable);
  });
}

TEST(KitPlugins, KeysPrintAsLowerCaseHex) {
  RunOnEe([] {
    const uint8_t bytes[] = {0x0A, 0xFF};
    Kit::Key key(bytes, 2);
    EXPECT_STREQ(key.ToString().CStr(), "0aff");
    EXPECT_STREQ(Kit::Key().ToString().CStr(), "");
    Kit::Key other;
    other = key;
    EXPECT_TRUE(other == key);
    EXPECT_EQ(other.GetRefCount(), 1);
    ASSERT_TRUE(other.Resize(3));
    EXPECT_STREQ(other.ToString().CStr(), "0aff00");
    EXPECT_FALSE(other == key);
  });
}

TEST(KitPlugins, RC4StartsItsKeyStreamAfreshOnEveryCall) {
  RunOnEe([] {
    Kit::RC4Encryption rc4;
    Kit::Buffer buffer;
    Fill(buffer, Bytes(16, 0));
    EXPECT_FALSE(rc4.Encrypt(buffer));  // no key yet
    EXPECT_EQ(BytesOf(buffer), Bytes(16, 0));

    const uint8_t key[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(rc4.SetKey(key, 5));
    const Bytes stream = Hex("b2396305f03dc027ccc3524a0a1118a8");
    for (int call = 0; call < 2; ++call) {
      Fill(buffer, Bytes(16, 0));
      ASSERT_TRUE(rc4.Encrypt(buffer));
      EXPECT_EQ(BytesOf(buffer), stream) << "call " << call;
    }
    ASSERT_TRUE(rc4.Decrypt(buffer));
    EXPECT_EQ(BytesOf(buffer), Bytes(16, 0));

    // Keys RC4 cannot take are refused and the old key stays.
    const Bytes tooLong(257, 1);
    EXPECT_FALSE(rc4.SetKey(key, 0));
    EXPECT_FALSE(rc4.SetKey(tooLong.data(), 257));
    EXPECT_FALSE(rc4.SetKey(Kit::Key()));
    Fill(buffer, Bytes(16, 0));
    ASSERT_TRUE(rc4.Encrypt(buffer));
    EXPECT_EQ(BytesOf(buffer), stream);
  });
}

TEST(KitPlugins, LZORoundTripsAndStoresWhatItCannotShorten) {
  RunOnEe([] {
    struct Case {
      const char* what;
      Bytes input;
      uint8_t form;
    };
    const Case cases[] = {
        {"empty", {}, Kit::LZoCompression::kStored},
        {"one byte", {7}, Kit::LZoCompression::kStored},
        {"noise", Noise(1024), Kit::LZoCompression::kStored},
        {"records", Compressible(1024), Kit::LZoCompression::kLZO1X},
        {"64 KB", Compressible(65536), Kit::LZoCompression::kLZO1X},
        {"the cap", Compressible(Kit::LZoCompression::kMaxOriginalSize), Kit::LZoCompression::kLZO1X},
    };
    Kit::LZoCompression lzo;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Kit::Buffer in, packed, back;
      Fill(in, c.input);
      ASSERT_TRUE(lzo.Compress(in, packed));
      ASSERT_GE(packed.GetSize(), Kit::LZoCompression::kHeaderSize);
      EXPECT_EQ(packed.GetData()[0], c.form);
      uint32_t original;
      std::memcpy(&original, packed.GetData() + 1, 4);
      EXPECT_EQ(original, c.input.size());
      if (c.form == Kit::LZoCompression::kLZO1X) { EXPECT_LT(packed.GetSize(), c.input.size()); }
      ASSERT_TRUE(lzo.Decompress(packed, back));
      EXPECT_TRUE(BytesOf(back) == c.input);
    }
    Kit::Buffer big, out;
    Fill(big, Bytes(Kit::LZoCompression::kMaxOriginalSize + 1, 0));
    EXPECT_FALSE(lzo.Compress(big, out));
  });
}

TEST(KitPlugins, LZORefusesDamagedForms) {
  RunOnEe([] {
    Kit::LZoCompression lzo;
    Kit::Buffer in, packed;
    Fill(in, Compressible(4096));
    ASSERT_TRUE(lzo.Compress(in, packed));
    const Bytes good = BytesOf(packed);
    auto withOriginal = [&](uint32_t original) {
      Bytes b = good;
      for (int i = 0; i < 4; ++i) b[1 + i] = static_cast<uint8_t>(original >> (8 * i));
      return b;
    };
    struct Case {
      const char* what;
      Bytes bytes;
    };
    const Case cases[] = {
        {"no header", {1, 0, 0, 0}},
        {"unknown form", [&] { Bytes b = good; b[0] = 2; return b; }()},
        {"data cut short", Bytes(good.begin(), good.end() - 10)},
        {"original larger than the data makes", withOriginal(4097)},
        {"original smaller than the data makes", withOriginal(4095)},
        {"original beyond the cap", withOriginal(Kit::LZoCompression::kMaxOriginalSize + 1)},
        {"original of 4 GB", withOriginal(0xFFFFFFFFu)},
        {"stored, fewer bytes than said", {0, 3, 0, 0, 0, 'a', 'b'}},
        {"stored, more bytes than said", {0, 1, 0, 0, 0, 'a', 'b'}},
        {"LZO data that is not LZO", {1, 16, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Kit::Buffer damaged, out;
      Fill(damaged, c.bytes);
      Fill(out, {1, 2, 3});
      EXPECT_FALSE(lzo.Decompress(damaged, out));
      EXPECT_EQ(out.GetSize(), 0u);
    }
  });
}

// A message with a bit of everything, of about size bytes of payload.
std::unique_ptr<Kit::Message> SampleMessage(Kit::DOTransportProtocol& protocol, uint32_t size) {
  std::unique_ptr<Kit::Message> m(protocol.MakeMessage());
  m->AddUInt32(0x00400001u);
  m->AddString("dataset");
  const Bytes body = Compressible(size);
  m->AddUInt8Array(body.data(), static_cast<uint32_t>(body.size()));
  return m;
}

std::unique_ptr<Kit::DOTransportProtocol> Protocol(bool encrypted) {
  auto protocol = std::make_unique<Kit::DOTransportProtocol>();
  if (encrypted) {
    auto* rc4 = new Kit::RC4Encryption;
    const uint8_t key[] = {9, 8, 7, 6, 5, 4, 3, 2};
    rc4->SetKey(key, sizeof key);
    protocol->SetEncryption(rc4);
  }
  return protocol;
}

TEST(KitPlugins, ThePipelineGivesBackTheSameMessage) {
  RunOnEe([] {
    for (bool encrypted : {false, true}) {
      for (uint32_t size : {0u, 10u, 1024u, 65536u}) {
        SCOPED_TRACE(std::to_string(size) + (encrypted ? " encrypted" : ""));
        auto protocol = Protocol(encrypted);
        auto m = SampleMessage(*protocol, size);
        const Bytes sent = BytesOf(*m->GetBuffer());
        std::unique_ptr<Kit::Buffer> packet(protocol->MessageToBuffer(*m));
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(BytesOf(*m->GetBuffer()), sent);  // the message is not changed
        if (size == 65536) { EXPECT_LT(packet->GetSize(), sent.size()); }  // compressed
        const Bytes wire = BytesOf(*packet);
        std::unique_ptr<Kit::Message> back(protocol->BufferToMessage(*packet));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(BytesOf(*packet), wire);  // the packet is not changed
        EXPECT_EQ(BytesOf(*back->GetBuffer()), sent);
        uint32_t handle = 0;
        Kit::String name;
        EXPECT_TRUE(back->ExtractUInt32(handle));
        EXPECT_TRUE(back->ExtractString(name));
        EXPECT_EQ(handle, 0x00400001u);
        EXPECT_EQ(name, "dataset");
        protocol->DeleteMessage(back.release());
      }
    }
    // Each plug-in may be left out.
    auto bare = Protocol(false);
    bare->SetChecksum(nullptr);
    bare->SetCompression(nullptr);
    auto m = SampleMessage(*bare, 20);
    std::unique_ptr<Kit::Buffer> packet(bare->MessageToBuffer(*m));
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(BytesOf(*packet), BytesOf(*m->GetBuffer()));
    std::unique_ptr<Kit::Message> back(bare->BufferToMessage(*packet));
    ASSERT_NE(back, nullptr);
  });
}

TEST(KitPlugins, DamagedPacketsGiveNoMessageAndLeakNothing) {
  RunOnEe([] {
    for (bool encrypted : {false, true}) {
      SCOPED_TRACE(encrypted ? "encrypted" : "plain");
      auto protocol = Protocol(encrypted);
      auto m = SampleMessage(*protocol, 40);
      std::unique_ptr<Kit::Buffer> packet(protocol->MessageToBuffer(*m));
      ASSERT_NE(packet, nullptr);
      const Bytes good = BytesOf(*packet);
      Kit::Buffer damaged;
      const uint32_t blocks = Blocks();
      for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        Bytes b = good;
        b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        Fill(damaged, b);
        EXPECT_EQ(protocol->BufferToMessage(damaged), nullptr) << "bit " << bit;
      }
      for (size_t size = 0; size < good.size(); ++size) {
        Fill(damaged, Bytes(good.begin(), good.begin() + size));
        EXPECT_EQ(protocol->BufferToMessage(damaged), nullptr) << "cut to " << size;
      }
      EXPECT_EQ(Blocks(), blocks);
    }

    // Under another key the checksum fails.
    auto sender = Protocol(true);
    auto receiver = Protocol(false);
    auto* other = new Kit::RC4Encryption;
    const uint8_t otherKey[] = {1, 1, 1, 1, 1};
    other->SetKey(otherKey, 5);
    receiver->SetEncryption(other);
    auto m = SampleMessage(*sender, 40);
    std::unique_ptr<Kit::Buffer> packet(sender->MessageToBuffer(*m));
    EXPECT_EQ(receiver->BufferToMessage(*packet), nullptr);
  });
}

TEST(KitPlugins, AHeaderThatDisagreesWithThePayloadGivesNoMessage) {
  RunOnEe([] {
    auto protocol = Protocol(false);
    Kit::MD5Checksum md5;
    Kit::LZoCompression lzo;
    for (const Bytes& bytes : {Bytes{5, 0, 0, 0, 1, 2, 3}, Bytes{1, 0, 0, 0, 1, 2, 3}, Bytes{0, 0, 0}, Bytes{}}) {
      SCOPED_TRACE(::testing::PrintToString(bytes));
      // Sealed as the sender would, around a bad header.
      Kit::Buffer plain, packet;
      Fill(plain, bytes);
      ASSERT_TRUE(md5.Append(plain));
      ASSERT_TRUE(lzo.Compress(plain, packet));
      const uint32_t blocks = Blocks();
      EXPECT_EQ(protocol->BufferToMessage(packet), nullptr);
      EXPECT_EQ(Blocks(), blocks);
      // And the sender refuses to seal such a message.
      auto* wrapped = new Kit::Buffer;
      Fill(*wrapped, bytes);
      Kit::Message m(wrapped);
      EXPECT_EQ(protocol->MessageToBuffer(m), nullptr);
    }
  });
}

}  // namespace
