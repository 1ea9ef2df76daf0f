#include <transform/matrix.h>
#include <transform/stackMatrix.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// A joint of an articulated arm: its transform from the parent joint's frame
// to its own, and its depth in the tree. The list is in depth-first order.
struct Joint {
  const char* name;
  int depth;
  std::unique_ptr<Matrix> local;
};

// An offset from the parent joint, then a bend about the joint's Z axis.
std::unique_ptr<Matrix> link(double dx, double dy, double bend) {
  std::unique_ptr<Matrix> offset(Matrix::getTranslation(dx, dy, 0));
  std::unique_ptr<Matrix> turn(Matrix::getRotationZ(bend));
  return std::unique_ptr<Matrix>(offset->multiplyMatrix(turn.get()));
}

// Rounded to 3 decimals, and never -0, so the text is the same whatever the
// last bit of a sine.
double rounded(double value) { return std::round(value * 1000) / 1000 + 0.0; }

int main(int argc, char** argv) {
  std::vector<Joint> arm;
  arm.push_back({"base", 0, std::unique_ptr<Matrix>(Matrix::getRotationY(0.6))});
  arm.push_back({"shoulder", 1, link(0, 1, -0.5)});
  arm.push_back({"elbow", 2, link(0, 2, 1.1)});
  arm.push_back({"wrist", 3, link(0, 1.6, 0.4)});
  arm.push_back({"thumb", 4, link(0.25, 0.45, 0.5)});
  arm.push_back({"finger", 4, link(-0.35, 0.3, -0.3)});
  arm.push_back({"counterweight", 1, link(-1.3, 0.6, 0)});

  // A reversed-depth lens with an infinite far plane, and a camera at
  // (3, 3, 5) looking at (0, 2, 0).
  std::unique_ptr<Matrix> lens(
      Matrix::getPerspective(1.0, 4.0 / 3.0, 0.1, INFINITY, Matrix::ClipDepth::oneToZero));
  std::unique_ptr<Matrix> view(Matrix::getLookAt(3, 3, 5, 0, 2, 0, 0, 1, 0));
  if (!lens || !view) {
    return 1;  // degenerate arguments give nullptr
  }
  stackMatrix stack;
  stack.push(lens.get());
  stack.push(view.get());
  const int camera = stack.getHeight();

  // Depth first: leave the joints that are done, push this one, and read
  // the product (lens x view x the joints on the path) without emptying.
  std::vector<std::vector<double>> path;  // screen x, y of each joint on it
  std::ostringstream lines;
  std::ostringstream joints;
  lines << std::fixed << std::setprecision(1);
  joints << std::fixed << std::setprecision(1);
  std::cout << std::fixed << std::setprecision(3);
  for (const Joint& joint : arm) {
    while (stack.getHeight() > camera + joint.depth) {
      stack.pull();
      path.pop_back();
    }
    stack.push(joint.local.get());
    std::unique_ptr<Matrix> toClip(stackMatrix::getProduct(&stack));
    if (!toClip) {
      return 1;  // a null entry on the stack
    }
    double origin[4] = {0, 0, 0, 1};
    toClip->multiplyPoint(origin, origin);
    const double x = origin[0] / origin[3];
    const double y = origin[1] / origin[3];
    std::cout << std::string(2 * static_cast<std::size_t>(joint.depth), ' ') << joint.name
              << ": screen " << rounded(x) << ' ' << rounded(y) << ", depth "
              << rounded(origin[2] / origin[3]) << '\n';
    // The picture: 400 x 300 pixels, y down, a line from each parent.
    const double px = (x + 1) * 200;
    const double py = (1 - y) * 150;
    if (!path.empty()) {
      lines << "<line x1=\"" << path.back()[0] << "\" y1=\"" << path.back()[1] << "\" x2=\"" << px
            << "\" y2=\"" << py << "\"/>\n";
    }
    // Names go left of the joints well left of the middle.
    const bool onTheLeft = px < 185;
    joints << "<circle cx=\"" << px << "\" cy=\"" << py << "\" r=\"5\"/><text x=\""
           << (onTheLeft ? px - 9 : px + 9) << "\" y=\"" << py + 4 << "\" text-anchor=\""
           << (onTheLeft ? "end" : "start") << "\">" << joint.name << "</text>\n";
    path.push_back({px, py});
  }

  if (argc == 3 && std::string(argv[1]) == "--svg") {
    std::ofstream svg(argv[2]);
    if (!svg) {
      return 1;
    }
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">\n"
        << "<rect width=\"400\" height=\"300\" fill=\"white\"/>\n"
        << "<g stroke=\"steelblue\" stroke-width=\"6\" stroke-linecap=\"round\">\n"
        << lines.str() << "</g>\n"
        << "<g font-family=\"sans-serif\" font-size=\"11\">\n"
        << joints.str() << "</g>\n</svg>\n";
  }
}
