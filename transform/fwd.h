#ifndef TRANSFORM_FWD_H
#define TRANSFORM_FWD_H

/// \file
/// Forward declarations of Matrix, Scene, Skin, stackMatrix, stackNode and
/// Animation, with their global names unless TRANSFORM_NO_GLOBAL_NAMES is
/// defined.
/// \since 2.1.0

// The library's classes declared without their definitions, for headers that
// only pass pointers and references to them. 1.x code that wrote
// `class Matrix;` or `class stackMatrix;` at global scope includes this
// instead: a global class of that name would conflict with the global names
// below, which the full headers declare too. Without this header, write
// `namespace xform { class Matrix; }` and `using xform::Matrix;`.

namespace xform {

class Animation;
class Matrix;
class Scene;
class Skin;
class stackMatrix;
struct stackNode;

}  // namespace xform

// Existing code names the library's types without the namespace. A file that
// has a Matrix of its own (a C library's typedef, an engine's class) defines
// TRANSFORM_NO_GLOBAL_NAMES before including and writes xform::Matrix.
#ifndef TRANSFORM_NO_GLOBAL_NAMES
using xform::Animation;
using xform::Matrix;
using xform::Scene;
using xform::Skin;
using xform::stackMatrix;
using xform::stackNode;
#endif

#endif  // TRANSFORM_FWD_H
