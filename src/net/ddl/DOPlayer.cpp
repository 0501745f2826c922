#include <cmath>

#include "net/ddl/GameDDL.h"

namespace {

DOPlayer::Calls* s_calls = nullptr;

constexpr const char* kGetHit = "DOPlayer::RMCGetHit";
constexpr const char* kAcquireLoadout = "DOPlayer::RMCAcquireLoadout";

bool IsPersona(const Kit::DOHandle& h) { return h.IsA(Kit::_DO_DOPersona::s_uiClassID) && h.IsValid(); }

}  // namespace

void DOPlayer::SetCalls(Calls* calls) { s_calls = calls; }
DOPlayer::Calls* DOPlayer::GetCalls() { return s_calls; }

void DOPlayer::RMCWeaponsFire(int16_t fireWord) { RMCWeaponsFireWithSpang(fireWord, 0, 0, 0); }

void DOPlayer::RMCWeaponsFireWithSpang(int16_t fireWord, int16_t x, int16_t y, int16_t z) {
  if (s_calls == nullptr) return;
  NetPos3 target;
  target.x = x;
  target.y = y;
  target.z = z;
  s_calls->WeaponsFire(*this, fireWord, (fireWord & kFireTargetBit) != 0 ? &target : nullptr);
}

void DOPlayer::RMCGetHit(int8_t kind, float amount, uint32_t hit, int16_t x, int16_t y, int16_t z,
                         Kit::DOHandle& attacker) {
  if (!ddl::OnMaster(kGetHit, *this)) return;
  if (kind < kFirstDamageKind || kind > kLastDamageKind) {
    ddl::Refuse(kGetHit, GetHandle(), "unknown damage kind");
    return;
  }
  if (!std::isfinite(amount) || amount < 0.0f) {
    ddl::Refuse(kGetHit, GetHandle(), "damage out of range");
    return;
  }
  if (!IsPersona(attacker)) {
    ddl::Refuse(kGetHit, GetHandle(), "the attacker is no persona");
    return;
  }
  if (s_calls == nullptr) return;
  NetPos3 at;
  at.x = x;
  at.y = y;
  at.z = z;
  s_calls->GetHit(*this, kind, amount, hit, at, attacker);
}

void DOPlayer::RMCAcquireLoadout(int8_t loadout, Kit::DOHandle& persona) {
  if (!ddl::OnMaster(kAcquireLoadout, *this)) return;
  if (loadout < 0 || loadout >= kLoadoutCount) {
    ddl::Refuse(kAcquireLoadout, GetHandle(), "no such loadout");
    return;
  }
  if (!IsPersona(persona)) {
    ddl::Refuse(kAcquireLoadout, GetHandle(), "no persona");
    return;
  }
  // Only a living player picks a loadout up.
  if (ds_state.m_state < 1 || ds_state.m_state > 3) return;
  const uint8_t bits = static_cast<uint8_t>(ds_loadout.m_value) | static_cast<uint8_t>(1u << loadout);
  if (bits == static_cast<uint8_t>(ds_loadout.m_value)) return;
  ds_loadout.m_value = static_cast<int8_t>(bits);
  ds_loadout.MarkChanged();
  RequestUpdate(&ds_loadout);
}
