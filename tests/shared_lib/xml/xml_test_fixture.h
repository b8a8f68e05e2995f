// What the XML tests of both engines share: a scratch folder of each program's own, stack traces
// off so that error texts compare whole, and documents nested to a depth.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"
#include "xml/xml_parser.h"

namespace XmlTestFixture {

// What an error text ends with while stack traces are off.
inline const std::string noTrace = "\nStack Trace:\ndisabled...";
inline const Shared::Xml::TagReplacementMap noTags;

// Folder: the scratch subfolder, ending in '/'.
template <const char *Folder>
class ScratchTest : public testing::Test {
 protected:
  void SetUp() override {
    Shared::Platform::disableBacktrace = true;
    std::filesystem::create_directories(scratch(""));
  }
  void TearDown() override { Shared::Platform::disableBacktrace = false; }

  static std::string scratch(const std::string &name) {
    return KorvaneTest::scratchDir() + Folder + name;
  }
};

// depth elements <n> inside one another.
inline std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<n>";
  for (int i = 0; i < depth; ++i) text += "</n>";
  return text;
}

}  // namespace XmlTestFixture
