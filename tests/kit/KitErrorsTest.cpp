// Kit errors: each thread's own last error, the facility texts, the
// instance table.
#include <gtest/gtest.h>

#include <thread>

#include "console/ee/Kernel.h"
#include "kit/Core/InstanceControl.h"
#include "kit/Core/RefCountedObject.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/ThreadVariable.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace {

struct Other {
  int done = -1;
  uint32_t seenBefore = 1;
  uint32_t seenAfter = 0;
  uint32_t threadId = 0;
};

void OtherThread(void* arg) {
  auto* o = static_cast<Other*>(arg);
  o->seenBefore = Kit::SystemError::GetLastError();
  Kit::SystemError::SignalError(0xE0000016u);
  o->threadId = Kit::GetThreadId();
  SignalSema(o->done);  // hands the CPU back to the main thread
  o->seenAfter = Kit::SystemError::GetLastError();
  SignalSema(o->done);
  ExitThread();
}

TEST(KitErrors, EachConsoleThreadKeepsItsOwnLastError) {
  RunOnEe([] {
    Other other;
    SemaParam sp{};
    sp.maxCount = 2;
    other.done = CreateSema(&sp);
    char* stack = new char[0x4000];
    ThreadParam tp{};
    tp.func = &OtherThread;
    tp.stack = stack;
    tp.stackSize = 0x4000;
    tp.initPriority = 2;  // below the main thread's 1: runs when main waits
    const int id = CreateThread(&tp);
    ASSERT_GT(id, 0);

    Kit::SystemError::SignalError(0xE0000003u);
    StartThread(id, &other);
    WaitSema(other.done);
    // The other thread's error stays its own.
    EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE0000003u);
    EXPECT_EQ(other.seenBefore, 0u);
    Kit::SystemError::ClearLastError();
    EXPECT_EQ(Kit::SystemError::GetLastError(), 0u);
    WaitSema(other.done);
    EXPECT_EQ(other.seenAfter, 0xE0000016u);
    EXPECT_NE(other.threadId, Kit::GetThreadId());
    EXPECT_STREQ(Kit::SystemError::GetErrorText(other.seenAfter), "Invalid parameter");

    TerminateThread(id);  // it stands after its last signal
    DeleteThread(id);
    DeleteSema(other.done);
    delete[] stack;
  });
}

TEST(KitErrors, HostThreadsHaveTheirOwnRecord) {
  Kit::SystemError::SignalError(0xE000000Cu);
  uint32_t seen = 1;
  std::thread helper([&] {
    seen = Kit::SystemError::GetLastError();
    Kit::SystemError::SignalError(0xE000001Bu);
  });
  helper.join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE000000Cu);
  Kit::SystemError::ClearLastError();
}

TEST(KitErrors, FacilityZeroTexts) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0xE0000003u, "Index out of bound"},
      {0xE0000004u, "Duplicated key within the collection"},
      {0xE0000006u, "The item was not found"},
      {0xE0000007u, "An access beyond the end of the collection has occured"},
      {0xE000000Cu, "Timeout occured"},
      {0xE000000Eu, "Invalid operation"},
      {0xE0000016u, "Invalid parameter"},
      {0xE000001Au, "Invalid wait"},
      {0xE000001Bu, "Access denied"},
      {0xA0000007u, "An access beyond the end of the collection has occured"},  // the warning form
  };
  for (const Case& c : cases) EXPECT_STREQ(Kit::SystemError::GetErrorText(c.code), c.text) << std::hex << c.code;
  EXPECT_EQ(Kit::SystemError::GetErrorText(0x80010001u), nullptr);  // bit 29 clear
  EXPECT_EQ(Kit::SystemError::GetErrorText(0xE0000005u), nullptr);  // no entry
  EXPECT_EQ(Kit::SystemError::GetErrorText(0xE0000100u), nullptr);  // past the table
  EXPECT_EQ(Kit::SystemError::GetErrorText(0xE0030001u), nullptr);  // facility not registered

  static const char* const kTexts[] = {"zero", "one"};
  ASSERT_TRUE(Kit::SystemError::RegisterFacility(3, kTexts, 2));
  EXPECT_STREQ(Kit::SystemError::GetErrorText(0xE0030001u), "one");
  EXPECT_TRUE(Kit::SystemError::UnregisterFacility(3));
  EXPECT_FALSE(Kit::SystemError::UnregisterFacility(3));
  EXPECT_EQ(Kit::SystemError::GetErrorText(0xE0030001u), nullptr);
}

TEST(KitErrors, InstanceSlots) {
  Kit::SystemError::ClearLastError();
  EXPECT_EQ(Kit::InstanceControl::GetCurrentContext(), 0u);
  for (uint32_t slot = 0; slot < Kit::InstanceControl::kSlots; ++slot) {
    EXPECT_EQ(Kit::InstanceControl::GetInstance(slot), nullptr) << slot;
  }
  EXPECT_EQ(Kit::SystemError::GetLastError(), 0u);
  EXPECT_EQ(reinterpret_cast<intptr_t>(Kit::InstanceControl::GetInstance(8)), -1);
  EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE0000003u);
  Kit::InstanceControl object;
  ASSERT_TRUE(Kit::InstanceControl::Register(4, &object));
  EXPECT_EQ(Kit::InstanceControl::GetInstance(4), &object);
  Kit::InstanceControl::Unregister(4);
  EXPECT_EQ(Kit::InstanceControl::GetInstance(4), nullptr);
  Kit::SystemError::ClearLastError();
}

int g_destroyed = 0;
struct Counted : Kit::RefCountedObject {
  ~Counted() override { ++g_destroyed; }
};

TEST(KitErrors, ReferenceCountRefusesToWrap) {
  RunOnEe([] {
    g_destroyed = 0;
    Kit::SystemError::ClearLastError();
    auto* object = new Counted;
    EXPECT_EQ(object->GetRefCount(), 1);
    for (int i = 1; i < 0xFFFF; ++i) object->AcquireRef();
    EXPECT_EQ(object->GetRefCount(), 0xFFFF);
    EXPECT_EQ(Kit::SystemError::GetLastError(), 0u);
    object->AcquireRef();  // refused, not wrapped to 0
    EXPECT_EQ(object->GetRefCount(), 0xFFFF);
    EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::kErrValueOutOfRange);
    for (int i = 1; i < 0xFFFF; ++i) object->ReleaseRef();
    EXPECT_EQ(g_destroyed, 0);
    object->ReleaseRef();
    EXPECT_EQ(g_destroyed, 1);
    Kit::SystemError::ClearLastError();
  });
}

}  // namespace
