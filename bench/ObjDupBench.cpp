// The DO store on the EE: resolving a handle to its DO through a reference,
// against a plain std::unordered_map lookup of the same handles; taking and
// giving back a reference to a DO already in hand; and one operation through
// the whole pipeline (approval, the DO's check, callbacks and hooks, its
// execution). Each with the kit's locks skipped (as skirmish runs) and taken.
// Then DO messages through a station's bundle (messages per second), against
// appending the same bytes to a plain byte vector; and one received update of
// an extrapolated dataset (read, window, models, refresh) per DO, against
// reading the same bytes into a plain dataset.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "kit/Core/Core.h"
#include "kit/Core/MemoryManager.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/Extrapolation.h"
#include "kit/ObjDup/MessageBundle.h"
#include "kit/Plugins/Message.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/RootDO.h"
#include "support/EeRunner.h"

namespace {

constexpr uint32_t kClass = 2;

// A kit core and a store of n RootDOs (serials 1..n), mastered by station
// (3, 1); the handles in a shuffled order of lookups.
class Store {
 public:
  Store(int n, bool bypass) {
    Kit::g_lockBypass = bypass ? 1 : 0;
    Kit::Core::Acquire();
    store_ = new Kit::DuplicatedObjectStore;
    Kit::_DO_RootDO::RegisterClass(kClass);
    for (int i = 1; i <= n; ++i) {
      Kit::DuplicatedObject* o =
          Kit::DOCore::CreateDuplicaInstance(Kit::DOHandle::Make(kClass, i), Kit::DOHandle::Make(3, 1), 2);
      o->StartAddDuplica(nullptr, Kit::DOHandle::Make(3, 1));
      objects.push_back(o);
      order.push_back(o->GetHandle());
    }
    for (size_t i = 0; i < order.size(); ++i) std::swap(order[i], order[(i * 7919) % order.size()]);
  }
  ~Store() {
    for (Kit::DuplicatedObject* o : objects) o->ForceDelete();
    delete store_;
    Kit::DOClassesTable::Destroy();
    Kit::MethodIDGenerator::Reset();
    Kit::Core::Release();
    Kit::g_lockBypass = 0;
  }
  std::vector<Kit::DuplicatedObject*> objects;
  std::vector<uint32_t> order;

 private:
  Kit::DuplicatedObjectStore* store_;
};

void BM_ResolveHandle(benchmark::State& state) {
  console::test::RunOnEe([&] {
    Store s(static_cast<int>(state.range(0)), state.range(1) != 0);
    size_t i = 0;
    for (auto _ : state) {
      Kit::DORef ref(Kit::DOHandle(s.order[i]));
      benchmark::DoNotOptimize(ref.GetObject());
      if (++i == s.order.size()) i = 0;
    }
  });
}
BENCHMARK(BM_ResolveHandle)->Args({16, 1})->Args({1000, 1})->Args({1000, 0});

// The reference: the same handles looked up in an unordered map.
void BM_UnorderedMapLookup(benchmark::State& state) {
  console::test::RunOnEe([&] {
    Store s(static_cast<int>(state.range(0)), true);
    std::unordered_map<uint32_t, Kit::DuplicatedObject*> map;
    for (Kit::DuplicatedObject* o : s.objects) map.emplace(o->GetHandle(), o);
    size_t i = 0;
    for (auto _ : state) {
      auto it = map.find(s.order[i]);
      benchmark::DoNotOptimize(it->second);
      if (++i == s.order.size()) i = 0;
    }
  });
}
BENCHMARK(BM_UnorderedMapLookup)->Arg(16)->Arg(1000);

void BM_ReferenceCount(benchmark::State& state) {
  console::test::RunOnEe([&] {
    Store s(1, state.range(0) != 0);
    Kit::DuplicatedObject* o = s.objects[0];
    for (auto _ : state) {
      Kit::DORef ref(o);
      benchmark::DoNotOptimize(ref.GetObject());
    }
  });
}
BENCHMARK(BM_ReferenceCount)->Arg(1)->Arg(0);

// A master change that names the current master: the whole pipeline, and an
// execution that only takes the new sequence.
void BM_OperationPipeline(benchmark::State& state) {
  console::test::RunOnEe([&] {
    Store s(1, state.range(0) != 0);
    Kit::DuplicatedObject* o = s.objects[0];
    uint8_t sequence = o->GetMigrationSequence();
    for (auto _ : state) {
      Kit::ChangeMasterStationOperation op(0, o, o->GetMasterStation(), o->GetMasterStation(), ++sequence, nullptr, 4);
      benchmark::DoNotOptimize(o->ExecuteOperation(&op));
    }
  });
}
BENCHMARK(BM_OperationPipeline)->Arg(1)->Arg(0);

}  // namespace

