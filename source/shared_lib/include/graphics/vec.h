// The engine's small vector value types: int and float pairs, triples and quadruples for cell
// positions, sizes, world points and RGBA colours. Their text form labels every component and
// brackets its value: "x [12] y [-3]", "x [0.5] y [1e+06] z [0.1]", with " w [" for the fourth.
// Saved games, debug lines and network texts carry it, so it must not change.
//
// Lengths and distances use the deterministic square root: they feed the simulation, and every
// peer must get the same bits.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "util/deterministic_math.h"

namespace Shared {
namespace Graphics {

// The pieces of text between occurrences of delimiter; n occurrences give n + 1 pieces, empty
// ones included. After an occurrence the scan resumes one character after its start (the whole
// delimiter for the one-character delimiters of the vector form). An empty delimiter gives the
// whole text as the only piece.
std::vector<std::string> splitString(const std::string &text, const std::string &delimiter);

namespace VecDetail {
// The component texts of an n-component vector text: the pieces between "[" and "]". Empty when
// the bracket structure is not that of n components (which is logged as a warning).
std::vector<std::string> componentTexts(const std::string &text, int n, const char *typeName);
// strtod under the "C" conventions; the whole text must be consumed. Throws std::runtime_error
// "Error converting from string to type, found: [<text>]" otherwise.
double parseComponent(const std::string &text);
// As parseComponent, truncated toward zero; a value outside the int range throws the same error.
int parseIntComponent(const std::string &text);
std::string formatComponent(int value);
std::string formatComponent(float value);

template <typename T>
T parseAs(const std::string &text) {
  if constexpr (std::is_same_v<T, int>) {
    return parseIntComponent(text);
  } else {
    return static_cast<T>(parseComponent(text));
  }
}

// The squared length as a float: for ints summed exactly (64-bit) and then converted, so that
// equal sums give bit-identical distances.
inline float squaredToFloat(int64_t sum) {
  return static_cast<float>(sum);
}
inline float squaredToFloat(float sum) {
  return sum;
}
inline int64_t square(int v) {
  return static_cast<int64_t>(v) * v;
}
inline float square(float v) {
  return v * v;
}
}  // namespace VecDetail

template <typename T>
class Vec2 {
 public:
  T x{};
  T y{};

  Vec2() = default;
  Vec2(T x, T y) : x(x), y(y) {}
  template <typename S>
  explicit Vec2(const Vec2<S> &v) : x(static_cast<T>(v.x)), y(static_cast<T>(v.y)) {}

  bool operator==(const Vec2 &v) const { return x == v.x && y == v.y; }
  bool operator!=(const Vec2 &v) const { return !(*this == v); }
  // x first, then y: the order of the maps keyed by cells.
  bool operator<(const Vec2 &v) const { return x < v.x || (x == v.x && y < v.y); }

  Vec2 operator+(const Vec2 &v) const { return Vec2(x + v.x, y + v.y); }
  Vec2 operator-(const Vec2 &v) const { return Vec2(x - v.x, y - v.y); }
  Vec2 operator-() const { return Vec2(-x, -y); }
  Vec2 operator*(const Vec2 &v) const { return Vec2(x * v.x, y * v.y); }
  Vec2 operator*(T s) const { return Vec2(x * s, y * s); }
  Vec2 operator/(const Vec2 &v) const { return Vec2(x / v.x, y / v.y); }
  Vec2 operator/(T s) const { return Vec2(x / s, y / s); }
  Vec2 &operator+=(const Vec2 &v) { return *this = *this + v; }
  Vec2 &operator-=(const Vec2 &v) { return *this = *this - v; }
  Vec2 &operator*=(T s) { return *this = *this * s; }
  Vec2 &operator/=(T s) { return *this = *this / s; }

