#include "LuaReference.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace bench {

namespace {

// The script benchmark's loop, written as Lua compiles it best: integer
// arithmetic on locals.
const char* const kChunk = R"(
local function sum(n)
  local acc = 0
  while n ~= 0 do
    acc = acc + (n * 3 ~ n >> 1)
    n = n - 1
  end
  return acc
end
local function nothing()
end
return sum, nothing
)";

[[noreturn]] void Die(lua_State* L, const char* what) {
  std::fprintf(stderr, "bench_script: Lua %s: %s\n", what, lua_tostring(L, -1));
  std::abort();
}

}  // namespace

LuaReference::LuaReference() : state_(luaL_newstate()) {
  if (state_ == nullptr) {
    std::fprintf(stderr, "bench_script: no Lua state\n");
    std::abort();
  }
  if (luaL_loadstring(state_, kChunk) != LUA_OK) Die(state_, "does not compile the reference");
  if (lua_pcall(state_, 0, 2, 0) != LUA_OK) Die(state_, "does not run the reference");
  nothing_ = luaL_ref(state_, LUA_REGISTRYINDEX);
  sum_ = luaL_ref(state_, LUA_REGISTRYINDEX);
}

LuaReference::~LuaReference() { lua_close(state_); }

int64_t LuaReference::Sum(int64_t n) {
  lua_rawgeti(state_, LUA_REGISTRYINDEX, sum_);
  lua_pushinteger(state_, n);
  lua_call(state_, 1, 1);
  const int64_t result = lua_tointeger(state_, -1);
  lua_pop(state_, 1);
  return result;
}

void LuaReference::Nothing() {
  lua_rawgeti(state_, LUA_REGISTRYINDEX, nothing_);
  lua_call(state_, 0, 0);
}

}  // namespace bench
