// The game's remote methods received from outside: every method of every
// game DO class (inherited ones on each class that inherits them), run by
// its class's dispatch with argument bytes from the input, on a master or
// on a copy that is no master, as a call from station 2. The input's form
// and the match the calls reach are GameRmcScene's; the kit is started for
// each input and stopped after it.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/GameRmcScene.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/Plugins/Message.h"

namespace {

void Call(fuzz::GameRmcScene& scene, const uint8_t* data, size_t size) {
  if (size < 2) return;
  static const std::vector<fuzz::GameRmcMethod> methods = fuzz::GameRmcMethods();
  if (methods.empty()) __builtin_trap();
  const fuzz::GameRmcMethod& method = methods[data[0] % methods.size()];
  Kit::DOClass* descriptor = Kit::DOClass::FindDOClass(*method.cls->classId);
  if (descriptor == nullptr) __builtin_trap();
  const bool onMaster = (data[1] & fuzz::kGameRmcOnMaster) != 0;
  Kit::DuplicatedObject* target = scene.Target(*method.cls, onMaster);
  if (target == nullptr) __builtin_trap();
  Kit::Message args;
  args.AddUInt8Array(data + 2, static_cast<uint32_t>(size - 2));
  Kit::Message in(new Kit::Buffer(*args.GetBuffer()));
  const Kit::DOHandle caller = Kit::DOHandle::Make(
      Kit::DOCoreDDLDeclarations::Get().GetClassID(Kit::DOCoreDDLDeclarations::kStation), fuzz::kGameRmcCaller);
  // Run as a received call is, without the kit's role checks: the
  // receivers' own checks are what is fuzzed.
  Kit::CallMethodOperation op(1, 0, caller, target->GetHandle(), method.Id(), &in);
  op.Execute();
}

}  // namespace

VX_FUZZ_TARGET(game_rmc) {
  fuzz::GameRmcScene scene;
  if (!scene.Start()) __builtin_trap();
  Call(scene, data, size);
  scene.Stop();
}
