// A 1.x program's header. It passes the library's types by pointer only, so
// it declared them,
//
//   class Matrix;
//   class stackMatrix;
//
// which 2.0's global names (using xform::Matrix; ...) conflict with. The one
// change for 2.0 is the include below in their place.
#ifndef SCENE_H
#define SCENE_H

#include <transform/fwd.h>

struct SceneNode {
  Matrix* local;
  const SceneNode* parent;
};

// Pushes the local transforms from the root down to node.
void pushPath(stackMatrix& stack, const SceneNode* node);

// New matrix: node's transform in world space; the caller owns it.
Matrix* worldOf(const SceneNode& node);

#endif  // SCENE_H
