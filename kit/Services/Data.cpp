#include "kit/Services/Data.h"

namespace Kit {

Data* Data::Clone() const { return new Data; }

AnyDataAdapter& AnyDataAdapter::GetInstance() {
  static AnyDataAdapter adapter;
  return adapter;
}

}  // namespace Kit
