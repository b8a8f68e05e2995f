#include "support/test_support.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/object_cache.h"
#include "platform/common/platform_exception_handler.h"

namespace KorvaneTest {

namespace {
std::string &scratch() {
  static std::string dir;
  return dir;
}
}  // namespace

void setScratchDir(const std::string &dir) {
  scratch() = dir;
}

const std::string &scratchDir() {
  return scratch();
}

std::string fixturePath(const std::string &relative) {
  return std::string(KORVANE_FIXTURES_DIR) + "/" + relative;
}

std::string writeFile(const std::string &path, const std::string &content) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return path;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string errorOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    return e.what();
  }
  return "(no error)";
}

std::string errorMessageOf(const std::function<void()> &action) {
  const std::string text = errorOf(action);
  return text.substr(0, text.find(Shared::Platform::stackTraceHeading));
}

void setPathCache(const std::string &key, const std::string &value) {
  auto *cache = Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
      "pathCache_");
  if (value.empty()) {
    cache->erase(key);
  } else {
    (*cache)[key] = value;
  }
}

}  // namespace KorvaneTest
