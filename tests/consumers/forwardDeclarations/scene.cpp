// The program's header first, then the library's.
#include "scene.h"

#include <transform/matrix.h>
#include <transform/stackMatrix.h>

void pushPath(stackMatrix& stack, const SceneNode* node) {
  if (node == nullptr) {
    return;
  }
  pushPath(stack, node->parent);
  stack.push(node->local);
}

Matrix* worldOf(const SceneNode& node) {
  stackMatrix stack;
  pushPath(stack, &node);
  return stackMatrix::concatenate(&stack);
}
