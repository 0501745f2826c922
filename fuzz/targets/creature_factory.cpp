// Creature factories: a symbol list and a body read first as the class
// template of "fuzzed", then (from the start of the body again) as its
// "cretrfac" record, which builds the factory from that template; then the
// lookups with and without the loading-error fallback.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/ResourceType.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/services/WorldLookups.h"

namespace {

// Every name is a loaded model, so the fuzzed model sets are all built.
class AnyModelType : public ::ResourceType {
 public:
  AnyModelType() : ::ResourceType("model"), model_(new vrk::RefObject()) {}
  vrk::RefObject* Find(const vrk::Symbol&) override { return model_.Get(); }

 private:
  vrk::RefPtr<vrk::RefObject> model_;
};

}  // namespace

VX_FUZZ_TARGET(creature_factory) {
  if (size == 0) return;
  CreateStreamManager();
  vrk::BehaviorRegistry::Create();
  vrk::CreateEtpDataType();
  vrk::CreateTuneDataType();
  vrk::CreateDefIntroType();
  auto* models = new AnyModelType();
  vrk::CreatureFactoryType::Create();
  {
    const vrk::Symbol name("fuzzed");
    vrk::RefPtr<vrk::RefObject> classTemplate;
    vrk::RefPtr<vrk::RefObject> factory;
    {
      fuzz::BodyInput body(data, size);
      classTemplate = vrk::GetEtpDataType()->Read(body.Input(), name);
    }
    {
      fuzz::BodyInput body(data, size);
      factory = vrk::CreatureFactoryType::Get()->Read(body.Input(), name);
    }
    vrk::RefPtr<vrk::RefObject> found(vrk::FindCreatureFactoryBySymbol(vrk::Symbol("other")));
    vrk::FindExistingCreatureFactory(name);
    if (auto* f = static_cast<vrk::CreatureFactory*>(factory.Get())) {
      vrk::CreatureClass::GetData(f);
      f->GetInstanceLimit();
    }
  }
  vrk::CreatureFactoryType::Destroy();
  delete models;
  vrk::DestroyDefIntroType();
  vrk::DestroyTuneDataType();
  vrk::DestroyEtpDataType();
  vrk::BehaviorRegistry::Destroy();
  DestroyStreamManager();
}
