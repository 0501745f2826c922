#include "ui/UIDataStore.h"

#include "foundation/CommandLine.h"

namespace {

int32_t OptionFlag(const char* name) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  return options != nullptr && options->GetInt(vrk::Symbol(name), 0) != 0 ? 1 : 0;
}

}  // namespace

UIDataStore* UIDataStore::Create() {
  const bool existed = Get() != nullptr;
  UIDataStore* store = vrk::Singleton<UIDataStore>::Create();
  if (store == nullptr || existed) return store;
  store->SetValue(kBuildFlag, new UIIntValue(0));
  store->SetValue(kClosedBeta, new UIIntValue(OptionFlag("closedbeta")));
  store->SetValue(kLanPressDemo, new UIIntValue(OptionFlag("lanpressdemo")));
  return store;
}

UIDataStore::UIDataStore() = default;

UIDataStore::~UIDataStore() {
  for (auto& [id, value] : intValues_) delete value;
  for (auto& [id, value] : floatValues_) delete value;
}

template <class V>
void UIDataStore::Set(ValueMap<V>& map, uint32_t id, V* value) {
  V*& slot = map[id];
  if (slot != value) delete slot;
  slot = value;
}

template <class V>
void UIDataStore::Remove(ValueMap<V>& map, uint32_t id) {
  const auto it = map.find(id);
  if (it == map.end()) return;
  delete it->second;
  map.erase(it);
}

template <class V>
V* UIDataStore::Find(const ValueMap<V>& map, uint32_t id) {
  const auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

void UIDataStore::SetValue(uint32_t id, UIIntValue* value) { Set(intValues_, id, value); }
void UIDataStore::RemoveValue(uint32_t id) { Remove(intValues_, id); }
UIIntValue* UIDataStore::GetValue(uint32_t id) const { return Find(intValues_, id); }
void UIDataStore::SetFloat(uint32_t id, UIFloatValue* value) { Set(floatValues_, id, value); }
void UIDataStore::RemoveFloat(uint32_t id) { Remove(floatValues_, id); }
UIFloatValue* UIDataStore::GetFloat(uint32_t id) const { return Find(floatValues_, id); }

bool UIDataStore::Flag(uint32_t id) const {
  const UIIntValue* value = GetValue(id);
  return value != nullptr && value->current != 0;
}
