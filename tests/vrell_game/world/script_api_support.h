// What the tests of the scripts' game functions share: a flat match of the pack's two factions
// with the match's own script manager, a chunk run in its Lua state, a "record" function that
// the chunks write their findings with, and a call's refusal as pcall hands it to the script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/lua_arguments.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "vrell_game/world/task_world_support.h"

namespace TaskWorldTest {

class ScriptApiFixture : public TaskWorldFixture {
 protected:
  void SetUp() override {
    TaskWorldFixture::SetUp();
    Shared::Platform::disableBacktrace = true;
    KorvaneTest::overrideWindowSettings("1000", "750");
    realScriptManager = true;
    recorded().clear();
  }
  void TearDown() override {
    Shared::Platform::disableBacktrace = false;
    TaskWorldFixture::TearDown();
  }
  // Starts the scripts of the match made last, with the camera (none: no camera).
  void startScripts(GameCamera *camera = nullptr) {
    manager()->init(world, camera, nullptr);
    manager()->getLuaScript()->registerFunction(record, "record");
  }
  ScriptManager *manager() { return game()->getScriptManager(); }
  // Runs the chunk; "" when it ran, else the error.
  std::string run(const std::string &code) {
    try {
      manager()->getLuaScript()->loadCode(code, "test");
    } catch (const Shared::Platform::korvane_runtime_error &e) {
      return e.what();
    }
    return "";
  }
  // The call's error message, bare, or "no error".
  std::string refusal(const std::string &call) {
    recorded().clear();
    const std::string error = run("local ok, e = pcall(function() " + call +
                                  " end) if ok then record('no error') else record(e) end");
    return error.empty() && recorded().size() == 1 ? KorvaneTest::scriptErrorText(recorded()[0])
                                                   : "error: " + error;
  }
  // What the chunks recorded, in order.
  static std::vector<std::string> &recorded() {
    static std::vector<std::string> values;
    return values;
  }

 private:
  static int record(Shared::Lua::LuaHandle *L) {
    Shared::Lua::LuaArguments args(L);
    const char *text = args.getRawArgument(-1);
    recorded().emplace_back(text != nullptr ? text : "(none)");
    return args.getReturnCount();
  }
};

}  // namespace TaskWorldTest
