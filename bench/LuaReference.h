// The reference the script interpreter's speed is judged against: the same
// integer loop, empty call, recursive calls and particle step in Lua 5.4,
// called from C as the engine calls script functions from native code.
#pragma once
#include <cstdint>

struct lua_State;

namespace bench {

class LuaReference {
 public:
  // A Lua state with the two functions loaded; aborts when Lua refuses them.
  LuaReference();
  ~LuaReference();
  LuaReference(const LuaReference&) = delete;
  LuaReference& operator=(const LuaReference&) = delete;

  // The loop: n iterations of acc += (n * 3) ^ (n >> 1), n counting down.
  int64_t Sum(int64_t n);
  // A call of a function with no arguments, no body and no result.
  void Nothing();
  // Recursive Fibonacci: fib(n) = n below 2, else fib(n - 1) + fib(n - 2).
  int64_t Fib(int64_t n);
  // The particles, a table of fields each: particle i (0-63) at x = i,
  // y = 10 + i, moving at vx = 1 + i / 2, vy = 0.
  void ResetParticles();
  // One step of every particle: x += vx dt, vy -= 9.8 dt, y += vy dt, and a
  // particle below y = 0 bounces (y and vy negated).
  void StepParticles(double dt);
  // Particle i's x, y, vx and vy.
  void Particle(int i, double out[4]);

 private:
  int Load(const char* name);  // a registry reference to a function of the chunk

  lua_State* state_;
  int sum_;  // registry references of the functions
  int nothing_;
  int fib_;
  int reset_;
  int step_;
  int particle_;
};

}  // namespace bench
