// Resource override files (".dir"): the text parsed into the override tree,
// then looked up as the resolver does.
#include "fuzz/FuzzTarget.h"
#include "foundation/SymbolManager.h"
#include "platform/ResourcePaths.h"
#include "fuzz/support/BodyInput.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(dir_file) {
  console::test::RunOnEe([&] {
    vrk::SymbolManager::Create();
    {
      ResourcePaths paths("/proj/vx2/");
      paths.SetLoadOverrideFile(false);
      paths.AddVariant(vrk::Symbol("french"));
      paths.ParseOverrideText(reinterpret_cast<const char*>(data), fuzz::CappedSize(size));
      for (const char* path : {"objects/sign.mdl", "objects", "a/b/c", ""})
        for (int variant = 0; variant < 3; ++variant) paths.HasOverrideFlag(path, variant, 2);
      paths.ResolvePath(3, "sign");
    }
    vrk::SymbolManager::Release();
  });
}
