#include "net/lobby/LobbyRecords.h"

#include "kit/Services/AnyObjectAdapter.h"

namespace {

const char kMatchTag[] = "src/net/ddl/ps2/VX2MatchDDL";
const char kPrivateTag[] = "src/net/ddl/ps2/SvcAccountPrivateDDL";
const char kPublicTag[] = "src/net/ddl/ps2/SvcAccountPublicDDL";

// A prototype the adapter refused is the caller's to delete.
template <class Adapter, class T>
bool Register(Adapter& adapter, T* prototype) {
  if (adapter.RegisterPrototype(prototype)) return true;
  delete prototype;
  return false;
}

}  // namespace

namespace LobbyRecords {

VX2Match* NewVX2Match() { return new (kMatchTag, __LINE__) VX2Match; }
SvcAccountPrivate* NewSvcAccountPrivate() { return new (kPrivateTag, __LINE__) SvcAccountPrivate; }
SvcAccountPublic* NewSvcAccountPublic() { return new (kPublicTag, __LINE__) SvcAccountPublic; }

void RegisterAccountPrototypes() {
  Kit::AnyDataAdapter& adapter = Kit::AnyDataAdapter::GetInstance();
  Register(adapter, NewSvcAccountPrivate());
  Register(adapter, NewSvcAccountPublic());
}

void UnregisterAccountPrototypes() {
  Kit::AnyDataAdapter& adapter = Kit::AnyDataAdapter::GetInstance();
  adapter.UnregisterPrototype(Kit::String(SvcAccountPublic::kTypeName));
  adapter.UnregisterPrototype(Kit::String(SvcAccountPrivate::kTypeName));
}

bool RegisterMatchPrototype() { return Register(Kit::AnyGatheringAdapter::GetInstance(), NewVX2Match()); }

}  // namespace LobbyRecords

Kit::Gathering* _DDL_VX2Match::Clone() const { return LobbyRecords::NewVX2Match(); }

bool _DDL_VX2Match::AddToMessage(Kit::Message& m) const {
  return Gathering::AddToMessage(m) && m.AddUInt8(m_fixedA) && m.AddUInt8(m_gameType) && m.AddUInt8(m_gameModFlags) &&
         m.AddUInt8(m_loadouts) && m.AddUInt8(m_fixedB) && m.AddInt32(m_mapID);
}

bool _DDL_VX2Match::ExtractFromMessage(Kit::Message& m) {
  return Gathering::ExtractFromMessage(m) && m.ExtractUInt8(m_fixedA) && m.ExtractUInt8(m_gameType) &&
         m.ExtractUInt8(m_gameModFlags) && m.ExtractUInt8(m_loadouts) && m.ExtractUInt8(m_fixedB) &&
         m.ExtractInt32(m_mapID);
}

Kit::Data* _DDL_SvcAccountPrivate::Clone() const { return LobbyRecords::NewSvcAccountPrivate(); }

bool _DDL_SvcAccountPrivate::AddToMessage(Kit::Message& m) const {
  return Data::AddToMessage(m) && m.AddUInt8(m_options) && m.AddString(m_postalCode) && m.AddDateTime(m_birthDate);
}

bool _DDL_SvcAccountPrivate::ExtractFromMessage(Kit::Message& m) {
  return Data::ExtractFromMessage(m) && m.ExtractUInt8(m_options) && Kit::ServiceWire::ExtractText(m, m_postalCode) &&
         m.ExtractDateTime(m_birthDate);
}

Kit::Data* _DDL_SvcAccountPublic::Clone() const { return LobbyRecords::NewSvcAccountPublic(); }

bool _DDL_SvcAccountPublic::AddToMessage(Kit::Message& m) const {
  return Data::AddToMessage(m) && m.AddInt32(m_publicValue);
}

bool _DDL_SvcAccountPublic::ExtractFromMessage(Kit::Message& m) {
  return Data::ExtractFromMessage(m) && m.ExtractInt32(m_publicValue);
}
