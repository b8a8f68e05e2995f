// The translation block of the general options tab against the tests' own translation service,
// an HTTPS server on loopback in the program's own network namespace: what is asked, with which
// credentials, what is stored where, and what is refused; and the deletion of such files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "global/config.h"
#include "global/lang.h"
#include "menu/main_menu.h"
#include "menu/menu_state_options.h"
#include "support/network_namespace.h"
#include "util/properties.h"
#include "vrell_game/main/shell_fakes.h"
#include "vrell_game/menu/menu_fixture.h"
#include "vrell_game/menu/translation_service.h"

namespace {

using Vrell::Game::Config;
using Vrell::Game::Lang;
using Vrell::Game::MainMenu;
using Vrell::Game::MenuStateOptions;
namespace fs = std::filesystem;

// A port that must see nothing: a listening socket of the test's own.
class WatchedPort {
 public:
  // The zeroed address has port 0, so the kernel picks a free port and getsockname reads it back
  // into the same structure. If one of the calls fails, number stays 0, which the refusal test
  // checks before it goes on.
  WatchedPort() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 && listen(fd, 4) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
      number = ntohs(address.sin_port);
    }
  }
  ~WatchedPort() { close(fd); }
  // The destructor closes the descriptor, so a copy would close the same number a second time.
  WatchedPort(const WatchedPort &) = delete;
  WatchedPort &operator=(const WatchedPort &) = delete;

  int port() const { return number; }
  // A listening socket turns readable as soon as a connection waits in its queue, so nothing has
  // to accept it. A quiet port costs the full 300 ms. The connection is not taken off the queue,
  // so later calls report it as well.
  bool sawConnection() const {
    pollfd wait{fd, POLLIN, 0};
    return poll(&wait, 1, 300) > 0;
  }

 private:
  int fd = -1;
  int number = 0;
};

// The keys the download writes into the user layer, which the overrides would hide.
const char *const accountKeys[] = {"TranslationGetURLUser", "TranslationGetURLLanguage"};

