#include <transform/matrix.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

// An axis-aligned box by its lowest and highest corner.
struct Box {
  double low[3];
  double high[3];
};

// Outside the view when it lies wholly behind one plane: the corner furthest
// along that plane's normal is behind it. Otherwise it may be seen.
bool mayBeSeen(const Box& box, const double (&planes)[6][4]) {
  for (const auto& plane : planes) {
    double distance = plane[3];
    for (int i = 0; i < 3; ++i) {
      distance += plane[i] * (plane[i] >= 0 ? box.high[i] : box.low[i]);
    }
    if (distance < 0) {
      return false;
    }
  }
  return true;
}

// The top-down picture: world x -15..15 and z -27..13 on 300 x 400 pixels,
// 10 pixels a unit, -z up.
double pictureX(double x) { return (x + 15) * 10; }
double pictureY(double z) { return (z + 27) * 10; }

// Three decimals, and never -0.
double shown(double value) { return std::round(value * 1000) / 1000 + 0.0; }

int main(int argc, char** argv) {
  using ClipDepth = Matrix::ClipDepth;
  // A camera at (0, 0, 10) looking down -z, depth 0..1 from 1 to 25 units.
  std::unique_ptr<Matrix> lens(Matrix::getPerspective(0.7, 1.5, 1, 25, ClipDepth::zeroToOne));
  std::unique_ptr<Matrix> view(Matrix::getLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0));
  if (!lens || !view) {
    return 1;  // degenerate arguments give nullptr
  }
  std::unique_ptr<Matrix> clipFromWorld(lens->multiplyMatrix(view.get()));
  double planes[6][4];
  if (!clipFromWorld->getFrustumPlanes(planes, ClipDepth::zeroToOne)) {
    return 1;
  }

  // A grid of boxes on the ground, rows from far (-z) to near, the last row
  // between the camera and its near plane.
  std::ostringstream boxes;
  int seen = 0;
  int total = 0;
  for (double z = -24; z <= 9.6; z += 3) {
    const double rowZ = z > 8 ? 9.6 : z;
    for (double x = -13.5; x <= 13.5; x += 3) {
      const Box box = {{x - 0.6, -0.6, rowZ - 0.3}, {x + 0.6, 0.6, rowZ + 0.3}};
      const bool visible = mayBeSeen(box, planes);
      std::cout << (visible ? '#' : '.');
      seen += visible ? 1 : 0;
      ++total;
      boxes << "<rect x=\"" << pictureX(box.low[0]) << "\" y=\"" << pictureY(box.low[2])
            << "\" width=\"12\" height=\"6\" fill=\"" << (visible ? "seagreen" : "lightgray")
            << "\"/>\n";
    }
    std::cout << "  z = " << rowZ << '\n';
  }
  std::cout << seen << " of " << total << " boxes may be seen\n";

  // The view volume's outline at y = 0: the clip-space corners back to the
  // world. 0..1 depth: the near plane at z = 0, the far one at z = w.
  std::unique_ptr<Matrix> worldFromClip(clipFromWorld->getInverse());
  std::ostringstream outline;
  const double corners[4][3] = {{-1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {-1, 0, 1}};
  for (const auto& corner : corners) {
    double world[3];
    if (!worldFromClip || !worldFromClip->projectPoint(corner, world)) {
      return 1;
    }
    outline << pictureX(world[0]) << ',' << pictureY(world[2]) << ' ';
  }

  // A click at the right third of a 600 x 400 window, as a ray from the near
  // plane.
  std::unique_ptr<Matrix> viewport(Matrix::getViewport(0, 0, 600, 400, ClipDepth::zeroToOne));
  std::unique_ptr<Matrix> windowFromWorld(viewport->multiplyMatrix(clipFromWorld.get()));
  double origin[3];
  double direction[3];
  if (!windowFromWorld->getPickRay(400, 200, ClipDepth::zeroToOne, origin, direction)) {
    return 1;
  }
  std::cout << "pick ray at (400, 200) heads " << shown(direction[0]) << ' ' << shown(direction[1])
            << ' ' << shown(direction[2]) << '\n';

  if (argc == 3 && std::string(argv[1]) == "--svg") {
    std::ofstream svg(argv[2]);
    if (!svg) {
      return 1;
    }
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"400\">\n"
        << "<rect width=\"300\" height=\"400\" fill=\"white\"/>\n"
        << "<polygon points=\"" << outline.str()
        << "\" fill=\"lightyellow\" stroke=\"goldenrod\" stroke-width=\"2\"/>\n"
        << boxes.str() << "<line x1=\"" << pictureX(origin[0]) << "\" y1=\"" << pictureY(origin[2])
        << "\" x2=\"" << pictureX(origin[0] + 30 * direction[0]) << "\" y2=\""
        << pictureY(origin[2] + 30 * direction[2]) << "\" stroke=\"crimson\" stroke-width=\"2\"/>\n"
        << "<circle cx=\"" << pictureX(0) << "\" cy=\"" << pictureY(10)
        << "\" r=\"4\" fill=\"black\"/>\n</svg>\n";
  }
}
