// A player's plain datasets (animation state, biomod, herf chain, loadout,
// multitool, persona, state, weapon) written to one message and read back
// into a second player's datasets, as a creation message carries them;
// against the same bytes stored and loaded with plain little-endian copies
// into a byte vector. And its three extrapolated datasets (aim tilt,
// position, rotation): a sample of each written by the master and placed
// by a duplica, which then brings what it shows to the sample's time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kit/Core/DataSetTimeSource.h"
#include "kit/Plugins/Message.h"
#include "net/ddl/GameDDL.h"

namespace {

struct PlayerSets {
  DDEnum8 anim, biomod, loadout;
  DDPlayerHerfState herf;
  DDPlayerMultitoolState multitool;
  DDPlayerPersona persona;
  DDPlayerState state;
  DDEnum16 weapon;
};

PlayerSets Filled() {
  PlayerSets p;
  p.anim.m_value = 3;
  p.biomod.m_value = 1;
  p.loadout.m_value = 5;
  p.herf.m_chain = {Kit::DOHandle(0x08C00001), Kit::DOHandle(0x08C00002), Kit::DOHandle(0x08C00003)};
  p.herf.m_state = 2;
  p.multitool.m_bBeamOn = true;
  p.multitool.m_targetPos.Set(100.0f, -20.0f, 7.0f);
  p.persona.m_hPersona = Kit::DOHandle(0x08800001);
  p.state.m_hVehicle = Kit::DOHandle(0x08C00009);
  p.state.m_lifeNonce = 17;
  p.weapon.m_value = 12;
  return p;
}

void BM_PlayerDataSets(benchmark::State& state) {
  const PlayerSets from = Filled();
  PlayerSets to;
  Kit::Message m;
  for (auto _ : state) {
    m.Reset();
    from.anim.Write(m), from.biomod.Write(m), from.herf.Write(m), from.loadout.Write(m);
    from.multitool.Write(m), from.persona.Write(m), from.state.Write(m), from.weapon.Write(m);
    m.Rewind();
    to.anim.Read(m), to.biomod.Read(m), to.herf.Read(m), to.loadout.Read(m);
    to.multitool.Read(m), to.persona.Read(m), to.state.Read(m), to.weapon.Read(m);
    benchmark::DoNotOptimize(to.weapon.m_value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.GetPayloadSize());
}
BENCHMARK(BM_PlayerDataSets);

int64_t s_now = 0;
Kit::Time Now() { return Kit::Time(s_now); }

void BM_PlayerExtrapolatedDataSets(benchmark::State& state) {
  Kit::DataSetTimeSource::Install(&Now);
  Kit::DDExAngle tiltFrom, tiltTo;
  Kit::DDExPos3 posFrom, posTo;
  Kit::DDExRot1 rotFrom, rotTo;
  Kit::DDExAngleProtocol tilt;
  Kit::DDExPos3Protocol pos;
  Kit::DDExRot1Protocol rot;
  posFrom.m_values[1] = -40;
  posFrom.m_values[2] = 7;
  Kit::Message m;
  s_now = 1000;
  for (auto _ : state) {
    s_now += 33;
    const Kit::Time t(s_now);
    posFrom.m_values[0] = static_cast<int16_t>(s_now / 10);
    rotFrom.m_values[0] = static_cast<int16_t>(s_now / 20);
    tiltFrom.m_values[0] = static_cast<int8_t>(s_now / 100);
    m.Reset();
    tilt.AddToMessage(nullptr, &tiltFrom, 1, t, m, false);
    pos.AddToMessage(nullptr, &posFrom, 8, t, m, false);
    rot.AddToMessage(nullptr, &rotFrom, 9, t, m, false);
    m.Rewind();
    tilt.ExtractFromMessage(nullptr, &tiltTo, 1, m, false);
    pos.ExtractFromMessage(nullptr, &posTo, 8, m, false);
    rot.ExtractFromMessage(nullptr, &rotTo, 9, m, false);
    tilt.Refresh(nullptr, &tiltTo, t);
    pos.Refresh(nullptr, &posTo, t);
    rot.Refresh(nullptr, &rotTo, t);
    benchmark::DoNotOptimize(posTo.m_values[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.GetPayloadSize());
  Kit::DataSetTimeSource::Install(nullptr);
}
BENCHMARK(BM_PlayerExtrapolatedDataSets);

template <class T>
void Put(std::vector<uint8_t>& out, T v) {
  const size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}
template <class T>
void Get(const std::vector<uint8_t>& in, size_t& at, T& v) {
  std::memcpy(&v, in.data() + at, sizeof v);
  at += sizeof v;
}

void BM_PlainPlayerBytes(benchmark::State& state) {
  const PlayerSets from = Filled();
  PlayerSets to;
  std::vector<uint8_t> bytes;
  bytes.reserve(64);
  for (auto _ : state) {
    bytes.clear();
    Put(bytes, from.anim.m_value), Put(bytes, from.biomod.m_value);
    Put(bytes, static_cast<int32_t>(from.herf.m_chain.size()));
    for (Kit::DOHandle h : from.herf.m_chain) Put(bytes, h.GetValue());
    Put(bytes, from.herf.m_state), Put(bytes, from.loadout.m_value);
    Put(bytes, static_cast<uint8_t>(from.multitool.m_bBeamOn));
    Put(bytes, from.multitool.m_targetPos.x), Put(bytes, from.multitool.m_targetPos.y);
    Put(bytes, from.multitool.m_targetPos.z), Put(bytes, from.persona.m_hPersona.GetValue());
    Put(bytes, from.state.m_hVehicle.GetValue()), Put(bytes, from.state.m_lifeNonce);
    Put(bytes, from.state.m_nSpawnLoadout), Put(bytes, from.state.m_state), Put(bytes, from.weapon.m_value);
    size_t at = 0;
    uint32_t h = 0;
    int32_t n = 0;
    uint8_t b = 0;
    Get(bytes, at, to.anim.m_value), Get(bytes, at, to.biomod.m_value), Get(bytes, at, n);
    to.herf.m_chain.resize(static_cast<size_t>(n));
    for (Kit::DOHandle& e : to.herf.m_chain) Get(bytes, at, h), e = Kit::DOHandle(h);
    Get(bytes, at, to.herf.m_state), Get(bytes, at, to.loadout.m_value), Get(bytes, at, b);
    to.multitool.m_bBeamOn = b != 0;
    Get(bytes, at, to.multitool.m_targetPos.x), Get(bytes, at, to.multitool.m_targetPos.y);
    Get(bytes, at, to.multitool.m_targetPos.z), Get(bytes, at, h), to.persona.m_hPersona = Kit::DOHandle(h);
    Get(bytes, at, h), to.state.m_hVehicle = Kit::DOHandle(h), Get(bytes, at, to.state.m_lifeNonce);
    Get(bytes, at, to.state.m_nSpawnLoadout), Get(bytes, at, to.state.m_state), Get(bytes, at, to.weapon.m_value);
    benchmark::DoNotOptimize(to.weapon.m_value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainPlayerBytes);

}  // namespace

BENCHMARK_MAIN();
