// The world module: a global record of four floats that scripts hand to
// the world (the world's effects read it).
#pragma once

namespace vrk {

class WorldModule {
 public:
  // The global module, made on first use.
  static WorldModule& Get();
  // Takes the record (four floats).
  void Set(const float record[4]);
  const float* GetRecord() const { return record_; }

 private:
  float record_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace vrk
