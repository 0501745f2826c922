// The second reference of the script interpreter's speed: the same integer
// loop, empty call, recursive calls and particle step in LuaJIT with its compiler off, so that only
// LuaJIT's interpreter runs them (what `luajit -joff` runs).
//
// LuaJIT and Lua 5.4 export C functions of the same names (lua_call,
// luaL_newstate, ...), and each calls its own exported functions through
// the dynamic linker: linked into one program beside Lua 5.4, LuaJIT's
// calls would land in Lua 5.4 and the reverse. So LuaJIT's library is
// loaded on first use with a symbol scope of its own (its own functions
// first) and called through the few functions looked up in it.
#pragma once
#include <cstdint>

namespace bench {

class LuaJitReference {
 public:
  // A LuaJIT state with its compiler off and the two functions loaded;
  // aborts when the library is missing or refuses them.
  LuaJitReference();
  ~LuaJitReference();
  LuaJitReference(const LuaJitReference&) = delete;
  LuaJitReference& operator=(const LuaJitReference&) = delete;

  // The loop: n iterations of acc += (n * 3) ^ (n >> 1), n counting down.
  int64_t Sum(int64_t n);
  // A call of a function with no arguments, no body and no result.
  void Nothing();
  // As LuaReference's: recursive Fibonacci, and the particles as tables of
  // fields.
  int64_t Fib(int64_t n);
  void ResetParticles();
  void StepParticles(double dt);
  void Particle(int i, double out[4]);

  struct Api;  // the library's functions this reference calls

 private:
  int Load(const char* name);  // a registry reference to a function of the chunk

  const Api* api_;
  void* state_;  // the lua_State
  int sum_;      // registry references of the functions
  int nothing_;
  int fib_;
  int reset_;
  int step_;
  int particle_;
};

}  // namespace bench
