// Declaration sets and method IDs: class IDs from one counter in the order
// the sets were registered (most recent first), each set's classes
// registered on its first use only, method IDs by name; and the
// session-clock extension's time source and session-created callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Core/DataSetTimeSource.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/Session/SessionClockExtension.h"
#include "kit/Session/SessionCreatedCallbacks.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace {

std::vector<std::string>* s_registered = nullptr;

class TestSet : public Kit::DDLDeclarations {
 public:
  TestSet(bool system, std::vector<Kit::DDLClass> classes, uint32_t span)
      : DDLDeclarations(system), classes_(std::move(classes)), span_(span) {}
  Kit::DDLClass& Class(size_t i) { return classes_[i]; }

 protected:
  void RegisterClasses() override { AssignClassIDs(classes_.data(), classes_.size(), span_); }

 private:
  std::vector<Kit::DDLClass> classes_;
  uint32_t span_;
};

void Note(uint32_t id) { s_registered->push_back(std::to_string(id)); }

TEST(KitDeclarations, ClassIDsFollowTheSetsAndRestartTheSame) {
  RunOnEe([] {
    std::vector<std::string> registered;
    s_registered = &registered;
    Kit::DDLDeclarations::ResetClassIDs();
    {
      TestSet game(false, {{"Player", 1, 0, &Note}, {"Flag", 0, 0, &Note}}, 3);
      TestSet kit(true, {{"Clock", 5, 0, &Note}}, 6);
      game.Register();
      kit.Register();
      kit.Register();  // linked once
      for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        registered.clear();
        Kit::DDLDeclarations::InitializeAll();
        Kit::DDLDeclarations::InitializeAll();  // a second use registers nothing
        EXPECT_EQ(kit.GetUseCount(), 2u);
        // kit came last, so it goes first: 2 + 5; then game from 8.
        EXPECT_EQ(registered, (std::vector<std::string>{"7", "9", "8"})) << "in the set's order, once";
        EXPECT_EQ(kit.Class(0).classId, 7u);
        EXPECT_EQ(game.Class(0).classId, 9u);
        Kit::DDLDeclarations::ReleaseAll();
        Kit::DDLDeclarations::ReleaseAll();
        EXPECT_EQ(game.GetUseCount(), 0u);
        Kit::DDLDeclarations::ResetClassIDs();
      }
    }
    s_registered = nullptr;
  });
}

TEST(KitDeclarations, MethodIDsByNameAndReset) {
  Kit::MethodIDGenerator::Reset();
  EXPECT_EQ(Kit::MethodIDGenerator::GenerateID("AddDuplicaLocation"), 1u);
  EXPECT_EQ(Kit::MethodIDGenerator::GenerateID("DeleteDuplica"), 2u);
  EXPECT_EQ(Kit::MethodIDGenerator::GenerateID("AddDuplicaLocation"), 1u) << "one ID per name";
  EXPECT_EQ(Kit::MethodIDGenerator::GetID("DeleteDuplica"), 2u);
  Kit::SystemError::ClearLastError();
  EXPECT_EQ(Kit::MethodIDGenerator::GetID("RMCNeverDeclared"), 0u);
  EXPECT_EQ(Kit::SystemError::GetLastError(), 0xA0030003u);
  Kit::MethodIDGenerator::Reset();
  EXPECT_EQ(Kit::MethodIDGenerator::GenerateID("DeleteDuplica"), 1u);
  Kit::MethodIDGenerator::Reset();
}

int s_starts = 0;
Kit::Time ClockTime() { return Kit::Time(1234); }
bool ClockReady() { return true; }
void StartOnMaster() { ++s_starts; }

// Without a clock datasets are stamped 0 and the clock is not ready; with
// one, its time stamps them and the master's session makes it, once per
// session however often the extension is registered.
TEST(KitDeclarations, SessionClockExtension) {
  Kit::SessionClockExtension::SetClock({});
  Kit::DataSetTimeSource::Install(nullptr);
  EXPECT_EQ(Kit::DataSetTimeSource::GetTime().GetValue(), 0) << "nothing installed";
  Kit::SessionClockExtension::Register();
  EXPECT_TRUE(Kit::SessionClockExtDDLDeclarations::Get().IsRegistered());
  EXPECT_EQ(Kit::DataSetTimeSource::GetTime().GetValue(), 0);
  EXPECT_FALSE(Kit::SessionClockExtension::IsReady());
  s_starts = 0;
  Kit::SessionCreatedCallbacks::Run(true);
  EXPECT_EQ(s_starts, 0);

  // The clock's class installs itself after the kit started.
  Kit::SessionClockExtension::SetClock({&ClockTime, &ClockReady, &StartOnMaster});
  EXPECT_EQ(Kit::DataSetTimeSource::GetTime().GetValue(), 1234);
  EXPECT_TRUE(Kit::SessionClockExtension::IsReady());
  Kit::SessionClockExtension::Register();  // a second start: one callback still
  Kit::SessionCreatedCallbacks::Run(false);
  EXPECT_EQ(s_starts, 0) << "only the master makes the clock";
  Kit::SessionCreatedCallbacks::Run(true);
  EXPECT_EQ(s_starts, 1);

  Kit::SessionClockExtension::SetClock({});
  EXPECT_EQ(Kit::DataSetTimeSource::GetTime().GetValue(), 0) << "the clock gone, time 0 again";
  Kit::DataSetTimeSource::Install(nullptr);
}

}  // namespace