// A 13-byte UPDATE, as most dataset updates are.
Kit::Message* SmallUpdate() {
  auto* m = new Kit::Message;
  m->AddUInt32(2);
  m->AddUInt32(0x08C00001u);
  m->AddUInt8(1);
  m->AddUInt32(42);
  return m;
}

void BM_BundleMessages(benchmark::State& state) {
  std::unique_ptr<Kit::Message> m(SmallUpdate());
  Kit::MessageBundle bundle;
  for (auto _ : state) {
    // Sent when full (no policy here, so at the size a packet takes) or late.
    if (bundle.Add(*m, 0) || bundle.GetBundle().GetPayloadSize() > 1300) bundle.Reset();
    benchmark::DoNotOptimize(bundle.GetBundle().GetPayloadSize());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BundleMessages);

// The reference: the same bytes appended to a vector that is emptied at the
// same size a bundle is sent at.
void BM_AppendBytes(benchmark::State& state) {
  std::unique_ptr<Kit::Message> m(SmallUpdate());
  const Kit::Buffer* b = m->GetBuffer();
  std::vector<uint8_t> out;
  out.reserve(2048);
  for (auto _ : state) {
    if (out.size() + b->GetSize() > 1300) out.clear();
    out.insert(out.end(), b->GetData(), b->GetData() + b->GetSize());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendBytes);

// One sample of a three-component extrapolated dataset, as a duplica
// receives it, then the refresh that game code reads.
void BM_ExtrapolatedUpdate(benchmark::State& state) {
  Kit::DDExPos3Protocol protocol;
  Kit::DDExPos3 ds;
  int64_t t = 1000;
  Kit::Message m;
  for (auto _ : state) {
    // Writing the sample is part of both runs.
    m.Reset();
    t += 33;
    m.AddInt64(t);
    m.AddUInt8(0);
    for (int16_t v : {static_cast<int16_t>(t), static_cast<int16_t>(t / 2), static_cast<int16_t>(-t)}) m.AddInt16(v);
    protocol.ExtractFromMessage(nullptr, &ds, 3, m, false);
    protocol.Refresh(nullptr, &ds, Kit::Time(t + 16));
    benchmark::DoNotOptimize(ds.m_values[0]);
  }
}
BENCHMARK(BM_ExtrapolatedUpdate);

struct PlainPos3 : Kit::DataSetBase {
  int64_t t = 0;
  uint8_t control = 0;
  int16_t v[3] = {};
};

void BM_PlainPos3Update(benchmark::State& state) {
  PlainPos3 ds;
  int64_t t = 1000;
  Kit::Message m;
  for (auto _ : state) {
    // Writing the sample is part of both runs.
    m.Reset();
    t += 33;
    m.AddInt64(t);
    m.AddUInt8(0);
    for (int16_t v : {static_cast<int16_t>(t), static_cast<int16_t>(t / 2), static_cast<int16_t>(-t)}) m.AddInt16(v);
    m.ExtractInt64(ds.t);
    m.ExtractUInt8(ds.control);
    for (int16_t& v : ds.v) m.ExtractInt16(v);
    benchmark::DoNotOptimize(ds.v[0]);
  }
}
BENCHMARK(BM_PlainPos3Update);

BENCHMARK_MAIN();