class OptionsTranslationsTest : public KorvaneTest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    dataRoot = MenuTest::useMenuFile("options-" + name);
    KorvaneTest::writeFile(dataRoot + "data/lang/english.lng",
                           "ISO639-1=en\nNativeLanguageName=English\nNotice=Notice\n"
                           "TransifexDownloadSuccess=Downloaded\n"
                           "TransifexDeleteSuccess=Deleted\nGreeting=Hello\n");
    KorvaneTest::writeFile(dataRoot + "data/lang/deutsch.lng",
                           "ISO639-1=de\nNativeLanguageName=Deutsch\nGreeting=Hallo\n");
    userData = KorvaneTest::scratchDir() + "options-" + name + "-user/";
    // Clears what an earlier run of the same test may have left, since the tests take a missing
    // file as proof that nothing was stored.
    fs::remove_all(userData);
    KorvaneTest::overrideGameSettings({{"UserData_Root", userData.c_str()},
                                       {"Lang", "english"},
                                       {"FontSizeAdjustment", "0"},
                                       {"TranslationGetURLCAFile", ""}});
    for (const char *key : accountKeys) config.setString(key, "");
    // The same two values vrell.ini ships. They are set as plain settings and not in the overrides
    // above, because an override would hide the account the download stores.
    config.setString("TranslationGetURLUser", "<none>");
    config.setString("TranslationGetURLLanguage", "en");
    Lang::getInstance().loadLanguage("english", false);
  }
  // The menu goes first and takes its screen with it, so screen dangles from here on. The base
  // class is torn down last, after the settings, the language and the path cache are put back.
  void TearDown() override {
    menu.reset();
    for (const char *key : accountKeys) config.setString(key, "");
    // A download saves the account to the settings file; saving again with the keys emptied keeps
    // it from lasting into the next test.
    config.save();
    KorvaneTest::overrideGameSettings({{"UserData_Root", ""},
                                       {"Lang", ""},
                                       {"FontSizeAdjustment", ""},
                                       {"TranslationGetURL", ""},
                                       {"TranslationGetURLDetails", ""},
                                       {"TranslationGetURLFileList", ""},
                                       {"TranslationGetURLFileListMapping", ""},
                                       {"TranslationGetURLPassword", ""},
                                       {"TranslationGetURLCAFile", ""}});
    Lang::getInstance().loadLanguage("english", false);
    KorvaneTest::setPathCache("data", "");
    ShellTest::TearDown();
  }

  // Can be called again within a test, as the loops over cases do: the new menu replaces the
  // earlier one, which takes its screen along. References from an earlier call are then invalid.
  // The menu owns the screen, so nothing here deletes it.
  MenuStateOptions &open() {
    menu = std::make_unique<MainMenu>(program.get());
    screen = new MenuStateOptions(program.get(), menu.get());
    menu->setState(screen);
    return *screen;
  }
  void click(int x, int y) { screen->mouseClick(x, y, SDL_BUTTON_LEFT); }
  static SDL_KeyboardEvent keyEvent(SDLKey sym, Uint16 unicode) {
    SDL_KeyboardEvent event{};
    event.type = SDL_KEYDOWN;
    event.state = SDL_PRESSED;
    event.keysym.sym = sym;
    event.keysym.unicode = unicode;
    return event;
  }
  // Replaces a label's text as a player does: a click, Backspace while there is text, the keys,
  // Return.
  void typeInto(int x, int y, const std::string &text) {
    click(x, y);
    // A fixed 70 presses, so a label of up to 70 characters ends up empty. Backspace goes through
    // keyDown, while the characters and Return go through keyPress.
    for (int i = 0; i < 70; ++i) screen->keyDown(keyEvent(SDLK_BACKSPACE, 8));
    // Works for plain ASCII, where SDL's symbols for digits and lower case letters equal the
    // character codes: 'a' is 97 in both.
    for (char c : text) screen->keyPress(keyEvent(static_cast<SDLKey>(c), static_cast<Uint16>(c)));
    screen->keyPress(keyEvent(SDLK_RETURN, 13));
  }
  // Ticks the block's box and types the account.
  void enterAccount(const std::string &user, const std::string &password, const std::string &code) {
    // The tests call this once, right after open(), as the click on the box has to come before the
    // typing. The deletion tests do without it: they click the box and fill in the code field
    // alone.
    click(341, 226);
    typeInto(80, 165, user);
    typeInto(280, 165, password);
    typeInto(440, 165, code);
  }
  // This and the other clicks aim at fixed positions on the screen, so moving a widget means
  // changing the numbers here.
  void download() { click(170, 136); }
  void deleteFiles() { click(400, 136); }
  // The screen fills in $language and $file: with "de" and "main" the first template becomes
  // /api/de/main. The file list and the mapping are separated by "|" and belong together by
  // position. The CA file makes the test service's certificate acceptable, so a case that wants it
  // refused empties that key afterwards.
  void useService(const MenuTest::TranslationService &service, const std::string &fileList,
                  const std::string &mapping) {
    config.setString("TranslationGetURL", service.baseUrl() + "/api/$language/$file", true);
    config.setString("TranslationGetURLDetails", service.baseUrl() + "/api/details/$file", true);
    config.setString("TranslationGetURLFileList", fileList, true);
    config.setString("TranslationGetURLFileListMapping", mapping, true);
    config.setString("TranslationGetURLCAFile", MenuTest::testCertificates().caFile, true);
  }
  // Reads the file from disk, so it shows what was really saved and not what config holds in
  // memory.
  std::string userFile() const { return KorvaneTest::readFile(config.getFilePath(true)); }

  std::string dataRoot;
  std::string userData;
  std::unique_ptr<MainMenu> menu;
  MenuStateOptions *screen = nullptr;  // the menu's
};