  T dot(const Vec2 &v) const { return x * v.x + y * v.y; }
  float length() const {
    using namespace VecDetail;
    return Util::DetMath::sqrt(squaredToFloat(square(x) + square(y)));
  }
  float dist(const Vec2 &v) const { return (v - *this).length(); }
  // A zero vector stays zero rather than turning into NaN.
  void normalize() {
    const float m = length();
    if (m != 0) *this = Vec2(static_cast<T>(x / m), static_cast<T>(y / m));
  }
  Vec2 lerp(float t, const Vec2 &v) const {
    return Vec2(static_cast<T>(x + (v.x - x) * t), static_cast<T>(y + (v.y - y) * t));
  }

  std::string toString() const {
    return "x [" + VecDetail::formatComponent(x) + "] y [" + VecDetail::formatComponent(y) + "]";
  }
  // A text whose bracket structure is not that of two components gives the zero vector.
  static Vec2 fromString(const std::string &text) {
    const std::vector<std::string> c = VecDetail::componentTexts(text, 2, "Vec2");
    if (c.empty()) return Vec2();
    const T vx = VecDetail::parseAs<T>(c[0]);
    const T vy = VecDetail::parseAs<T>(c[1]);
    return Vec2(vx, vy);
  }
};

template <typename T>
class Vec3 {
 public:
  T x{};
  T y{};
  T z{};

  Vec3() = default;
  Vec3(T x, T y, T z) : x(x), y(y), z(z) {}
  template <typename S>
  explicit Vec3(const Vec3<S> &v)
      : x(static_cast<T>(v.x)), y(static_cast<T>(v.y)), z(static_cast<T>(v.z)) {}

  bool operator==(const Vec3 &v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const Vec3 &v) const { return !(*this == v); }
  bool operator<(const Vec3 &v) const {
    if (x != v.x) return x < v.x;
    if (y != v.y) return y < v.y;
    return z < v.z;
  }

