// Square float matrices in the OpenGL layout: column-major, so that element (row r, column c)
// lies at index c × n + r and a Matrix4f can be handed to glLoadMatrixf / glMultMatrixf as it is.
#pragma once

#include <array>

namespace Shared {
namespace Graphics {

template <int n>
class Matrix {
 public:
  // The identity.
  Matrix() {
    values.fill(0.0f);
    for (int i = 0; i < n; ++i) (*this)(i, i) = 1.0f;
  }

  float &operator()(int row, int column) { return values[column * n + row]; }
  float operator()(int row, int column) const { return values[column * n + row]; }
  float &operator[](int index) { return values[index]; }
  float operator[](int index) const { return values[index]; }

  const float *ptr() const { return values.data(); }
  bool operator==(const Matrix &other) const { return values == other.values; }

 private:
  std::array<float, n * n> values;
};

using Matrix3f = Matrix<3>;
using Matrix4f = Matrix<4>;

}  // namespace Graphics
}  // namespace Shared
