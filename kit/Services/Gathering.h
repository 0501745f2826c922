// Gatherings: the matchmaking records that group players on the back end.
// Gathering is the base every gathering class derives from (the game's
// match record among them); DynamicGathering stands in for a received
// class that has no prototype here, keeping that class's own fields raw.
// AnyGatheringAdapter is the program's one registry of gathering
// prototypes and the streaming of gathering holders (AnyObjectAdapter.h).
//
// Gathering wire form: u32 ID, u32 owner, u32 host, u16 minimum and u16
// maximum participants, u32 policy, u32 policy argument, u32 flags, u32
// state, description (kit string); little-endian.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/String.h"
#include "kit/Plugins/Message.h"
#include "kit/Services/AnyObjectAdapter.h"

namespace Kit {

class Gathering : public RootObject {
 public:
  Gathering() = default;
  virtual ~Gathering() = default;
  // A new, default-constructed gathering of the same class.
  virtual Gathering* Clone() const;
  virtual String GetTypeName() const { return String("Gathering"); }
  // True for the own type name only.
  virtual bool IsA(const String& name) const { return name == "Gathering"; }
  // True for the own type name, else the base's answer: "Gathering" is a
  // kind of every gathering class.
  virtual bool IsAKindOf(const String& name) const { return name == "Gathering"; }
  // Writes (reads) the fields, the base's first.
  virtual bool AddToMessage(Message& message) const;
  virtual bool ExtractFromMessage(Message& message);

  void SetPolicy(uint32_t policy, uint32_t argument) {
    m_policy = policy;
    m_policyArgument = argument;
  }
  void SetDescription(const String& description) { m_description = description; }

  uint32_t m_id = 0;       // given by the service when registered
  uint32_t m_ownerPID = 0; // the service fills these two
  uint32_t m_hostPID = 0;
  uint16_t m_minParticipants = 0;
  uint16_t m_maxParticipants = 0;
  uint32_t m_policy = 1;
  uint32_t m_policyArgument = 0;
  uint32_t m_flags = 0;
  uint32_t m_state = 0;
  String m_description{""};
};

// A gathering of a class unknown here: the gathering's fields, then every
// byte of the sender's own fields, raw. It reads to the end of its message,
// so it is only ever read from a holder's block.
class DynamicGathering : public Gathering {
 public:
  static constexpr uint32_t kAttributeCapacity = 1024;
  DynamicGathering() = default;
  Gathering* Clone() const override;
  // The instance's name: the received type's, or "DynamicGathering".
  String GetTypeName() const override { return m_typeName; }
  bool IsA(const String& name) const override { return name == "DynamicGathering"; }
  bool IsAKindOf(const String& name) const override {
    return name == "DynamicGathering" || Gathering::IsAKindOf(name);
  }
  bool AddToMessage(Message& message) const override;
  bool ExtractFromMessage(Message& message) override;

  void SetTypeName(const String& name) { m_typeName = name; }
  const Buffer& GetAttributes() const { return m_attributes; }

 private:
  Buffer m_attributes{kAttributeCapacity};
  String m_typeName{"DynamicGathering"};
};

using GatheringHolder = AnyObjectHolder<Gathering, String>;

// The registry of gathering prototypes. Its users (the matchmaking side)
// acquire it while they live: the first acquire registers the kit's own
// "Gathering" and "DynamicGathering", the last release clears every
// prototype. While it has users it is s_current, through which every
// holder is streamed.
class AnyGatheringAdapter : public AnyObjectAdapter<Gathering, String> {
 public:
  static AnyGatheringAdapter* s_current;
  static AnyGatheringAdapter& GetInstance();

  // Count users; the new count.
  uint32_t Acquire();
  uint32_t Release();

 protected:
  void NameDynamic(Gathering* object, const String& name) override;

 private:
  AnyGatheringAdapter() : AnyObjectAdapter("gathering", "DynamicGathering") {}
  CriticalSection usersLock_;
  uint32_t users_ = 0;
};

}  // namespace Kit