// Quotes a text for the service's table. A real line break becomes \n, while a backslash followed
// by n, as the raw strings hold it, becomes \\n and so reaches the client as those two characters
// again.
std::string jsonString(const std::string &text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

struct Reply {
  // Not explicit, so that a table can give a reply as a bare body text, which then has status 200
  // and no location.
  Reply(std::string body, int status = 200, std::string location = "")
      : body(std::move(body)), status(status), location(std::move(location)) {}
  std::string body;
  int status;
  std::string location;
};

// The service's table: each path with its replies in turn.
std::string routes(const std::vector<std::pair<std::string, std::vector<Reply>>> &table) {
  // One path with one reply gives {"/a": [{"status": 200, "body": "x"}]}. A path with several
  // replies gets them in the order in which they are to be sent.
  std::string json = "{";
  for (const auto &[path, replies] : table) {
    // Before the first path the text is just the opening brace, so the comma starts with the
    // second.
    if (json.size() > 1) json += ", ";
    json += jsonString(path) + ": [";
    for (std::size_t i = 0; i < replies.size(); ++i) {
      const Reply &reply = replies[i];
      json += std::string(i > 0 ? ", " : "") + "{\"status\": " + std::to_string(reply.status) +
              ", \"body\": " + jsonString(reply.body);
      if (!reply.location.empty()) json += ", \"location\": " + jsonString(reply.location);
      json += "}";
    }
    json += "]";
  }
  return json + "}";
}

// A content reply: the JSON text of a translation file as the service sends it.
std::string contentReply(const std::string &jsonText) {
  // The text goes in unescaped: callers write the JSON escapes themselves, and it is these the
  // download has to decode. routes() later quotes the whole reply once more for the table.
  return "{\"content\": \"" + jsonText + "\",\n\"i18n_type\": \"PROPERTIES\"}";
}

TEST_F(OptionsTranslationsTest, ADownloadAsksAsTheTemplatesSayAndStoresEachFileAtItsMapping) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The details reply lacks the name the first time: it is asked again, for the first file,
  // before the next file. The first file's reply has no content and saves nothing.
  MenuTest::TranslationService service(
      "download",
      routes({{"/api/details/main",
               {{R"({"code": "de"})"}, {R"({"code": "de", "name": " Deut,sch!* "})"}}},
              {"/api/de/main", {{"not here", 404}}},
              {"/api/de/hints", {{contentReply("Hint1=Tipp")}}},
              // Escapes of every kind, an entity, a surrogate pair, a backslash before an n.
              {"/api/de/lang",
               {{contentReply(R"(Greeting=Gr\u00fc\u00dfe \"Welt\" &amp; C\/D\n)"
                              R"(Path=C:\\new\t\ud83d\ude00\n)"
                              R"(Notice=Hinweis\nTransifexDownloadSuccess=Geladen\n)")}}}}));
  ASSERT_TRUE(service.running()) << service.errors();
  useService(service, "main|hints|lang",
             "data/lang/main_$language.lng|data/lang/hint/hint_$language.lng|"
             "data/lang/$language.lng");
  // German is current before the download, so the end of the test can show that the running
  // language is loaded again from the new file.
  Lang::getInstance().loadLanguage("deutsch", false);
  open();
  enterAccount("ann", "s3cret", "de");

  testing::internal::CaptureStdout();
  download();
  const std::string traces = testing::internal::GetCapturedStdout();

  // Basic authentication of ann:s3cret on every request, never in a path.
  const std::string auth = "\"authorization\": \"Basic YW5uOnMzY3JldA==\"";
  // The whole log is compared, so an extra, missing or reordered request fails as well.
  EXPECT_EQ(service.requests(), "{\"path\": \"/api/details/main\", " + auth + "}\n" +
                                    "{\"path\": \"/api/de/main\", " + auth + "}\n" +
                                    "{\"path\": \"/api/details/main\", " + auth + "}\n" +
                                    "{\"path\": \"/api/de/hints\", " + auth + "}\n" +
                                    "{\"path\": \"/api/de/lang\", " + auth + "}\n");
  EXPECT_EQ(traces.find("s3cret"), std::string::npos) << traces;
  EXPECT_NE(traces.find("URL5 file count = 3, 3 [main]\n"), std::string::npos) << traces;
  // The body of the 404 reply is no translation and is traced as unparsed; the download still goes
  // on to the next file.
  EXPECT_NE(traces.find("UNPARSED Language text\n[not here]\n"), std::string::npos) << traces;

  EXPECT_FALSE(fs::exists(userData + "data/lang/main_deutsch.lng"));
  // The name the mapping would give if the missing language name were filled in as an empty text.
  EXPECT_FALSE(fs::exists(userData + "data/lang/main_.lng"));
  EXPECT_EQ(KorvaneTest::readFile(userData + "data/lang/hint/hint_deutsch.lng"), "Hint1=Tipp");
  EXPECT_EQ(KorvaneTest::readFile(userData + "data/lang/deutsch.lng"),
            "Greeting=Gr\xC3\xBC\xC3\x9F"
            "e \"Welt\" & C/D\nPath=C:\\new\t\xF0\x9F\x98\x80\n"
            "Notice=Hinweis\nTransifexDownloadSuccess=Geladen\n");
  // The current language took the downloaded texts.
  EXPECT_EQ(Lang::getInstance().get("Greeting"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \"Welt\" & C/D");

  // The user name and the code were saved with the first file; the password nowhere.
  const std::string saved = userFile();
  EXPECT_NE(saved.find("TranslationGetURLUser=ann"), std::string::npos) << saved;
  EXPECT_NE(saved.find("TranslationGetURLLanguage=de"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("s3cret"), std::string::npos) << saved;
  // The typed password stays available in memory although the file does not have it.
  EXPECT_EQ(config.getString("TranslationGetURLPassword"), "s3cret");

  ASSERT_TRUE(screen->getMainMessageBox().getVisible());
  // The test's own deutsch.lng has no Notice, so this header can only come from the downloaded
  // file.
  EXPECT_EQ(screen->getMainMessageBox().getHeader(), "Hinweis");
  EXPECT_EQ(screen->getMainMessageBox().getText(), "Geladen\nDeutsch");
  EXPECT_EQ(screen->getMainMessageBoxState(), 0);
}

// The account is saved with the first file; a settings file that cannot be written is named in
// the notice instead of being passed over.
TEST_F(OptionsTranslationsTest, AnAccountThatCannotBeSavedIsNamedInTheNotice) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuTest::TranslationService service(
      "unsaved", routes({{"/api/details/main", {{R"({"code": "de", "name": "Deutsch"})"}}},
                         {"/api/de/main", {{contentReply("Greeting=Neu")}}}}));
  ASSERT_TRUE(service.running()) << service.errors();
  useService(service, "main", "data/lang/$language.lng");
  const std::string file = config.getFilePath(true);
  const std::string kept = KorvaneTest::readFile(file);
  fs::remove(file);
  // A folder in the file's place makes the save fail even for root, who could still write to a
  // read-only file.
  fs::create_directory(file);
  open();
  enterAccount("ann", "s3cret", "de");
  testing::internal::CaptureStdout();
  download();
  testing::internal::GetCapturedStdout();
  // The folder has to go and the old content has to return before TearDown, which saves to this
  // same path.
  fs::remove(file);
  KorvaneTest::writeFile(file, kept);

  EXPECT_EQ(KorvaneTest::readFile(userData + "data/lang/deutsch.lng"), "Greeting=Neu");
  const std::string &text = screen->getMainMessageBox().getText();
  // rfind from position 0 tests for a beginning. The reason after the colon is left open.
  EXPECT_EQ(text.rfind("Downloaded\nDeutsch\nThe user name and the language code could not be "
                       "saved to [" +
                           file + "]: ",
                       0),
            0u)
      << text;
}

TEST_F(OptionsTranslationsTest, WhatMustNotBeFetchedOrWrittenIsRefused) {
  KORVANE_REQUIRE_OWN_NETWORK();
  WatchedPort watched;
  ASSERT_GT(watched.port(), 0);
  // Both ways to plain http, the template and the redirect, lead to the watched port, so a single
  // check covers them.
  const std::string plain = "http://127.0.0.1:" + std::to_string(watched.port());
  MenuTest::TranslationService service(
      "refused", routes({{"/api/details/main", {{R"({"code": "de", "name": "Deutsch"})"}}},
                         {"/api/de/main", {{contentReply("Greeting=Neu")}}},
                         {"/api/de/moved", {{"", 302, plain + "/api/de/main"}}}}));
  ASSERT_TRUE(service.running()) << service.errors();
  struct Case {
    const char *name;
    std::string urlTemplate;
    std::string fileList;
    std::string mapping;
    bool trusted;
    bool reachesService;
    std::string notice;  // the end of the box's text, or empty for no box
  };
  const std::string outside = fs::absolute(KorvaneTest::scratchDir() + "outside.lng").string();
  // With the http template not even the details address, which is still https, is asked. The
  // unknown certificate ends the TLS handshake before a request is sent, so the service logs
  // nothing. The redirect and the two bad mappings show only after the service was asked.
  const Case cases[] = {
      {"a plain http template", plain + "/api/$language/$file", "main", "data/lang/$language.lng",
       true, false, "not from [" + plain + "/api/$language/$file]"},
      {"a redirect to plain http", service.baseUrl() + "/api/$language/$file", "moved",
       "data/lang/$language.lng", true, true, ""},
      {"a certificate of no trusted authority", service.baseUrl() + "/api/$language/$file", "main",
       "data/lang/$language.lng", false, false, ""},
      {"a mapping that climbs out", service.baseUrl() + "/api/$language/$file", "main",
       "data/../../$language.lng", true, true,
       "outside the user data folder: [data/../../deutsch.lng]"},
      {"an absolute mapping", service.baseUrl() + "/api/$language/$file", "main", outside, true,
       true, "outside the user data folder: [" + outside + "]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The service runs through all the cases and its log keeps growing, so a case is judged by
    // whether the log changed.
    const std::string before = service.requests();
    useService(service, c.fileList, c.mapping);
    // Has to follow useService, which sets its own template and CA file.
    config.setString("TranslationGetURL", c.urlTemplate, true);
    if (!c.trusted) config.setString("TranslationGetURLCAFile", "", true);
    open();
    enterAccount("ann", "s3cret", "de");
    testing::internal::CaptureStdout();
    download();
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(service.requests() != before, c.reachesService) << service.requests();
    EXPECT_FALSE(watched.sawConnection());
    EXPECT_FALSE(fs::exists(userData + "data/lang/deutsch.lng"));
    // data/../../deutsch.lng leaves the user data folder by one level and would land here.
    EXPECT_FALSE(fs::exists(userData + "../deutsch.lng"));
    EXPECT_FALSE(fs::exists(outside));
    const std::string &text = screen->getMainMessageBox().getText();
    EXPECT_EQ(screen->getMainMessageBox().getVisible(), !c.notice.empty()) << text;
    if (!c.notice.empty()) {
      // Compares the ending only. The minimum keeps the start from going below zero when the text
      // is shorter than the notice, where substr would throw.
      EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.notice.size())), c.notice);
    }
  }
}

