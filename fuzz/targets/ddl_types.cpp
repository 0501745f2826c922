// The game's dataset types read from outside: the input is one message
// payload that every dataset type decodes in turn. A type that reads it
// whole must write it back to the same bytes' meaning: decoding what it
// wrote gives an equal value.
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
}
