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

UIDataStore::~UIDataStore() {
  for (auto& [id, value] : intValues_) delete value;
}

void UIDataStore::SetValue(uint32_t id, UIIntValue* value) {
  UIIntValue*& slot = intValues_[id];
  if (slot != value) delete slot;
  slot = value;
}

void UIDataStore::RemoveValue(uint32_t id) {
  const auto it = intValues_.find(id);
  if (it == intValues_.end()) return;
  delete it->second;
  intValues_.erase(it);
}

UIIntValue* UIDataStore::GetValue(uint32_t id) const {
  const auto it = intValues_.find(id);
  return it == intValues_.end() ? nullptr : it->second;
}
