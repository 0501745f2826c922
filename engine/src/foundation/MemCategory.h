// Memory categories: the small number (0..255) every allocation names. The
// category travels with the request for the callers' bookkeeping; no
// allocator records it. Names are display texts the table does not own.
//
// VRK_MEM_CATEGORIES is the one list of the categories: number, constant
// (kMem<Name>), display name and who names it. The engine's names are in the
// table from load; the game names its own during start-up, and the
// multiplayer program adds its two.
#pragma once
#include <cstdint>

namespace vrk {

using MemCategory = uint32_t;

inline constexpr uint32_t kNumMemCategories = 256;
// The allocators' own chunks (pool and stack chunks, the handle table). It
// has no name.
inline constexpr MemCategory kAllocatorCategory = 255;

// Who names a category: the engine at load, the game (both programs) at
// start-up, or the multiplayer program only.
enum class MemCategoryOwner : uint8_t { Engine, Game, Multiplayer };

// X(number, Name, "display name", owner)
#define VRK_MEM_CATEGORIES(X) \
  X(  0, Misc,                 "Misc",                    Engine) \
  X(  1, Debug,                "Debug",                   Engine) \
  X(  2, String,               "String",                  Engine) \
  X(  3, Symbol,               "Symbol",                  Engine) \
  X(  4, ETune,                "ETune",                   Engine) \
  X(  5, Keyword,              "Keyword",                 Engine) \
  X(  6, VrkSys,               "vrkSys",                  Engine) \
  X(  7, VrkApp,               "vrkApp",                  Engine) \
  X(  8, VrkRender,            "vrkRender",               Engine) \
  X(  9, VrkAnim,              "vrkAnim",                 Engine) \
  X( 10, VrkInput,             "vrkInput",                Engine) \
  X( 11, VrkScene,             "vrkScene",                Engine) \
  X( 12, VrkSound,             "vrkSound",                Engine) \
  X( 13, VrkScript,            "vrkScript",               Engine) \
  X( 14, VrkFile,              "vrkFile",                 Engine) \
  X( 15, VrkMovie,             "vrkMovie",                Engine) \
  X( 16, VrkNet,               "vrkNet",                  Engine) \
  X( 17, Model,                "Model",                   Engine) \
  X( 18, RModel,               "R.Model",                 Engine) \
  X( 19, CModelMain,           "C.Model Main",            Engine) \
  X( 20, CModelVert,           "C.Model Vert",            Engine) \
  X( 21, CModelNormal,         "C.Model Normal",          Engine) \
  X( 22, CModelFace,           "C.Model Face",            Engine) \
  X( 23, CModelBsp,            "C.Model BSP",             Engine) \
  X( 24, CModelAttr,           "C.Model Attr",            Engine) \
  X( 25, CModelMisc,           "C.Model Misc",            Engine) \
  X( 26, CollCds,              "Coll CDs",                Engine) \
  X( 27, CollCdLists,          "Coll cd lists",           Engine) \
  X( 28, CollCdConstr,         "Coll cd constr",          Engine) \
  X( 29, CollTerrTree,         "Coll terr tree",          Engine) \
  X( 30, CollManager,          "Coll manager",            Engine) \
  X( 31, CollAttr,             "Coll attr",               Engine) \
  X( 32, CollNBody,            "Coll nbody",              Engine) \
  X( 33, CollMisc,             "Coll misc",               Engine) \
  X( 34, CollTemp,             "Coll temp",               Engine) \
  X( 35, Texture,              "Texture",                 Engine) \
  X( 36, AnimReel,             "AnimReel",                Engine) \
  X( 37, Animation,            "Animation",               Engine) \
  X( 38, Terrain,              "Terrain",                 Engine) \
  X( 39, Cell,                 "Cell",                    Engine) \
  X( 40, Sound,                "Sound",                   Engine) \
  X( 41, SoundInst,            "Sound Inst",              Engine) \
  X( 42, Effect,               "Effect",                  Engine) \
  X( 43, EffectInst,           "Effect Inst",             Engine) \
  X( 44, EffectHeightMp,       "Effect HeightMp",         Engine) \
  X( 45, GlowEffect,           "Glow Effect",             Engine) \
  X( 46, ScriptId,             "Script ID",               Engine) \
  X( 47, ScriptType,           "Script Type",             Engine) \
  X( 48, ScriptSource,         "Script Source",           Engine) \
  X( 49, ScriptInst,           "Script Inst",             Engine) \
  X( 50, RenderBuffers,        "Render Buffers",          Engine) \
  X( 51, RenderList,           "Render List",             Engine) \
  X( 52, DDRender,             "DD Render",               Engine) \
  X( 53, RenderObject,         "Render Object",           Engine) \
  X( 54, RenderInst,           "Render Inst",             Engine) \
  X( 55, Sprite,               "Sprite",                  Engine) \
  X( 56, XBoxTextures,         "XBox Textures",           Engine) \
  X( 57, XBoxVertices,         "XBox Vertices",           Engine) \
  X( 58, XBoxInstVtxCol,       "XBox InstVtxCol",         Engine) \
  X( 59, XBoxIndices,          "XBox Indices",            Engine) \
  X( 60, XBoxRenderData,       "XBox RenderData",         Engine) \
  X( 61, XBoxXtlHeap,          "XBox XTL Heap",           Engine) \
  X( 62, XBoxXtlPhysical,      "XBox XTL Physical",       Engine) \
  X( 63, XBoxXtlWriteCombined, "XBox XTL WriteCombined",  Engine) \
  X( 64, StlArray,             "STL Array",               Engine) \
  X( 65, StlList,              "STL List",                Engine) \
  X( 66, StlMap,               "STL Map",                 Engine) \
  X( 67, StlMisc,              "STL Misc",                Engine) \
  X( 68, AnimationInst,        "Animation Inst",          Engine) \
  X( 69, Entities,             "Entities",                Engine) \
  X( 70, Msg,                  "Msg",                     Engine) \
  X( 71, Replay,               "Replay",                  Engine) \
  X( 72, Test,                 "Test",                    Engine) \
  X( 73, Creature,             "Creature",                Game) \
  X( 74, CreatureCore,         "Creature Core",           Game) \
  X( 75, CreatureFactories,    "Creature Factories",      Game) \
  X( 76, CreatureGroups,       "Creature Groups",         Game) \
  X( 77, CreatureLighting,     "Creature Lighting",       Game) \
  X( 78, Behaviors,            "Behaviors",               Game) \
  X( 79, Camera,               "Camera",                  Game) \
  X( 80, Input,                "Input",                   Game) \
  X( 81, Planner,              "Planner",                 Game) \
  X( 82, PlannerNode,          "Planner Node",            Game) \
  X( 83, PlannerConnect,       "Planner Connect",         Game) \
  X( 84, PlannerEci,           "Planner ECI",             Game) \
  X( 85, PlannerBlock,         "Planner Block",           Game) \
  X( 86, PlannerManager,       "Planner Manager",         Game) \
  X( 87, Region,               "Region",                  Game) \
  X( 88, SenseLosMap,          "Sense LOSMap",            Game) \
  X( 89, Save,                 "Save",                    Game) \
  X( 90, UI,                   "UI",                      Game) \
  X( 91, Cinematic,            "Cinematic",               Game) \
  X( 92, GGCommon,             "GGCommon",                Game) \
  X( 93, Game,                 "Game",                    Game) \
  X( 94, Conversation,         "Conversation",            Game) \
  X( 95, GameFlow,             "GameFlow",                Game) \
  X( 96, GameNet,              "GameNet",                 Game) \
  X( 97, HackGame,             "Hack Game",               Game) \
  X( 98, LevelMap,             "Level Map",               Game) \
  X( 99, LockpickGame,         "Lockpick Game",           Game) \
  X(100, KeySet,               "KeySet",                  Game) \
  X(101, Player,               "Player",                  Game) \
  X(102, AI,                   "AI",                      Game) \
  X(103, QuillMark,            "QuillMark",               Game) \
  X(104, Network,              "Network",                 Multiplayer) \
  X(105, Lobby,                "Lobby",                   Multiplayer)

#define VRK_MEM_CATEGORY_CONSTANT(number, ident, text, owner) inline constexpr MemCategory kMem##ident = number;
VRK_MEM_CATEGORIES(VRK_MEM_CATEGORY_CONSTANT)
#undef VRK_MEM_CATEGORY_CONSTANT

struct MemCategoryInfo {
  MemCategory number;
  const char* name;
  MemCategoryOwner owner;
};

// The list's entry for a category, or null when the list has none.
const MemCategoryInfo* FindMemCategory(MemCategory number);
// Names every listed category of one owner in the table.
void NameMemCategories(MemCategoryOwner owner);

// Index i is taken modulo 256. An unnamed category reads as "".
void SetMemCategoryName(uint32_t i, const char* text);
const char* GetMemCategoryName(uint32_t i);

}  // namespace vrk
