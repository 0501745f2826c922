// The game's dataset types read from outside: the input is one message
// payload that every dataset type decodes in turn. A type that reads it
// whole must write it back to the same bytes' meaning: decoding what it
// wrote gives an equal value. The four extrapolated types read it as a
// received sample (time, mode, components) into a fresh dataset, which is
// then brought to a few times: a reset sample is shown as it came. The map
// cycle's container also reads it in its delta-or-full form.
#include <cstring>
#include <memory>
#include <limits>

#include "fuzz/FuzzTarget.h"
#include "kit/Plugins/Message.h"
#include "net/ddl/GameDDL.h"

namespace {

template <class T>
void Decode(const uint8_t* data, size_t size) {
  Kit::Message out;
  if (!out.AddUInt8Array(data, static_cast<uint32_t>(size))) return;
  Kit::Message in(new Kit::Buffer(*out.GetBuffer()));
  T value;
  if (!value.Read(in)) return;
  Kit::Message again;
  if (!value.Write(again)) return;  // a string of more than 65,534 characters cannot come back
  Kit::Message back(new Kit::Buffer(*again.GetBuffer()));
  T copy;
  if (!copy.Read(back) || !(copy == value)) __builtin_trap();
}

Kit::Message* Input(const uint8_t* data, size_t size) {
  Kit::Message out;
  if (!out.AddUInt8Array(data, static_cast<uint32_t>(size))) return nullptr;
  return new Kit::Message(new Kit::Buffer(*out.GetBuffer()));
}

template <class DS, class Protocol>
void DecodeSample(const uint8_t* data, size_t size) {
  std::unique_ptr<Kit::Message> in(Input(data, size));
  if (!in) return;
  DS ds;
  Protocol protocol;
  if (!protocol.ExtractFromMessage(nullptr, &ds, 1, *in, false)) return;
  int64_t t = 0;
  std::memcpy(&t, data, sizeof(t));  // little-endian, as the message holds it
  const uint8_t mode = data[8];
  for (int64_t later : {int64_t{0}, int64_t{1}, int64_t{250}, int64_t{100000}, std::numeric_limits<int32_t>::max() + int64_t{1}})
    protocol.Refresh(nullptr, &ds, Kit::Time(t + later));
  if (mode != 1 || t == 0) return;
  DS shown;
  Protocol again;
  std::unique_ptr<Kit::Message> in2(Input(data, size));
  again.ExtractFromMessage(nullptr, &shown, 1, *in2, false);
  again.Refresh(nullptr, &shown, Kit::Time(t));
  int offset = 9;
  for (auto v : shown.m_values) {
    decltype(v) sent = 0;
    std::memcpy(&sent, data + offset, sizeof(sent));
    offset += sizeof(sent);
    if (v != sent) __builtin_trap();
  }
}

void DecodeLogged(const uint8_t* data, size_t size) {
  std::unique_ptr<Kit::Message> in(Input(data, size));
  if (!in) return;
  LoggedVector v;
  for (int32_t x : {1, 2, 3}) v.Append(x);
  if (!v.ReadDeltaOrFull(*in)) return;
  v.ForceFullSend(true);
  Kit::Message again;
  if (!v.WriteDeltaOrFull(again)) return;
  Kit::Message back(new Kit::Buffer(*again.GetBuffer()));
  LoggedVector copy;
  if (!copy.ReadDeltaOrFull(back) || !(copy == v)) __builtin_trap();
}

}  // namespace

VX_FUZZ_TARGET(ddl_types) {
  Decode<DDAssaultBaseState>(data, size);
  Decode<DDAssaultPointsState>(data, size);
  Decode<DDAttackDronesState>(data, size);
  Decode<DDBombState>(data, size);
  Decode<DDByteType>(data, size);
  Decode<DDDOHandle>(data, size);
  Decode<DDDoorState>(data, size);
  Decode<DDDoorType>(data, size);
  Decode<DDEnum16>(data, size);
  Decode<DDEnum8>(data, size);
  Decode<DDFlagState>(data, size);
  Decode<DDHerfBarbState>(data, size);
  Decode<DDHunterTokenState>(data, size);
  Decode<DDMineState>(data, size);
  Decode<DDPersonaDescription>(data, size);
  Decode<DDPlayerHerfState>(data, size);
  Decode<DDPlayerMultitoolState>(data, size);
  Decode<DDPlayerPersona>(data, size);
  Decode<DDPlayerState>(data, size);
  Decode<DDPos3>(data, size);
  Decode<DDProjectileState>(data, size);
  Decode<DDRiotWallState>(data, size);
  Decode<DDRoundInvite>(data, size);
  Decode<DDScores>(data, size);
  Decode<DDSessionDesc>(data, size);
  Decode<DDSessionMap>(data, size);
  Decode<DDVehicleMachineGunState>(data, size);
  Decode<DDVehicleOccupants>(data, size);
  Decode<DDVehicleSeatType>(data, size);
  Decode<DDVehicleState>(data, size);
  Decode<DDVehicleType>(data, size);
  Decode<ShotgunAltFireHits>(data, size);
  Decode<LoggedVector>(data, size);
  DecodeLogged(data, size);
  DecodeSample<Kit::DDExAngle, Kit::DDExAngleProtocol>(data, size);
  DecodeSample<Kit::DDExPos3, Kit::DDExPos3Protocol>(data, size);
  DecodeSample<Kit::DDExRot1, Kit::DDExRot1Protocol>(data, size);
  DecodeSample<Kit::DDExRot3, Kit::DDExRot3Protocol>(data, size);
}
