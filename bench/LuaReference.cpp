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
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local ps = {}
local function reset()
  for i = 1, 64 do ps[i] = {x = i - 1, y = 10 + (i - 1), vx = 1 + (i - 1) * 0.5, vy = 0.0} end
end
local function step(dt)
  for i = 1, 64 do
    local p = ps[i]
    p.x = p.x + p.vx * dt
    p.vy = p.vy - 9.8 * dt
    p.y = p.y + p.vy * dt
    if p.y < 0 then
      p.y = -p.y
      p.vy = -p.vy
    end
  end
end
local function particle(i)
  local p = ps[i + 1]
  return p.x, p.y, p.vx, p.vy
end
return {sum = sum, nothing = nothing, fib = fib, reset = reset, step = step, particle = particle}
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
  if (lua_pcall(state_, 0, 1, 0) != LUA_OK) Die(state_, "does not run the reference");
  sum_ = Load("sum");
  nothing_ = Load("nothing");
  fib_ = Load("fib");
  reset_ = Load("reset");
  step_ = Load("step");
  particle_ = Load("particle");
  lua_pop(state_, 1);
  ResetParticles();
}

int LuaReference::Load(const char* name) {
  lua_getfield(state_, -1, name);
  return luaL_ref(state_, LUA_REGISTRYINDEX);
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

int64_t LuaReference::Fib(int64_t n) {
  lua_rawgeti(state_, LUA_REGISTRYINDEX, fib_);
  lua_pushinteger(state_, n);
  lua_call(state_, 1, 1);
  const int64_t result = lua_tointeger(state_, -1);
  lua_pop(state_, 1);
  return result;
}

void LuaReference::ResetParticles() {
  lua_rawgeti(state_, LUA_REGISTRYINDEX, reset_);
  lua_call(state_, 0, 0);
}

void LuaReference::StepParticles(double dt) {
  lua_rawgeti(state_, LUA_REGISTRYINDEX, step_);
  lua_pushnumber(state_, dt);
  lua_call(state_, 1, 0);
}

void LuaReference::Particle(int i, double out[4]) {
  lua_rawgeti(state_, LUA_REGISTRYINDEX, particle_);
  lua_pushinteger(state_, i);
  lua_call(state_, 1, 4);
  for (int k = 0; k < 4; ++k) out[k] = lua_tonumber(state_, k - 4);
  lua_pop(state_, 4);
}

}  // namespace bench
