#pragma once
// The discrete member of the routing matrices: N discrete inputs, N discrete outputs, and every
// event of input i copied to each output j whose cell (i, j) is on. Cells, names, commands and
// the editor panel are the matrix base's.

#include <cstdint>

#include "modules/audio/routing_matrix.h"

namespace korvane {

class DiscreteMatrix : public Matrix2 {
 public:
  explicit DiscreteMatrix(int size);
  void initialize() override;
  // An output fed by several inputs gets them input by input, each in its own order.
  void process() override;
};

}  // namespace korvane
