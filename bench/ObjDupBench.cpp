// The DO store on the EE: resolving a handle to its DO through a reference,
// against a plain std::unordered_map lookup of the same handles; taking and
// giving back a reference to a DO already in hand; and one operation through
// the whole pipeline (approval, the DO's check, callbacks and hooks, its
// execution). Each with the kit's locks skipped (as skirmish runs) and taken.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "kit/Core/Core.h"
#include "kit/Core/MemoryManager.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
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

BENCHMARK_MAIN();
