// Value graphs in their text form, parsed and played.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "foundation/RefObject.h"
#include "platform/ValueGraph.h"
#include "fuzz/support/BodyInput.h"

VX_FUZZ_TARGET(value_graph) {
  if (size == 0) return;
  const int dimension = 1 + data[0] % vrk::ValueGraph::kMaxTextDimension;
  const std::string text(reinterpret_cast<const char*>(data + 1), fuzz::CappedSize(size - 1));
  bool ok = false;
  vrk::RefPtr<vrk::ValueGraph> graph(new vrk::ValueGraph(ok, text.c_str(), dimension, 0));
  if (!ok) return;
  float out[vrk::ValueGraph::kMaxTextDimension + 2];
  graph->Start();
  for (int i = 0; i < 8; ++i) {
    graph->Advance(0.37f);
    graph->Evaluate(out);
  }
  graph->Stop();
}
