// A C library's header declares its own Matrix as a typedef'd struct; with the
// global names turned off, the transform library can be included beside it.

#include <memory>

typedef struct Matrix {
  float m0, m4, m8, m12;
} Matrix;

#define TRANSFORM_NO_GLOBAL_NAMES
#include <transform/matrix.h>
#include <transform/stackMatrix.h>

int main() {
  const Matrix fromC = {1.0F, 0.0F, 0.0F, 5.0F};
  std::unique_ptr<xform::Matrix> move(xform::Matrix::getTranslation(fromC.m12, 0.0, 0.0));
  xform::stackMatrix stack;
  stack.push(move.get());
  std::unique_ptr<xform::Matrix> product(xform::stackMatrix::concatenate(&stack));
  return product->getPosition(0, 3) == 5.0 ? 0 : 1;
}
