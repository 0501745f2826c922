#include "LuaJitReference.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

// LuaJIT's own headers (the build puts them on this library's path alone):
// its types, constants and prototypes; the functions are looked up, never
// linked (see the header).
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
#include <lualib.h>
}

#ifndef VX_LUAJIT_LIBRARY
#error "VX_LUAJIT_LIBRARY names LuaJIT's shared library"
#endif

namespace bench {

// The functions the reference calls, with LuaJIT's own prototypes.
struct LuaJitReference::Api {
  decltype(&::luaL_newstate) newState;
  decltype(&::luaL_openlibs) openLibs;
  decltype(&::luaJIT_setmode) setMode;
  decltype(&::luaL_loadstring) loadString;
  decltype(&::lua_pcall) pcall;
  decltype(&::lua_call) call;
  decltype(&::luaL_ref) ref;
  decltype(&::lua_rawgeti) rawGetI;
  decltype(&::lua_pushinteger) pushInteger;
  decltype(&::lua_pushnumber) pushNumber;
  decltype(&::lua_tointeger) toInteger;
  decltype(&::lua_tonumber) toNumber;
  decltype(&::lua_getfield) getField;
  decltype(&::lua_settop) setTop;
  decltype(&::lua_tolstring) toLString;
  decltype(&::lua_close) close;
};

namespace {

// The loop as LuaJIT's interpreter runs it best: locals, and the bit
// library's functions (LuaJIT's integer bit operations) held in upvalues.
// The chunk refuses to load while the compiler is on.
const char* const kChunk = R"(
assert(not jit.status(), "the JIT compiler is on")
local bxor, arshift = bit.bxor, bit.arshift
local function sum(n)
  local acc = 0
  while n ~= 0 do
    acc = acc + bxor(n * 3, arshift(n, 1))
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

[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "bench_script: LuaJIT %s: %s\n", what, detail ? detail : "");
  std::abort();
}

template <class F>
void Find(void* library, const char* name, F* out) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) Fail("has no function", name);
  *out = reinterpret_cast<F>(symbol);
}

// Loads the library once, its own symbols first (RTLD_DEEPBIND) and kept
// out of the program's scope (RTLD_LOCAL), and looks the functions up.
const LuaJitReference::Api& TheApi() {
  static const LuaJitReference::Api api = [] {
    void* library = dlopen(VX_LUAJIT_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (library == nullptr) Fail("does not load", dlerror());
    LuaJitReference::Api a{};
    Find(library, "luaL_newstate", &a.newState);
    Find(library, "luaL_openlibs", &a.openLibs);
    Find(library, "luaJIT_setmode", &a.setMode);
    Find(library, "luaL_loadstring", &a.loadString);
    Find(library, "lua_pcall", &a.pcall);
    Find(library, "lua_call", &a.call);
    Find(library, "luaL_ref", &a.ref);
    Find(library, "lua_rawgeti", &a.rawGetI);
    Find(library, "lua_pushinteger", &a.pushInteger);
    Find(library, "lua_pushnumber", &a.pushNumber);
    Find(library, "lua_tointeger", &a.toInteger);
    Find(library, "lua_tonumber", &a.toNumber);
    Find(library, "lua_getfield", &a.getField);
    Find(library, "lua_settop", &a.setTop);
    Find(library, "lua_tolstring", &a.toLString);
    Find(library, "lua_close", &a.close);
    return a;
  }();
  return api;
}

lua_State* L(void* state) { return static_cast<lua_State*>(state); }

}  // namespace

LuaJitReference::LuaJitReference() : api_(&TheApi()), state_(api_->newState()) {
  lua_State* s = L(state_);
  if (s == nullptr) Fail("has no state", nullptr);
  api_->openLibs(s);
  // The compiler off for the whole engine: only the interpreter runs.
  if (api_->setMode(s, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF) == 0) Fail("keeps its compiler on", nullptr);
  if (api_->loadString(s, kChunk) != 0) Fail("does not compile the reference", api_->toLString(s, -1, nullptr));
  if (api_->pcall(s, 0, 1, 0) != 0) Fail("does not run the reference", api_->toLString(s, -1, nullptr));
  sum_ = Load("sum");
  nothing_ = Load("nothing");
  fib_ = Load("fib");
  reset_ = Load("reset");
  step_ = Load("step");
  particle_ = Load("particle");
  api_->setTop(s, -2);  // pops the chunk's table
  ResetParticles();
}

int LuaJitReference::Load(const char* name) {
  lua_State* s = L(state_);
  api_->getField(s, -1, name);
  return api_->ref(s, LUA_REGISTRYINDEX);
}

LuaJitReference::~LuaJitReference() { api_->close(L(state_)); }

int64_t LuaJitReference::Sum(int64_t n) {
  lua_State* s = L(state_);
  api_->rawGetI(s, LUA_REGISTRYINDEX, sum_);
  api_->pushInteger(s, static_cast<lua_Integer>(n));
  api_->call(s, 1, 1);
  const int64_t result = api_->toInteger(s, -1);
  api_->setTop(s, -2);  // pops the result
  return result;
}

void LuaJitReference::Nothing() {
  lua_State* s = L(state_);
  api_->rawGetI(s, LUA_REGISTRYINDEX, nothing_);
  api_->call(s, 0, 0);
}

int64_t LuaJitReference::Fib(int64_t n) {
  lua_State* s = L(state_);
  api_->rawGetI(s, LUA_REGISTRYINDEX, fib_);
  api_->pushInteger(s, static_cast<lua_Integer>(n));
  api_->call(s, 1, 1);
  const int64_t result = api_->toInteger(s, -1);
  api_->setTop(s, -2);
  return result;
}

void LuaJitReference::ResetParticles() {
  lua_State* s = L(state_);
  api_->rawGetI(s, LUA_REGISTRYINDEX, reset_);
  api_->call(s, 0, 0);
}

void LuaJitReference::StepParticles(double dt) {
  lua_State* s = L(state_);
  api_->rawGetI(s, LUA_REGISTRYINDEX, step_);
  api_->pushNumber(s, dt);
  api_->call(s, 1, 0);
}

void LuaJitReference::Particle(int i, double out[4]) {
  lua_State* s = L(state_);
  api_->rawGetI(s, LUA_REGISTRYINDEX, particle_);
  api_->pushInteger(s, i);
  api_->call(s, 1, 4);
  for (int k = 0; k < 4; ++k) out[k] = api_->toNumber(s, k - 4);
  api_->setTop(s, -5);
}

}  // namespace bench
