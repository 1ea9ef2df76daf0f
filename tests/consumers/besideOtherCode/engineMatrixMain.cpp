// Uses the library as every existing program does, with its global names,
// in the same program as the engine's own Matrix of engineMatrix.cpp.

#include <transform/matrix.h>
#include <transform/stackMatrix.h>

#include <memory>

bool engineMatrixWorks();

int main() {
  std::unique_ptr<Matrix> zero(new Matrix());
  std::unique_ptr<Matrix> move(Matrix::getTranslation(1.0, 2.0, 3.0));
  stackMatrix stack;
  stack.push(move.get());
  std::unique_ptr<Matrix> product(stackMatrix::concatenate(&stack));
  const bool libraryWorks = zero->getPosition(0, 0) == 0.0 && product->getPosition(2, 3) == 3.0;
  return libraryWorks && engineMatrixWorks() ? 0 : 1;
}
