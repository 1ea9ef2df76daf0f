// One call of a depth-less form, chosen by FORM_<name>: compiled by
// CheckDeprecated.cmake, which expects the deprecation to stop it under
// -Werror=deprecated-declarations. Never linked or run.

#include "transform/matrix.h"

bool depthlessCall(Matrix& m) {
#if defined(FORM_viewport)
  static_cast<void>(m);
  Matrix* viewport = Matrix::getViewport(0, 0, 640, 480);
  const bool made = viewport != nullptr;
  delete viewport;
  return made;
#elif defined(FORM_pickRay)
  double origin[3];
  double direction[3];
  return m.getPickRay(320, 240, origin, direction);
#elif defined(FORM_frustumPlanes)
  double planes[6][4];
  return m.getFrustumPlanes(planes);
#else
#error "define FORM_viewport, FORM_pickRay or FORM_frustumPlanes"
#endif
}
