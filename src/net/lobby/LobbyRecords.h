// The lobby's records on the back end: VX2Match, the game's kind of
// matchmaking gathering (registered for a hosted match, returned by the
// match search), and the two account records stored as a new account's
// private and public data. Each is a generated part (_DDL_...) that holds
// the fields and the operations, and the class proper, which adds nothing.
//
// Wire forms, after the base's fields (little-endian):
//   VX2Match           u8 m_fixedA, u8 m_gameType, u8 m_gameModFlags,
//                      u8 m_loadouts, u8 m_fixedB, i32 m_mapID
//   SvcAccountPrivate  u8 m_options, String m_postalCode, u64 m_birthDate
//   SvcAccountPublic   i32 m_publicValue
#pragma once
#include <cstdint>

#include "kit/Core/String.h"
#include "kit/Core/Time.h"
#include "kit/Plugins/Message.h"
#include "kit/Services/Data.h"
#include "kit/Services/Gathering.h"

class _DDL_VX2Match : public Kit::Gathering {
 public:
  static constexpr const char* kTypeName = "VX2Match";
  Kit::Gathering* Clone() const override;
  Kit::String GetTypeName() const override { return Kit::String(kTypeName); }
  bool IsA(const Kit::String& name) const override { return name == kTypeName; }
  bool IsAKindOf(const Kit::String& name) const override { return name == kTypeName || Gathering::IsAKindOf(name); }
  bool AddToMessage(Kit::Message& message) const override;
  bool ExtractFromMessage(Kit::Message& message) override;

  // The back end keeps these in its match table and filters on them;
  // nothing here reads them after a record is received.
  uint8_t m_fixedA = 0;
  uint8_t m_gameType = 0;
  uint8_t m_gameModFlags = 0;
  uint8_t m_loadouts = 0;
  uint8_t m_fixedB = 0;
  int32_t m_mapID = 0;
};

class VX2Match : public _DDL_VX2Match {};

class _DDL_SvcAccountPrivate : public Kit::Data {
 public:
  static constexpr const char* kTypeName = "SvcAccountPrivate";
  Kit::Data* Clone() const override;
  Kit::String GetTypeName() const override { return Kit::String(kTypeName); }
  bool IsA(const Kit::String& name) const override { return name == kTypeName; }
  bool IsAKindOf(const Kit::String& name) const override { return name == kTypeName || Data::IsAKindOf(name); }
  bool AddToMessage(Kit::Message& message) const override;
  bool ExtractFromMessage(Kit::Message& message) override;

  uint8_t m_options = 0;  // the account form's three yes/no answers, bits 0 to 2
  Kit::String m_postalCode{""};
  Kit::DateTime m_birthDate;
};

class SvcAccountPrivate : public _DDL_SvcAccountPrivate {};

class _DDL_SvcAccountPublic : public Kit::Data {
 public:
  static constexpr const char* kTypeName = "SvcAccountPublic";
  Kit::Data* Clone() const override;
  Kit::String GetTypeName() const override { return Kit::String(kTypeName); }
  bool IsA(const Kit::String& name) const override { return name == kTypeName; }
  bool IsAKindOf(const Kit::String& name) const override { return name == kTypeName || Data::IsAKindOf(name); }
  bool AddToMessage(Kit::Message& message) const override;
  bool ExtractFromMessage(Kit::Message& message) override;

  int32_t m_publicValue = 0;
};

class SvcAccountPublic : public _DDL_SvcAccountPublic {};

namespace LobbyRecords {

// A new record of each class, allocated under its record file's tag.
VX2Match* NewVX2Match();
SvcAccountPrivate* NewSvcAccountPrivate();
SvcAccountPublic* NewSvcAccountPublic();

// The lobby's account prototypes: registered with the data adapter when
// the lobby is made, unregistered (public, then private) when it goes.
void RegisterAccountPrototypes();
void UnregisterAccountPrototypes();
// The match prototype, registered with the gathering adapter at login;
// false when one is registered already.
bool RegisterMatchPrototype();

}  // namespace LobbyRecords
