#pragma once
// Time-Domain Convolver: convolves its two audio inputs with each other, block by block. Each
// block is cut into halves of H samples: output 1 carries the full linear convolution (2H - 1
// values, then a 0) of the inputs' first halves, output 2 that of their second halves. Nothing
// is carried from one block to the next; the cost is 2 H^2 multiply-adds per block.

#include "model/zimble.h"

namespace korvane {

class TimeDomainConvolver : public Zimble {
 public:
  TimeDomainConvolver();

  void process() override;
};

}  // namespace korvane
