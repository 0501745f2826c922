// The DO transport's message operations: messages are made and deleted
// here, and turned into packet buffers and back through the transport's
// plug-ins. Out: a copy of the message's buffer, its checksum appended,
// compressed, encrypted. In: the reverse, and the message is only made
// when every step passes and its length header matches its payload.
//
// By default the checksum is MD5 (the whole 16-byte digest), compression is
// LZO and there is no encryption: the stations of a session share no key
// here, and a key built into every copy of the program would protect
// nothing. A caller with a key installs a cipher.
#pragma once

#include "kit/Core/Buffer.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Plugins/ChecksumAlgorithm.h"
#include "kit/Plugins/CompressionAlgorithm.h"
#include "kit/Plugins/EncryptionAlgorithm.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/RUDPTransport.h"

namespace Kit {

class DOTransportProtocol : public RootObject {
 public:
  DOTransportProtocol();
  DOTransportProtocol(const DOTransportProtocol&) = delete;
  DOTransportProtocol& operator=(const DOTransportProtocol&) = delete;
  ~DOTransportProtocol();

  // An empty outgoing message.
  Message* MakeMessage();
  void DeleteMessage(Message* message);
  // The message a received buffer holds, or null when decryption,
  // decompression or the checksum fails or the length header disagrees
  // with the payload. The buffer itself is not changed.
  Message* BufferToMessage(const Buffer& packet);
  // A new buffer (the caller deletes it) ready to send, or null when a step
  // fails or the message's header does not match its payload.
  Buffer* MessageToBuffer(const Message& message);
  // The most MessageToBuffer adds to a message (checksum and compression).
  uint32_t GetOverhead() const;

  // The plug-ins: the protocol takes each over and deletes the one it
  // replaces; null leaves that step out.
  void SetChecksum(ChecksumAlgorithm* checksum);
  void SetCompression(CompressionAlgorithm* compression);
  void SetEncryption(EncryptionAlgorithm* encryption);
  // The protocol's stream: an RUDP transport on stream type kStreamType,
  // port 1, of the root transport, sending from UDP port udpPort. Starting
  // a started stream answers true and changes nothing; false when the
  // root transport refuses the stream.
  static constexpr uint8_t kStreamType = 2;
  bool StartStream(RootTransport& root, uint16_t udpPort);
  void StopStream();
  bool IsStreamStarted() const { return stream_ != nullptr; }
  RUDPTransport* GetStream() const { return stream_; }

  ChecksumAlgorithm* GetChecksum() const { return checksum_; }
  CompressionAlgorithm* GetCompression() const { return compression_; }
  EncryptionAlgorithm* GetEncryption() const { return encryption_; }

 private:
  ChecksumAlgorithm* checksum_ = nullptr;
  CompressionAlgorithm* compression_ = nullptr;
  EncryptionAlgorithm* encryption_ = nullptr;
  RUDPTransport* stream_ = nullptr;
};

}  // namespace Kit
