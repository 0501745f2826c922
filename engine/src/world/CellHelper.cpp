#include "world/CellHelper.h"

#include "platform/TuneData.h"

namespace vrk {

CellHelper::CellHelper() {
  if (TuneDataType* type = GetTuneDataType()) record_ = FindTuneData(type, Symbol("cellhelper"));
}

}  // namespace vrk
