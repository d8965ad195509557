#include "modules/utility/discrete_matrix.h"

#include <algorithm>
#include <bit>

#include "runtime/text.h"

namespace korvane {

namespace {
constexpr int kDiscreteMatrixMaxSize = 64;
constexpr size_t kDiscreteMatrixOutputReserve = 1024;
}  // namespace

DiscreteMatrix::DiscreteMatrix(int size)
    : Matrix2(static_cast<uint32_t>(std::clamp(size, 1, kDiscreteMatrixMaxSize)), false) {
  setPortCounts(PortKind::Discrete, matrixSize(), matrixSize());
  setTypeId("com.korvane.DiscreteMatrix_" + uintToString(matrixSize()));
  setTypeName("Discrete Matrix");
}

void DiscreteMatrix::initialize() {
  Matrix2::initialize();
  for (uint32_t j = 0; j < matrixSize(); ++j)
    discreteOutput(j).reserve(kDiscreteMatrixOutputReserve);
}

void DiscreteMatrix::process() {
  const uint32_t n = matrixSize();
  for (uint32_t j = 0; j < n; ++j) discreteOutput(j).clear();
  for (uint32_t i = 0; i < n; ++i) {
    const std::vector<DiscreteEvent>& in = discreteInput(i);
    if (in.empty()) continue;
    for (uint32_t w = 0; w < rowWords(); ++w) {
      for (uint64_t bits = rowMask(i, w); bits != 0; bits &= bits - 1) {
        std::vector<DiscreteEvent>& out = discreteOutput(64 * w + uint32_t(std::countr_zero(bits)));
        out.insert(out.end(), in.begin(), in.end());
      }
    }
  }
}

}  // namespace korvane
