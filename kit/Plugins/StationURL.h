// The text address of a station or service: a scheme ("rudp", "rudps"),
// ":/", then key=value pairs separated by ";", for example
// "rudp:/address=10.0.0.2;port=9103;sid=1".
//
// The text is kept in normal form: the scheme in lower case, empty and
// malformed pairs (no "=", no key) dropped, a key given twice keeping its
// last value at its first place, and the numeric keys written in plain
// decimal. A text without ":/" (an empty text among them) is kept as it
// stands and has no keys; a setter on it starts from "rudp:/".
#pragma once
#include <cstdint>

#include "kit/Core/MemoryManager.h"
#include "kit/Core/String.h"

namespace Kit {

class Message;

class StationURL : public RootObject {
 public:
  StationURL();  // "rudp:/"
  explicit StationURL(const char* text);
  StationURL(const StationURL& other) = default;
  StationURL& operator=(const StationURL& other) = default;

  void SetURL(const char* text);
  // The text in normal form.
  const char* GetURL() const { return text_.CStr(); }
  bool operator==(const StationURL& other) const { return text_ == other.text_; }
  bool operator!=(const StationURL& other) const { return !(*this == other); }

  // "address": the host as written (empty when absent). An address holding
  // ";" would split the text and is refused.
  String GetAddress() const;
  bool SetAddress(const char* address);
  // The numeric keys, in decimal; 0 when absent or not a number that fits.
  uint16_t GetPort() const;
  void SetPort(uint16_t port);
  uint32_t GetStreamType() const;  // "stream"
  void SetStreamType(uint32_t type);
  uint32_t GetStreamID() const;  // "sid"
  void SetStreamID(uint32_t id);
  uint32_t GetType() const;  // "type"
  void SetType(uint32_t type);
  uint32_t GetPrincipalID() const;  // "PID"
  void SetPrincipalID(uint32_t id);
  uint32_t GetConnectionID() const;  // "CID"
  void SetConnectionID(uint32_t id);
  uint32_t GetServiceID() const;  // "SVCID"
  void SetServiceID(uint32_t id);

  // The IPv4 address (host byte order, 127.0.0.1 is 0x7F000001) and UDP
  // port of "address" and "port"; false when the address is not a dotted
  // IPv4 address or a "port" is given that is no 16-bit number (no port: 0).
  bool GetInetAddress(uint32_t& address, uint16_t& port) const;
  void SetInetAddress(uint32_t address, uint16_t port);

  // Flag bits that travel with a copy but not in the text.
  bool GetFlag(uint32_t flag) const { return (flags_ & flag) == flag; }
  void SetFlag(uint32_t flag) { flags_ |= flag; }
  void ClearFlag(uint32_t flag) { flags_ &= ~flag; }
  // Whether the text holds key.
  bool HasKey(const char* key) const {
    String value;
    return FindKey(key, value);
  }

  // As a kit string of the text; a read replaces the text, except that a
  // null text (length 0) leaves it as it was.
  bool AddToMessage(Message& message) const;
  bool ExtractFromMessage(Message& message);

 private:
  // The value of key, or false when absent.
  bool FindKey(const char* key, String& value) const;
  uint32_t GetNumber(const char* key, uint32_t max) const;
  void SetKey(const char* key, const char* value);
  void SetNumber(const char* key, uint32_t value);

  String text_;
  uint32_t flags_ = 0;
};

}  // namespace Kit
