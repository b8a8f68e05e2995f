// Class factories by name: a registry that turns a name read from a data file (a skill or command
// class, a sound file's extension) into a new object of the class registered under it, without a
// chain of comparisons at every loader.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace Shared {
namespace Util {

class SingleFactoryBase {
 public:
  virtual ~SingleFactoryBase() = default;
  // A new object that the caller owns, as an untyped pointer to the family's base subobject.
  virtual void *create() = 0;
};

// Creates default-constructed objects of class P. Base is the family the registry hands them out
// as: the untyped pointer is taken from a Base pointer, so that converting it back to Base is
// exact even when P has more than one base class.
template <typename P, typename Base = P>
class SingleFactory : public SingleFactoryBase {
 public:
  static_assert(std::is_base_of_v<Base, P>);
  void *create() override { return static_cast<Base *>(new P()); }
};

// Raises korvane_runtime_error "Unknown class identifier: " + name (with a stack trace).
[[noreturn]] void throwUnknownClassIdentifier(const std::string &name);

// A registry for the family with base class T; names are compared exactly, case included.
template <typename T>
class MultiFactory {
 public:
  MultiFactory() = default;
  virtual ~MultiFactory() = default;
  MultiFactory(const MultiFactory &) = delete;
  MultiFactory &operator=(const MultiFactory &) = delete;

  // The first class registered under a name stays; a later registration of the name is dropped.
  template <typename P>
  void registerType(const std::string &name) {
    if (factories.find(name) != factories.end()) return;
    factories.emplace(name, std::make_unique<SingleFactory<P, T>>());
  }

  // A new object of the class registered under the name; the registry is left unchanged.
  std::unique_ptr<T> create(const std::string &name) const {
    const auto found = factories.find(name);
    if (found == factories.end()) throwUnknownClassIdentifier(name);
    return std::unique_ptr<T>(static_cast<T *>(found->second->create()));
  }

 private:
  std::map<std::string, std::unique_ptr<SingleFactoryBase>> factories;
};

}  // namespace Util
}  // namespace Shared
