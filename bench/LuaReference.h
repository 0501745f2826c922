// The reference the script interpreter's speed is judged against: the same
// integer loop and the same empty call in Lua 5.4, called from C as the
// engine calls script functions from native code.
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

 private:
  lua_State* state_;
  int sum_;      // registry references of the two functions
  int nothing_;
};

}  // namespace bench
