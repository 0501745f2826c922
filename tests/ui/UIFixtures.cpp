#include "UIFixtures.h"

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "tools/ResourceWriter.h"
#include "tools/TuneDataWriter.h"
#include "platform/TuneData.h"

#include "support/ResourceRead.h"

namespace uitest {

void AnimationSet::Load(const tools::TuneBlockBuilder& block, uint32_t at) {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, block.Record(), locals);
  vrk::MemoryInputStream input(body.Data().data(), static_cast<uint32_t>(body.Size()));
  record = new vrk::TuneData;
  ASSERT_TRUE(record->Read(input));
  set = UIAnimationSet::Read(UIRecord::Of(record.Get()).Element(at, 1), "test");
}

tools::UIAnimationDesc Anim(const char* name, float length) {
  tools::UIAnimationDesc a;
  a.nameIndex = static_cast<uint32_t>(tools::UIAnimationNameIndex(name));
  a.length = length;
  return a;
}

}  // namespace uitest

namespace uitest {

UIPackage* ReadPackage(const tools::UIPackageDesc& desc, const char* name) {
  std::vector<std::string> locals;
  const std::vector<uint8_t> body = tools::UIPackageBody(desc, locals);
  return testsupport::ReadWithLocals(body, locals,
                                     [&](vrk::MemoryInputStream& in) { return UIPackage::Read(in, vrk::Symbol(name)); });
}

}  // namespace uitest

namespace uitest {

vrk::RefPtr<vrk::TuneData> ReadTuneRecord(const tools::TuneRecord& record) {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, record, locals);
  vrk::RefPtr<vrk::TuneData> tune(new vrk::TuneData);
  const bool ok =
      testsupport::ReadWithLocals(body.Data(), locals, [&](vrk::MemoryInputStream& in) { return tune->Read(in); });
  if (!ok) {
    ADD_FAILURE() << "the tune record does not read";
    return vrk::RefPtr<vrk::TuneData>();
  }
  return tune;
}

}  // namespace uitest
