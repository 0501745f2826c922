// The game's input maps leave the controller manager when they are
// destroyed: destroyed in place (their memory left to the caller) or
// deleted.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "ControllerTestRig.h"
#include "app/GameInput.h"
#include "game/core/ControllerLayout.h"
#include "platform/ControllerManager.h"

namespace {

using controllertest::ControllerRig;
using controllertest::RunOnEe;

using InputMapDestructorTest = ControllerRig;

bool Registered(const InputMap* map) {
  for (const ControllerManager::Entry& e : GetControllerManager()->GetEntries())
    if (e.map == map) return true;
  return false;
}

// Builds a map of type T in place, destroys it in place, then makes and
// deletes another.
template <class T, class... Args>
void DestroyBothWays(const char* what, const Args&... args) {
  SCOPED_TRACE(what);
  ControllerManager* manager = GetControllerManager();
  const int before = manager->GetEntries().GetCount();
  alignas(T) unsigned char memory[sizeof(T)];
  T* map = ::new (memory) T(args...);
  ASSERT_TRUE(Registered(map));
  map->~T();
  EXPECT_FALSE(Registered(map));
  EXPECT_EQ(manager->GetEntries().GetCount(), before);
  std::memset(memory, 0x5A, sizeof memory);  // still the caller's to use
  EXPECT_EQ(memory[sizeof memory - 1], 0x5A);

  InputMap* owned = new (InputMap::kCategory) T(args...);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(manager->GetEntries().GetCount(), before + 1);
  delete owned;
  EXPECT_EQ(manager->GetEntries().GetCount(), before);
}

TEST_F(InputMapDestructorTest, DestroyedMapsLeaveTheControllerManager) {
  RunOnEe([this] {
    StartInput();
    CreateControllerManager();
    const ControllerLayout layout;
    DestroyBothWays<PauseInputMap>("pause", layout);
    DestroyBothWays<ChatInputMap>("chat", layout, ChatInputMap::kOnFootChatId);
    DestroyBothWays<KeyboardInputMap>("keyboard");
    DestroyControllerManager();
    StopInput();
  });
}

}  // namespace
