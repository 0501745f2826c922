#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DORef.h"
#include "net/ddl/GameDDL.h"

namespace {

constexpr const char* kChangeSeat = "DOVehicle::RMCChangeSeatOccupant";

bool AnySeatTaken(const std::vector<Kit::DOHandle>& seats) {
  for (const Kit::DOHandle& h : seats)
    if (!h.IsNull()) return true;
  return false;
}

}  // namespace

bool DOVehicle::RMCChangeSeatOccupant(int8_t source, int8_t target, Kit::DOHandle& occupant, uint8_t team) {
  if (!ddl::OnMaster(kChangeSeat, *this)) return false;
  std::vector<Kit::DOHandle>& seats = ds_occupants.m_hOccupants;
  const int count = static_cast<int>(seats.size());
  if (!occupant.IsA(Kit::_DO_DOPlayer::s_uiClassID) || occupant.GetSerial() == 0)
    return ddl::Refuse(kChangeSeat, GetHandle(), "the occupant is no player");
  // A station moves only its own player; one run here (no call being
  // dispatched) is this station's own.
  if (const Kit::CallMethodOperation* op = Kit::CallMethodOperation::GetCurrent(); op != nullptr) {
    Kit::DORef ref(occupant);
    const DOPlayer* p = ref.As<DOPlayer>();
    if (p == nullptr) return ddl::Refuse(kChangeSeat, GetHandle(), "not a player here");
    if (p->GetMasterStation().GetValue() != op->GetOrigin())
      return ddl::Refuse(kChangeSeat, GetHandle(), "not the calling station's player");
  }
  if ((source != -1 && (source < 0 || source >= count)) || (target != -1 && (target < 0 || target >= count)))
    return ddl::Refuse(kChangeSeat, GetHandle(), "no such seat");
  if (source == -1 && target == -1) return false;
  if (source != -1 && seats[source] != occupant) return false;
  if (source == -1) {
    // Getting in: not while already seated.
    for (const Kit::DOHandle& h : seats)
      if (h == occupant) return false;
  }
  if (target != -1) {
    if (!seats[target].IsNull()) return false;
    // The team holding the vehicle, without the occupant's own seat.
    std::vector<Kit::DOHandle> others = seats;
    if (source != -1) others[source] = Kit::DOHandle();
    if (AnySeatTaken(others) && ds_occupants.m_teamID != -1 && ds_occupants.m_teamID != static_cast<int8_t>(team))
      return false;
  }
  if (source != -1) seats[source] = Kit::DOHandle();
  if (!AnySeatTaken(seats)) ds_occupants.m_teamID = -1;
  if (target != -1) {
    seats[target] = occupant;
    ds_occupants.m_teamID = static_cast<int8_t>(team);
  }
  ds_occupants.MarkChanged();
  RequestUpdate(&ds_occupants);
  return true;
}
