// From clip space to the window and back: the viewport transform, projecting
// and unprojecting points, the line of sight under a window point, and the
// planes that bound what a camera sees.

#include <cmath>
#include <memory>

#include "transform/direction.h"
#include "transform/matrix.h"

namespace xform {

namespace {

using ClipDepth = Matrix::ClipDepth;

// The window depths of the near and the far plane: a viewport maps -1..1
// clip depth through (z + 1) / 2 and the other two ranges as they are.
bool windowDepths(ClipDepth depth, double& nearDepth, double& farDepth) {
  switch (depth) {
    case ClipDepth::minusOneToOne:
    case ClipDepth::zeroToOne:
      nearDepth = 0.0;
      farDepth = 1.0;
      return true;
    case ClipDepth::oneToZero:
      nearDepth = 1.0;
      farDepth = 0.0;
      return true;
  }
  return false;
}

// point / its w, if w is not 0 and the quotients are finite.
bool dividedByW(const double (&point)[4], double (&result)[3]) {
  if (point[3] == 0.0) {
    return false;
  }
  double quotient[3];
  for (int i = 0; i < 3; ++i) {
    quotient[i] = point[i] / point[3];
  }
  if (!detail::isFinite(quotient)) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    result[i] = quotient[i];
  }
  return true;
}

// (a, b, c, d) scaled so (a, b, c) has length 1, dividing by the largest
// magnitude first so the squares cannot overflow. False if (a, b, c) is zero
// or the plane does not come out finite.
bool normalisePlane(double (&plane)[4]) {
  const double largest =
      std::fmax(std::fabs(plane[0]), std::fmax(std::fabs(plane[1]), std::fabs(plane[2])));
  if (largest == 0.0) {
    return false;
  }
  double scaled[4];
  for (int k = 0; k < 4; ++k) {
    scaled[k] = plane[k] / largest;
  }
  const double length =
      std::sqrt(scaled[0] * scaled[0] + scaled[1] * scaled[1] + scaled[2] * scaled[2]);
  for (int k = 0; k < 4; ++k) {
    plane[k] = scaled[k] / length;
    if (!std::isfinite(plane[k])) {
      return false;
    }
  }
  return true;
}

}  // namespace

Matrix* Matrix::getViewport(double x, double y, double width, double height) {
  return getViewport(x, y, width, height, ClipDepth::minusOneToOne);
}

Matrix* Matrix::getViewport(double x, double y, double width, double height, ClipDepth depth) {
  // Window depth = depthScale z + depthOffset.
  double depthScale = 1.0;
  double depthOffset = 0.0;
  switch (depth) {
    case ClipDepth::minusOneToOne:
      depthScale = 0.5;
      depthOffset = 0.5;
      break;
    case ClipDepth::zeroToOne:
    case ClipDepth::oneToZero:
      break;
    default:
      return nullptr;
  }
  const double centreX = x + width / 2.0;
  const double centreY = y + height / 2.0;
  if (width == 0.0 || height == 0.0 || !std::isfinite(width) || !std::isfinite(height) ||
      !std::isfinite(centreX) || !std::isfinite(centreY)) {
    return nullptr;
  }
  const double viewport[4][4] = {
      {width / 2.0, 0.0, 0.0, centreX},
      {0.0, height / 2.0, 0.0, centreY},
      {0.0, 0.0, depthScale, depthOffset},
      {0.0, 0.0, 0.0, 1.0},
  };
  return new Matrix(viewport);
}

bool Matrix::projectPoint(const double (&point)[3], double (&result)[3]) const {
  double image[4] = {point[0], point[1], point[2], 1.0};
  multiplyPoint(image, image);
  return dividedByW(image, result);
}

bool Matrix::getPickRay(double windowX, double windowY, double (&origin)[3],
                        double (&direction)[3]) const {
  return getPickRay(windowX, windowY, ClipDepth::minusOneToOne, origin, direction);
}

