// Keys enter an inventory only when the mission's list of their kind holds
// them, and only once.
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "game/core/MissionKeySet.h"

namespace {

class KeyInventoryTest : public gametest::GameTest {
 protected:
  void Clear() override { MissionKeySet::Get().Clear(); }
};

TEST_F(KeyInventoryTest, EachInventoryTakesKeysOfItsOwnListOnce) {
  console::test::RunOnEe([] {
    MissionKeySet& set = MissionKeySet::Get();
    const vrk::Symbol red("red_nanokey"), code("vault_code"), login("admin_login");
    set.nanokeys.Add(red);
    set.keycodes.Add(code);
    set.logins.Add(login);
    EXPECT_EQ(set.FindNanokey(red), &set.nanokeys[0]);
    EXPECT_EQ(set.FindKeycode(red), nullptr);
    NanokeyInventory nanokeys;
    KeycodeInventory keycodes;
    LoginInventory logins;
    EXPECT_EQ(NanokeyInventory::AddKey(nanokeys, red), 1);
    EXPECT_EQ(NanokeyInventory::AddKey(nanokeys, red), 0);
    EXPECT_EQ(KeycodeInventory::AddKey(keycodes, red), 0) << "a nanokey is not a keycode";
    EXPECT_EQ(KeycodeInventory::AddKey(keycodes, code), 1);
    EXPECT_EQ(LoginInventory::AddKey(logins, code), 0);
    EXPECT_EQ(LoginInventory::AddKey(logins, login), 1);
    EXPECT_EQ(nanokeys.GetCount(), 1);
    EXPECT_TRUE(keycodes.Holds(code));
    EXPECT_FALSE(keycodes.Holds(red));
  });
}

TEST_F(KeyInventoryTest, WithAnEmptyMissionSetEveryAddIsRefused) {
  console::test::RunOnEe([] {
    NanokeyInventory nanokeys;
    KeycodeInventory keycodes;
    LoginInventory logins;
    const vrk::Symbol key("any_key");
    EXPECT_EQ(NanokeyInventory::AddKey(nanokeys, key), 0);
    EXPECT_EQ(KeycodeInventory::AddKey(keycodes, key), 0);
    EXPECT_EQ(LoginInventory::AddKey(logins, key), 0);
    EXPECT_EQ(nanokeys.GetCount() + keycodes.GetCount() + logins.GetCount(), 0);
  });
}

}  // namespace