  Vec3 operator+(const Vec3 &v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
  Vec3 operator-(const Vec3 &v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
  Vec3 operator-() const { return Vec3(-x, -y, -z); }
  Vec3 operator*(const Vec3 &v) const { return Vec3(x * v.x, y * v.y, z * v.z); }
  Vec3 operator*(T s) const { return Vec3(x * s, y * s, z * s); }
  Vec3 operator/(const Vec3 &v) const { return Vec3(x / v.x, y / v.y, z / v.z); }
  Vec3 operator/(T s) const { return Vec3(x / s, y / s, z / s); }
  Vec3 &operator+=(const Vec3 &v) { return *this = *this + v; }
  Vec3 &operator-=(const Vec3 &v) { return *this = *this - v; }
  Vec3 &operator*=(T s) { return *this = *this * s; }
  Vec3 &operator/=(T s) { return *this = *this / s; }

  T dot(const Vec3 &v) const { return x * v.x + y * v.y + z * v.z; }
  Vec3 cross(const Vec3 &v) const {
    return Vec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
  }
  float length() const {
    using namespace VecDetail;
    return Util::DetMath::sqrt(squaredToFloat(square(x) + square(y) + square(z)));
  }
  float dist(const Vec3 &v) const { return (v - *this).length(); }
  void normalize() {
    const float m = length();
    if (m != 0) *this = Vec3(static_cast<T>(x / m), static_cast<T>(y / m), static_cast<T>(z / m));
  }
  Vec3 lerp(float t, const Vec3 &v) const {
    return Vec3(static_cast<T>(x + (v.x - x) * t), static_cast<T>(y + (v.y - y) * t),
                static_cast<T>(z + (v.z - z) * t));
  }

  std::string toString() const {
    using VecDetail::formatComponent;
    return "x [" + formatComponent(x) + "] y [" + formatComponent(y) + "] z [" +
           formatComponent(z) + "]";
  }
  static Vec3 fromString(const std::string &text) {
    const std::vector<std::string> c = VecDetail::componentTexts(text, 3, "Vec3");
    if (c.empty()) return Vec3();
    const T vx = VecDetail::parseAs<T>(c[0]);
    const T vy = VecDetail::parseAs<T>(c[1]);
    const T vz = VecDetail::parseAs<T>(c[2]);
    return Vec3(vx, vy, vz);
  }
};

template <typename T>
class Vec4 {
 public:
  T x{};
  T y{};
  T z{};
  T w{};

  Vec4() = default;
  Vec4(T x, T y, T z, T w) : x(x), y(y), z(z), w(w) {}
  Vec4(const Vec3<T> &v, T w) : x(v.x), y(v.y), z(v.z), w(w) {}
  template <typename S>
  explicit Vec4(const Vec4<S> &v)
      : x(static_cast<T>(v.x)),
        y(static_cast<T>(v.y)),
        z(static_cast<T>(v.z)),
        w(static_cast<T>(v.w)) {}

  bool operator==(const Vec4 &v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
  bool operator!=(const Vec4 &v) const { return !(*this == v); }
  bool operator<(const Vec4 &v) const {
    if (x != v.x) return x < v.x;
    if (y != v.y) return y < v.y;
    if (z != v.z) return z < v.z;
    return w < v.w;
  }

  Vec4 operator+(const Vec4 &v) const { return Vec4(x + v.x, y + v.y, z + v.z, w + v.w); }
  Vec4 operator-(const Vec4 &v) const { return Vec4(x - v.x, y - v.y, z - v.z, w - v.w); }
  Vec4 operator-() const { return Vec4(-x, -y, -z, -w); }
  Vec4 operator*(const Vec4 &v) const { return Vec4(x * v.x, y * v.y, z * v.z, w * v.w); }
  Vec4 operator*(T s) const { return Vec4(x * s, y * s, z * s, w * s); }
  Vec4 operator/(const Vec4 &v) const { return Vec4(x / v.x, y / v.y, z / v.z, w / v.w); }
  Vec4 operator/(T s) const { return Vec4(x / s, y / s, z / s, w / s); }
  Vec4 &operator+=(const Vec4 &v) { return *this = *this + v; }
  Vec4 &operator-=(const Vec4 &v) { return *this = *this - v; }
  Vec4 &operator*=(T s) { return *this = *this * s; }
  Vec4 &operator/=(T s) { return *this = *this / s; }

  T dot(const Vec4 &v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
  float length() const {
    using namespace VecDetail;
    return Util::DetMath::sqrt(squaredToFloat(square(x) + square(y) + square(z) + square(w)));
  }
  float dist(const Vec4 &v) const { return (v - *this).length(); }
  void normalize() {
    const float m = length();
    if (m != 0) {
      *this = Vec4(static_cast<T>(x / m), static_cast<T>(y / m), static_cast<T>(z / m),
                   static_cast<T>(w / m));
    }
  }
  Vec4 lerp(float t, const Vec4 &v) const {
    return Vec4(static_cast<T>(x + (v.x - x) * t), static_cast<T>(y + (v.y - y) * t),
                static_cast<T>(z + (v.z - z) * t), static_cast<T>(w + (v.w - w) * t));
  }

  std::string toString() const {
    using VecDetail::formatComponent;
    return "x [" + formatComponent(x) + "] y [" + formatComponent(y) + "] z [" +
           formatComponent(z) + "] w [" + formatComponent(w) + "]";
  }
  static Vec4 fromString(const std::string &text) {
    const std::vector<std::string> c = VecDetail::componentTexts(text, 4, "Vec4");
    if (c.empty()) return Vec4();
    const T vx = VecDetail::parseAs<T>(c[0]);
    const T vy = VecDetail::parseAs<T>(c[1]);
    const T vz = VecDetail::parseAs<T>(c[2]);
    const T vw = VecDetail::parseAs<T>(c[3]);
    return Vec4(vx, vy, vz, vw);
  }
};

using Vec2i = Vec2<int>;
using Vec2f = Vec2<float>;
using Vec3i = Vec3<int>;
using Vec3f = Vec3<float>;
using Vec4i = Vec4<int>;
using Vec4f = Vec4<float>;

}  // namespace Graphics
}  // namespace Shared
