// The "modldata" type: the model data that models are built from. Start-up
// creates it with its flag false.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class ModelDataType : public Singleton<ModelDataType> {
 public:
  static constexpr MemCategory kCategory = kMemModel;
  explicit ModelDataType(bool flag) : flag_(flag) {}
  bool GetFlag() const { return flag_; }

 private:
  bool flag_;
};

inline void CreateModelDataType(bool flag) { ModelDataType::Create(flag); }
inline void DestroyModelDataType() { ModelDataType::Destroy(); }

}  // namespace vrk
