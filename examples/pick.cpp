#include <transform/matrix.h>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>

struct Sphere {
  const char* name;
  double centre[3];
  double radius;
};

// How far along the ray (a unit direction) it enters the sphere, or -1 if it
// misses it.
double entryDistance(const double (&origin)[3], const double (&direction)[3], const Sphere& s) {
  double toCentre[3];
  double along = 0.0;
  for (int i = 0; i < 3; ++i) {
    toCentre[i] = s.centre[i] - origin[i];
    along += toCentre[i] * direction[i];
  }
  double miss = 0.0;  // squared distance from the centre to the ray's line
  for (int i = 0; i < 3; ++i) {
    const double off = toCentre[i] - along * direction[i];
    miss += off * off;
  }
  if (miss > s.radius * s.radius) {
    return -1.0;
  }
  const double entry = along - std::sqrt(s.radius * s.radius - miss);
  return entry >= 0.0 ? entry : -1.0;
}

// Three decimals, and never -0.
double shown(double value) { return std::round(value * 1000) / 1000 + 0.0; }

int main() {
  using ClipDepth = Matrix::ClipDepth;
  // Reversed depth and an infinite far plane, drawn into an 800 x 600 window
  // whose y runs up from its lower edge.
  std::unique_ptr<Matrix> lens(
      Matrix::getPerspective(0.8, 800.0 / 600.0, 0.1, INFINITY, ClipDepth::oneToZero));
  std::unique_ptr<Matrix> view(Matrix::getLookAt(0, 2, 8, 0, 0, 0, 0, 1, 0));
  std::unique_ptr<Matrix> viewport(Matrix::getViewport(0, 0, 800, 600, ClipDepth::oneToZero));
  if (!lens || !view || !viewport) {
    return 1;  // degenerate arguments give nullptr
  }
  // Window from world: viewport x lens x view, the view acting first.
  std::unique_ptr<Matrix> clipFromWorld(lens->multiplyMatrix(view.get()));
  std::unique_ptr<Matrix> windowFromWorld(viewport->multiplyMatrix(clipFromWorld.get()));

  const Sphere spheres[] = {
      {"red", {-2, 0, 0}, 1},
      {"green", {1.5, 0.5, -3}, 1.5},
      {"blue", {0, 0, -200}, 40},
  };
  // Clicks on the pixel under each sphere's centre, then one on the sky.
  double clicks[4][2] = {{0, 0}, {0, 0}, {0, 0}, {40.5, 560.5}};
  for (int i = 0; i < 3; ++i) {
    double window[3];
    if (!windowFromWorld->projectPoint(spheres[i].centre, window)) {
      return 1;
    }
    clicks[i][0] = std::floor(window[0]) + 0.5;
    clicks[i][1] = std::floor(window[1]) + 0.5;
  }

  std::cout << std::fixed << std::setprecision(3);
  for (const auto& click : clicks) {
    double origin[3];
    double direction[3];
    if (!windowFromWorld->getPickRay(click[0], click[1], ClipDepth::oneToZero, origin, direction)) {
      return 1;
    }
    const Sphere* nearest = nullptr;
    double nearestDistance = INFINITY;
    for (const Sphere& sphere : spheres) {
      const double distance = entryDistance(origin, direction, sphere);
      if (distance >= 0.0 && distance < nearestDistance) {
        nearest = &sphere;
        nearestDistance = distance;
      }
    }
    std::cout << "click " << click[0] << ' ' << click[1] << ": ray from " << shown(origin[0]) << ' '
              << shown(origin[1]) << ' ' << shown(origin[2]) << " along " << shown(direction[0])
              << ' ' << shown(direction[1]) << ' ' << shown(direction[2]) << ", ";
    if (nearest == nullptr) {
      std::cout << "hits nothing\n";
    } else {
      std::cout << "hits " << nearest->name << " at distance " << shown(nearestDistance) << '\n';
    }
  }
}
