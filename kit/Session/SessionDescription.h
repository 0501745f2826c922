// What a session is, as other stations learn it: its name and ID, the
// host's station URL, the kit version and build, the access key, the
// discovery protocol that advertises it, and the game's free key/value
// attributes (game type, map, player counts and the like).
//
// Each kit instance has one local description, held by its discovery table:
// the host fills it and answers LAN queries with it; a searcher receives
// copies of the hosts' descriptions. Everything a description reads from a
// message is checked: a field cut short fails the read, and attributes over
// the limits are dropped.
#pragma once
#include <cstdint>
#include <map>

#include "kit/Core/ContainerAllocator.h"
#include "kit/Core/String.h"

namespace Kit {

class Message;
class SessionDiscoveryTable;

class SessionDescription {
 public:
  static constexpr uint8_t kFormatVersion = 1;
  // The longest attribute key or value.
  static constexpr uint32_t kMaxAttributeText = 127;
  // The attribute block of messages and of the session's dataset, its NUL
  // included.
  static constexpr uint32_t kAttributeBlockSize = 1024;
  // What the parse of a block looks at, per key or value.
  static constexpr uint32_t kMaxParsedText = 255;

  using ChangeCallback = void (*)();
  using Attributes =
      std::map<String, String, std::less<String>, ContainerAllocator<std::pair<const String, String>>>;

  SessionDescription() = default;
  SessionDescription(const SessionDescription&) = default;
  SessionDescription& operator=(const SessionDescription&) = default;

  // A null text sets the field empty.
  void SetDiscoveryProtocol(const char* text) { discoveryProtocol_ = Text(text); }
  void SetReservedText(const char* text) { reservedText_ = Text(text); }
  void SetAccessKey(const char* text) { accessKey_ = Text(text); }
  void SetHostStationURL(const char* text) { hostStationURL_ = Text(text); }
  void SetSessionName(const char* text) { sessionName_ = Text(text); }
  void SetVersion(uint32_t version, uint32_t build) {
    version_ = version;
    build_ = build;
  }
  void SetSessionID(uint32_t id) { sessionID_ = id; }

  const char* GetDiscoveryProtocol() const { return discoveryProtocol_.CStr(); }
  const char* GetReservedText() const { return reservedText_.CStr(); }
  const char* GetAccessKey() const { return accessKey_.CStr(); }
  const char* GetSessionName() const { return sessionName_.CStr(); }
  const char* GetHostStationURL() const { return hostStationURL_.CStr(); }
  uint32_t GetVersion() const { return version_; }
  uint32_t GetBuild() const { return build_; }
  uint32_t GetReservedWord() const { return reservedWord_; }
  uint32_t GetSessionID() const { return sessionID_; }

  // False, changing nothing, for a null key or value, a key holding "=", a
  // value holding "|", or a key or value of 128 characters or more;
  // otherwise stores the pair (replacing the key's value).
  bool SetAttribute(const char* key, const char* value);
  // False when the key or buffer is null, the key is absent or length is
  // 0; otherwise the value, cut to length - 1 characters, NUL-terminated.
  bool GetAttribute(const char* key, char* buffer, uint32_t length) const;
  const Attributes& GetAttributes() const { return attributes_; }
  // "key=value|" for each pair in key order, cut to length - 1 characters
  // and NUL-terminated (nothing written for a length of 0).
  bool FormatAttributes(char* buffer, uint32_t length) const;
  // Replaces the attributes by the complete pairs of text; a pair cut short
  // ends the parse, a pair over the limits is skipped.
  bool ParseAttributes(const char* text);
  // Walks the attributes; it writes nothing.
  void TraceAttributes() const;

  bool AddToMessage(Message& message) const;
  // False, reading nothing more, for a format version other than 1, and
  // for a field cut short. An empty text, in either of its forms, empties
  // its field (a text without storage, the lone length 0, is how this side
  // writes one).
  bool ExtractFromMessage(Message& message);

  // While the owner table hosts: re-announces the session, runs the change
  // callback and answers true; false otherwise.
  bool NotifyChange();
  void SetChangeCallback(ChangeCallback callback) { changeCallback_ = callback; }
  ChangeCallback GetChangeCallback() const { return changeCallback_; }
  void SetOwner(SessionDiscoveryTable* owner) { owner_ = owner; }
  SessionDiscoveryTable* GetOwner() const { return owner_; }

 private:
  static String Text(const char* text) { return String(text != nullptr ? text : ""); }

  String discoveryProtocol_{""};
  String reservedText_{""};
  String accessKey_{""};
  uint32_t reservedWord_ = 0;
  String hostStationURL_{""};
  uint32_t version_ = 0;
  uint32_t build_ = 0;
  String sessionName_{""};
  uint32_t sessionID_ = 0;
  Attributes attributes_;
  ChangeCallback changeCallback_ = nullptr;
  SessionDiscoveryTable* owner_ = nullptr;
};

}  // namespace Kit
