// Builds two matrices from constant tables, pushes them on a stack, prints
// both, then prints the product that concatenating the stack yields.

#include "transform/matrix.h"
#include "transform/stackMatrix.h"

namespace {

const double tableA[4][4] = {
    {4, 0, 8, 1},
    {0, 5, 0, 0},
    {0, 0, 6, 7},
    {1, 1, 0, 1},
};

const double tableB[4][4] = {
    {2, 0, 8, 1},
    {0, 3, 0, 0},
    {0, 4, 6, 7},
    {1, 1, 6, 1},
};

void copyTable(const double (&from)[4][4], double (&to)[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      to[r][c] = from[r][c];
    }
  }
}

}  // namespace

int main() {
  auto* stack = new stackMatrix();

  double valuesA[4][4];
  copyTable(tableA, valuesA);
  auto* a = new Matrix(valuesA);

  double valuesB[4][4];
  copyTable(tableB, valuesB);
  auto* b = new Matrix(valuesB);

  stack->push(a);
  stack->push(b);

  a->printMatrix();
  b->printMatrix();

  Matrix* product = stackMatrix::concatenate(stack);
  product->printMatrix();

  // The stack and the three matrices live until the process ends.
  return 0;
}
