// The game's 24 native script types: registration, their values and
// initialisers, and binding to the classes of compiled scripts.
#include <gtest/gtest.h>

#include <vector>

#include "game/scripting/GameScriptTypes.h"
#include "script/ScriptVM.h"
#include "scriptsupport/ScriptFixture.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;
using game::ScriptClassName;

class ScriptTypes : public script_fixture::ScriptFixture {
 protected:
  static vrk::NativeType* Type(ScriptClassName name) {
    return vrk::ScriptVM::Get()->FindNativeType(game::ScriptClassNameSymbol(game::kNative),
                                                game::ScriptClassNameSymbol(name));
  }
};

TEST_F(ScriptTypes, RegisteringAgainReplacesEveryDescriptorAndReleasesTheFirst) {
  RunOnEe([] {
    EXPECT_EQ(game::RegisterGameScriptTypes(), 24);
    std::vector<vrk::RefPtr<vrk::NativeType>> first;
    for (int32_t i = 0; i < game::kScriptClassNameCount; ++i) {
      if (i == game::kNative) continue;
      vrk::NativeType* type = Type(static_cast<ScriptClassName>(i));
      ASSERT_NE(type, nullptr) << game::ScriptClassNameSymbol(static_cast<ScriptClassName>(i)).GetText();
      first.emplace_back(type);
    }
    EXPECT_EQ(game::RegisterGameScriptTypes(), 24);
    int index = 0;
    for (int32_t i = 0; i < game::kScriptClassNameCount; ++i) {
      if (i == game::kNative) continue;
      const vrk::RefPtr<vrk::NativeType>& old = first[index++];
      EXPECT_NE(Type(static_cast<ScriptClassName>(i)), old.Get());
      EXPECT_EQ(old->GetRefCount(), 1) << "only the test still holds " << old->GetTypeName().first.GetText();
    }
    // Value types are filed under their names too.
    EXPECT_EQ(vrk::ScriptVM::Get()->FindValueType(vrk::Symbol("door")), Type(game::kDoor));
    EXPECT_EQ(vrk::ScriptVM::Get()->FindValueType(vrk::Symbol("monsterscript")), nullptr);
  });
}

TEST_F(ScriptTypes, ValueLayoutsAndInitialisers) {
  RunOnEe([] {
    game::RegisterGameScriptTypes();
    struct Layout {
      ScriptClassName name;
      int32_t size;
    };
    for (Layout l : {Layout{game::kKeycode, 2}, {game::kObjective, 2}, {game::kDoor, 8}, {game::kDialogScript, 4},
                     {game::kHudMessage, 1}, {game::kLogin, 2}, {game::kMapName, 2}, {game::kNanokey, 2},
                     {game::kObjectiveMarker, 2}}) {
      vrk::NativeType* type = Type(l.name);
      EXPECT_EQ(type->GetValueSize(), l.size) << l.name;
      EXPECT_EQ(type->GetAlignment(), 4) << l.name;
      EXPECT_EQ(type->CreateObject(nullptr), nullptr) << "value types have no instances";
    }
    EXPECT_EQ(Type(game::kSplinerScript)->GetValueSize(), 0);

    vrk::NativeType* keycode = Type(game::kKeycode);
    void* dollar = nullptr;
    void* plain = nullptr;
    ASSERT_TRUE(keycode->NewConstantFromText(&dollar, "$k"));
    ASSERT_TRUE(keycode->NewConstantFromText(&plain, "k"));
    EXPECT_EQ(*static_cast<vrk::Symbol*>(dollar), *static_cast<vrk::Symbol*>(plain));
    EXPECT_EQ(*static_cast<vrk::Symbol*>(plain), vrk::Symbol("k"));
    alignas(4) uint8_t slot[4];
    keycode->ConstructValue(slot, dollar);
    EXPECT_EQ(*reinterpret_cast<vrk::Symbol*>(slot), vrk::Symbol("k"));
    keycode->CopyValue(slot, slot);  // self-assignment keeps the symbol
    EXPECT_EQ(*reinterpret_cast<vrk::Symbol*>(slot), vrk::Symbol("k"));
    keycode->DestroyValue(slot);
    keycode->DeleteConstant(dollar);
    keycode->DeleteConstant(plain);

    void* reference = nullptr;  // a dialog script's name always parses, into a reference
    EXPECT_TRUE(Type(game::kDialogScript)->NewConstantFromText(&reference, "anything"));
    EXPECT_NE(reference, nullptr);
    Type(game::kDialogScript)->DeleteConstant(reference);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_TRUE(Type(game::kHudMessage)->NewConstantFromText(&none, "anything"));
    EXPECT_EQ(none, nullptr) << "hudmessage keeps the base initialisers";
  });
}

TEST_F(ScriptTypes, ADoorCopiesItsNameAndLookedUpState) {
  RunOnEe([] {
    game::RegisterGameScriptTypes();
    vrk::NativeType* door = Type(game::kDoor);
    void* name = nullptr;
    ASSERT_TRUE(door->NewConstantFromText(&name, "gate"));
    game::NamedCreatureValue a, b;
    door->DestroyValue(&a);  // the test's own construction, replaced below
    door->DestroyValue(&b);
    door->ConstructValue(&a, name);
    door->ConstructValue(&b, nullptr);
    EXPECT_EQ(a.name, vrk::Symbol("gate"));
    EXPECT_EQ(a.lookedUp, 0) << "not looked up yet";
    EXPECT_EQ(a.entry.get(), nullptr);
    a.lookedUp = 1;
    door->CopyValue(&b, &a);
    EXPECT_EQ(b.name, vrk::Symbol("gate"));
    EXPECT_EQ(b.lookedUp, 1);
    door->DeleteConstant(name);
  });
}

TEST_F(ScriptTypes, ClassesBindToTheirTypesAndALayoutMismatchIsNotBound) {
  RunOnEe([] { game::RegisterGameScriptTypes(); });
  const std::string report = LoadReporting(R"(
package native
class keycode native 4 2
end
class door native 4 4
end
class globaldatascript native 0 0
end
class monsterscript native 0 0
end
)");
  EXPECT_NE(report.find("FATAL ERROR: Native type 'door' has inconsistent alignment/size!!!"), std::string::npos)
      << report;
  RunOnEe([&] {
    EXPECT_EQ(Type(game::kKeycode)->GetBoundClass(), Find("native", "keycode"));
    EXPECT_EQ(Type(game::kDoor)->GetBoundClass(), nullptr) << "not bound";
    vrk::ScriptClass* data = Find("native", "globaldatascript");
    ASSERT_NE(data, nullptr);
    vrk::ScriptObject* object = Type(game::kGlobalDataScript)->CreateObject(data);
    EXPECT_NE(dynamic_cast<game::GlobalDataScript*>(object), nullptr);
    Pin(object);
    vrk::ScriptObject* monster = Type(game::kMonsterScript)->CreateObject(Find("native", "monsterscript"));
    EXPECT_NE(dynamic_cast<game::MonsterScript*>(monster), nullptr);
    Pin(monster);
  });
}

}  // namespace
