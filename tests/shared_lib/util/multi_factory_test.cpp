#include "util/multi_factory.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using Shared::Util::MultiFactory;
using namespace KorvaneTest;

namespace {

struct Shape {
  virtual ~Shape() = default;
  virtual std::string name() const = 0;
};
struct Square : Shape {
  std::string name() const override { return "square"; }
};
struct Circle : Shape {
  std::string name() const override { return "circle"; }
};
// The family base is not the first base here: the registry must still hand out a valid Shape.
struct Tagged {
  virtual ~Tagged() = default;
  int tag = 7;
};
struct TaggedStar : Tagged, Shape {
  std::string name() const override { return "star"; }
};

struct ShapeFactory : MultiFactory<Shape> {
  ShapeFactory() {
    registerType<Square>("square");
    registerType<Circle>("circle");
    registerType<TaggedStar>("star");
    // A second class under a name already present is not kept.
    registerType<Circle>("square");
  }
};

TEST(MultiFactory, CreatesTheFirstClassRegisteredUnderAName) {
  ShapeFactory factory;
  EXPECT_EQ(factory.create("square")->name(), "square");
  EXPECT_EQ(factory.create("circle")->name(), "circle");
  EXPECT_EQ(factory.create("star")->name(), "star");

  const auto first = factory.create("circle");
  const auto second = factory.create("circle");
  EXPECT_NE(first.get(), second.get());
}

TEST(MultiFactory, UnknownNamesAreRefusedExactly) {
  ShapeFactory factory;
  for (const std::string name : {"Square", "", "square ", "triangle"}) {
    const std::string error = errorOf([&] { factory.create(name); });
    EXPECT_EQ(error.substr(0, error.find('\n')), "Unknown class identifier: " + name) << name;
  }
  EXPECT_NE(errorOf([&] { factory.create("triangle"); }).find("Stack Trace:"), std::string::npos);
  // Only a class registered under the empty name makes the empty name known.
  struct WithEmpty : MultiFactory<Shape> {
    WithEmpty() { registerType<Square>(""); }
  } withEmpty;
  EXPECT_EQ(withEmpty.create("")->name(), "square");
}

}  // namespace
