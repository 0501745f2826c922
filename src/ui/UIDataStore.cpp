#include "ui/UIDataStore.h"

#include "foundation/CommandLine.h"

namespace {

bool IntOption(const char* name) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  return options && options->GetInt(vrk::Symbol(name), 0) != 0;
}

}  // namespace

UIDataStore::UIDataStore() : closedBeta_(IntOption("closedbeta")), lanPressDemo_(IntOption("lanpressdemo")) {}

int32_t UIDataStore::GetValue(const vrk::Symbol& name, int32_t def) const {
  const auto it = values_.find(name);
  return it == values_.end() ? def : it->second;
}