// The block does nothing until it is configured: the shipped settings hold its keys with empty
// templates and lists.
TEST(ShippedTranslationSettingsTest, HoldTheKeysOfTheBlockUnconfigured) {
  Shared::Util::Properties shipped;
  shipped.load(std::string(KORVANE_SOURCE_DIR) + "/vrell.ini");
  for (const char *key : {"TranslationGetURL", "TranslationGetURLDetails",
                          "TranslationGetURLFileList", "TranslationGetURLFileListMapping",
                          "TranslationGetURLPassword", "TranslationGetURLCAFile"}) {
    // Checked apart from the value, so that a missing key is not taken for an empty one.
    ASSERT_TRUE(shipped.hasString(key)) << key;
    EXPECT_EQ(shipped.getString(key), "") << key;
  }
  EXPECT_EQ(shipped.getString("TranslationGetURLUser", "(missing)"), "<none>");
  EXPECT_EQ(shipped.getString("TranslationGetURLLanguage", "(missing)"), "en");
}

TEST_F(OptionsTranslationsTest, DeletionRemovesExactlyTheMatchingUserFiles) {
  const std::string mapping =
      "data/lang/$language.lng|data/lang/hint/hint_$language.lng|scenarios/isle/isle_$language.lng|"
      "tutorials/first/first_$language.lng";
  config.setString("TranslationGetURLFileListMapping", mapping, true);
  struct Case {
    const char *name;
    std::string code;
    std::vector<std::string> deleted;  // below the user data folder
    std::vector<std::string> kept;
  };
  // "de" stands for deutsch because the data folder's deutsch.lng declares that code. The files
  // kept in the first case differ in one point each: another language, a scenario outside the
  // mapping, or another file name.
  const Case cases[] = {
      {"a declared code",
       "de",
       {"data/lang/deutsch.lng", "data/lang/hint/hint_deutsch.lng",
        "scenarios/isle/isle_deutsch.lng", "tutorials/first/first_deutsch.lng"},
       {"data/lang/english.lng", "scenarios/isle/isle_english.lng",
        "scenarios/other/other_deutsch.lng", "data/lang/hint/extra_deutsch.txt"}},
      {"a code no file declares is the language",
       "xx",
       {"data/lang/xx.lng"},
       {"data/lang/deutsch.lng"}},
      {"an empty code deletes nothing", "", {}, {"data/lang/deutsch.lng", "data/lang/xx.lng"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the files of both lists anew, so no case depends on what the one before it deleted.
    for (const std::vector<std::string> *list : {&c.deleted, &c.kept}) {
      for (const std::string &file : *list) KorvaneTest::writeFile(userData + file, "K=v\n");
    }
    open();
    click(341, 226);
    typeInto(440, 165, c.code);
    testing::internal::CaptureStdout();
    deleteFiles();
    testing::internal::GetCapturedStdout();
    for (const std::string &file : c.deleted) EXPECT_FALSE(fs::exists(userData + file)) << file;
    for (const std::string &file : c.kept) EXPECT_TRUE(fs::exists(userData + file)) << file;
    // It has the same relative path as the user's file, so a deletion in the wrong root would show
    // here.
    EXPECT_TRUE(fs::exists(dataRoot + "data/lang/deutsch.lng")) << "the shipped file";
    EXPECT_EQ(screen->getMainMessageBox().getVisible(), !c.deleted.empty());
    if (!c.deleted.empty()) {
      EXPECT_EQ(screen->getMainMessageBox().getText(), "Deleted");
    }
  }
}

TEST_F(OptionsTranslationsTest, ADeletionThatRemovesNothingClaimsNothing) {
  config.setString("TranslationGetURLFileListMapping", "scenarios/isle/isle_$language.lng", true);
  // A folder under the name of a translation file: listed, tried, never removed.
  KorvaneTest::writeFile(userData + "scenarios/isle/isle_deutsch.lng/keep", "");
  open();
  click(341, 226);
  typeInto(440, 165, "de");
  testing::internal::CaptureStdout();
  deleteFiles();
  const std::string traces = testing::internal::GetCapturedStdout();
  // Proves that the deletion was tried; without this the missing message box could also mean that
  // no file was found.
  EXPECT_NE(traces.find("About to delete file [" + userData + "scenarios/isle/isle_deutsch.lng]"),
            std::string::npos)
      << traces;
  EXPECT_TRUE(fs::exists(userData + "scenarios/isle/isle_deutsch.lng/keep"));
  EXPECT_FALSE(screen->getMainMessageBox().getVisible()) << screen->getMainMessageBox().getText();
}

}  // namespace
