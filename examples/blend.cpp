#include <transform/matrix.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

// A pose: translation x rotation about z x scale, written by setPose.
std::unique_ptr<Matrix> pose(double x, double y, double radians, double sx, double sy) {
  auto matrix = std::make_unique<Matrix>();
  if (!matrix->setPose({x, y, 0}, radians, {0, 0, 1}, {sx, sy, 1})) {
    return nullptr;
  }
  return matrix;
}

// Three decimals, and never -0.
double shown(double value) { return std::round(value * 1000) / 1000 + 0.0; }

int main(int argc, char** argv) {
  // Two keyframes of an arrow: small and turned back at the left, long and
  // pointing up at the right. The short way between 200 and 80 degrees
  // turns back through 140.
  const double degree = std::acos(-1.0) / 180;
  std::unique_ptr<Matrix> from = pose(-3, -1, 200 * degree, 1, 0.5);
  std::unique_ptr<Matrix> to = pose(3, 1, 80 * degree, 2, 1);

  // The arrow in its own frame, tip along +x.
  const double outline[5][3] = {
      {-1, -0.3, 0}, {0.6, -0.3, 0}, {1.2, 0, 0}, {0.6, 0.3, 0}, {-1, 0.3, 0}};
  std::ostringstream arrows;
  arrows << std::fixed << std::setprecision(1);
  std::cout << std::fixed << std::setprecision(3);
  for (int step = 0; step <= 4; ++step) {
    const double t = step / 4.0;
    std::unique_ptr<Matrix> between(Matrix::getInterpolated(from.get(), to.get(), t));
    double translation[3];
    double radians = 0;
    double axis[3];
    double scale[3];
    if (!between || !between->decompose(translation, radians, axis, scale)) {
      return 1;  // a pose that cannot be taken apart
    }
    // About +z or -z: the signed angle about +z.
    const double turn = axis[2] < 0 ? -radians : radians;
    std::cout << "t = " << t << ": at " << shown(translation[0]) << ' ' << shown(translation[1])
              << ", turned " << shown(turn / degree) << " degrees, scaled " << shown(scale[0])
              << ' ' << shown(scale[1]) << '\n';
    // The picture: x -6..6, y -4..4 on 480 x 320 pixels, y up.
    arrows << "<polygon fill-opacity=\"" << 0.2 + 0.2 * step << "\" points=\"";
    for (const auto& corner : outline) {
      double at[3];
      between->projectPoint(corner, at);
      arrows << (at[0] + 6) * 40 << ',' << (4 - at[1]) * 40 << ' ';
    }
    arrows << "\"/>\n";
  }

  if (argc == 3 && std::string(argv[1]) == "--svg") {
    std::ofstream svg(argv[2]);
    if (!svg) {
      return 1;
    }
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"480\" height=\"320\">\n"
        << "<rect width=\"480\" height=\"320\" fill=\"white\"/>\n"
        << "<g fill=\"steelblue\" stroke=\"navy\">\n"
        << arrows.str() << "</g>\n</svg>\n";
  }
}
