#include "kit/Plugins/DOTransportProtocol.h"

#include <memory>

#include "kit/Plugins/LZoCompression.h"
#include "kit/Plugins/MD5Checksum.h"

namespace Kit {
namespace {

// A copy of bytes, or null when memory runs out.
std::unique_ptr<Buffer> CopyOf(const Buffer& bytes) {
  auto copy = std::make_unique<Buffer>(bytes.GetSize() ? bytes.GetSize() : 1);
  if (bytes.GetSize() && !copy->Write(bytes.GetData(), bytes.GetSize(), 0)) return nullptr;
  return copy;
}

}  // namespace

DOTransportProtocol::DOTransportProtocol() : checksum_(new MD5Checksum), compression_(new LZoCompression) {}

DOTransportProtocol::~DOTransportProtocol() {
  StopStream();
  delete checksum_;
  delete compression_;
  delete encryption_;
}

bool DOTransportProtocol::StartStream(RootTransport& root, uint16_t udpPort) {
  if (stream_ != nullptr) return true;
  auto* stream = new RUDPTransport(kStreamType);
  if (!stream->Open(root, udpPort, 1)) {
    delete stream;
    return false;
  }
  stream_ = stream;
  return true;
}

void DOTransportProtocol::StopStream() {
  if (stream_ == nullptr) return;
  stream_->Terminate();
  delete stream_;
  stream_ = nullptr;
}

void DOTransportProtocol::SetChecksum(ChecksumAlgorithm* checksum) {
  if (checksum == checksum_) return;
  delete checksum_;
  checksum_ = checksum;
}

void DOTransportProtocol::SetCompression(CompressionAlgorithm* compression) {
  if (compression == compression_) return;
  delete compression_;
  compression_ = compression;
}

void DOTransportProtocol::SetEncryption(EncryptionAlgorithm* encryption) {
  if (encryption == encryption_) return;
  delete encryption_;
  encryption_ = encryption;
}

Message* DOTransportProtocol::MakeMessage() { return new Message; }

void DOTransportProtocol::DeleteMessage(Message* message) { delete message; }

Buffer* DOTransportProtocol::MessageToBuffer(const Message& message) {
  if (!message.IsComplete()) return nullptr;
  std::unique_ptr<Buffer> bytes = CopyOf(*message.GetBuffer());
  if (!bytes) return nullptr;
  if (checksum_ && !checksum_->Append(*bytes)) return nullptr;
  if (compression_) {
    auto packed = std::make_unique<Buffer>(bytes->GetSize());
    if (!compression_->Compress(*bytes, *packed)) return nullptr;
    bytes = std::move(packed);
  }
  if (encryption_ && !encryption_->Encrypt(*bytes)) return nullptr;
  return bytes.release();
}

uint32_t DOTransportProtocol::GetOverhead() const {
  uint32_t n = 0;
  if (checksum_ != nullptr) n += checksum_->GetDigestSize();
  if (compression_ != nullptr) n += compression_->GetMaxGrowth();
  return n;
}

Message* DOTransportProtocol::BufferToMessage(const Buffer& packet) {
  std::unique_ptr<Buffer> bytes = CopyOf(packet);
  if (!bytes) return nullptr;
  if (encryption_ && !encryption_->Decrypt(*bytes)) return nullptr;
  if (compression_) {
    auto unpacked = std::make_unique<Buffer>(bytes->GetSize());
    if (!compression_->Decompress(*bytes, *unpacked)) return nullptr;
    bytes = std::move(unpacked);
  }
  if (checksum_ && !checksum_->Verify(*bytes)) return nullptr;
  auto message = std::make_unique<Message>(bytes.release());
  if (!message->IsComplete()) return nullptr;
  return message.release();
}

}  // namespace Kit