bool Matrix::getPickRay(double windowX, double windowY, ClipDepth depth, double (&origin)[3],
                        double (&direction)[3]) const {
  double nearDepth = 0.0;
  double farDepth = 0.0;
  if (!windowDepths(depth, nearDepth, farDepth) || !std::isfinite(windowX) ||
      !std::isfinite(windowY)) {
    return false;
  }
  const std::unique_ptr<Matrix> unproject(getInverse());
  if (unproject == nullptr) {
    return false;
  }
  // Three points of the line of sight: on the near plane, on the far plane
  // (at infinity, w = 0, for an infinite far plane) and halfway between in
  // window depth, which always lies at a finite distance beyond the near one.
  double nearPoint[4] = {windowX, windowY, nearDepth, 1.0};
  double farPoint[4] = {windowX, windowY, farDepth, 1.0};
  double midPoint[4] = {windowX, windowY, (nearDepth + farDepth) / 2.0, 1.0};
  unproject->multiplyPoint(nearPoint, nearPoint);
  unproject->multiplyPoint(farPoint, farPoint);
  unproject->multiplyPoint(midPoint, midPoint);
  // Each w is the reciprocal of that point's clip w, which grows with the
  // distance in front of a perspective eye: a far point nearer the eye than
  // the near one is what a depth range other than the projection's looks
  // like, and the ray would run from beyond the far plane back to the eye.
  // An orthographic projection has one w everywhere; the margin keeps
  // rounding in the inverse from refusing one.
  constexpr double kDepthOrderMargin = 1.0 + 0x1p-40;
  if (std::fabs(farPoint[3]) > std::fabs(nearPoint[3]) * kDepthOrderMargin) {
    return false;
  }
  double start[3];
  double middle[3];
  if (!dividedByW(nearPoint, start) || !dividedByW(midPoint, middle)) {
    return false;
  }
  // The far point gives the direction best, the two points being furthest
  // apart; at infinity its x, y, z are the direction itself. Its w may come
  // out of the inverse as a tiny number of either sign instead of 0, so the
  // sign is taken from the finite point halfway.
  double along[3];
  double end[3];
  if (dividedByW(farPoint, end)) {
    for (int i = 0; i < 3; ++i) {
      along[i] = end[i] - start[i];
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      along[i] = farPoint[i];
    }
  }
  const double towardsFar[3] = {middle[0] - start[0], middle[1] - start[1], middle[2] - start[2]};
  if (detail::dot(along, towardsFar) < 0.0) {
    for (double& component : along) {
      component = -component;
    }
  }
  if (!detail::isFinite(along) || detail::isZero(along)) {
    return false;
  }
  detail::normalise(along);
  if (!detail::isFinite(along)) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    origin[i] = start[i];
    direction[i] = along[i];
  }
  return true;
}

bool Matrix::getFrustumPlanes(double (&planes)[6][4]) const {
  return getFrustumPlanes(planes, ClipDepth::minusOneToOne);
}

bool Matrix::getFrustumPlanes(double (&planes)[6][4], ClipDepth depth) const {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!std::isfinite(rowTable[r][c])) {
        return false;
      }
    }
  }
  // A clip-space point (x, y, z, w) is inside when -w <= x <= w and
  // -w <= y <= w, and its depth lies in the range's bounds: -w <= z <= w
  // for -1..1, 0 <= z <= w for the other two, whose near plane is z = 0 for
  // 0..1 and z = w for reversed depth. Each bound is a row combination >= 0.
  const double* x = rowTable[0];
  const double* y = rowTable[1];
  const double* z = rowTable[2];
  const double* w = rowTable[3];
  double found[6][4];
  for (int k = 0; k < 4; ++k) {
    found[0][k] = w[k] + x[k];
    found[1][k] = w[k] - x[k];
    found[2][k] = w[k] + y[k];
    found[3][k] = w[k] - y[k];
    switch (depth) {
      case ClipDepth::minusOneToOne:
        found[4][k] = w[k] + z[k];
        found[5][k] = w[k] - z[k];
        break;
      case ClipDepth::zeroToOne:
        found[4][k] = z[k];
        found[5][k] = w[k] - z[k];
        break;
      case ClipDepth::oneToZero:
        found[4][k] = w[k] - z[k];
        found[5][k] = z[k];
        break;
      default:
        return false;
    }
  }
  constexpr int kFar = 5;
  for (int p = 0; p < 6; ++p) {
    double(&plane)[4] = found[p];
    const bool atInfinity =
        p == kFar && plane[0] == 0.0 && plane[1] == 0.0 && plane[2] == 0.0 && plane[3] > 0.0;
    if (atInfinity) {
      plane[0] = 0.0;
      plane[1] = 0.0;
      plane[2] = 0.0;
      plane[3] = 1.0;
    } else if (!normalisePlane(plane)) {
      return false;
    }
  }
  for (int p = 0; p < 6; ++p) {
    for (int k = 0; k < 4; ++k) {
      planes[p][k] = found[p][k];
    }
  }
  return true;
}

}  // namespace xform
