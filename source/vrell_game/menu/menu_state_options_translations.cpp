// The translation block of the general options tab: fetching the translation files of one
// language from the translation-hosting service into the user data folder, and deleting such
// files again. Both run to their end inside the click, on the main thread.
#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/lang.h"
#include "menu/menu_state_options.h"
#include "menu/translation_reply.h"
#include "platform/common/file_search.h"
#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "util/conversion.h"
#include "util/path_names.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::PlatformCommon::endsWith;
using Shared::PlatformCommon::replaceAll;
using Shared::Util::SystemFlags;
using Shared::Util::toLowerCase;

namespace {

// The two tags are placeholders in the configured addresses and target paths. The language tag is
// filled in once per download, the file tag anew for each file.
const std::string languageTag = "$language";
const std::string fileTag = "$file";
const std::string secureScheme = "https://";

// One handle for every request of a download, released however the download ends.
class TranslationHttp {
 public:
  TranslationHttp(const std::string &user, const std::string &password, const std::string &caFile)
      : handle(SystemFlags::initHTTP()), user(user), password(password), caFile(caFile) {}
  // Runs on every way out of the download, also when a failed write throws.
  ~TranslationHttp() { SystemFlags::cleanupHTTP(&handle); }
  // A copy would hold the same handle and release it a second time.
  TranslationHttp(const TranslationHttp &) = delete;
  TranslationHttp &operator=(const TranslationHttp &) = delete;

  // The credentials go as basic authentication in the request's header, never in the URL, and
  // only to a server whose certificate checks out.
  std::string get(const std::string &url) {
    // The failure comes back as if it were the server's reply, so callers parse it like any other
    // text and need no separate error path.
    if (handle == nullptr) return "the HTTP client could not be created";
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    // The first option has the certificate chain verified; the second, with the value 2, also
    // requires the certificate to name the host being asked. Both are needed to know who receives
    // the password.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a configured file, libcurl keeps the certificate store it uses by default.
    if (!caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
    return SystemFlags::getHTTP(url, handle, -1, nullptr, nullptr,
                                SystemFlags::HttpPrivacy::credentials);
  }

 private:
  CURL *handle;
  std::string user;
  std::string password;
  std::string caFile;
};

bool isSecure(const std::string &url) {
  return toLowerCase(url.substr(0, secureScheme.size())) == secureScheme;
}

// An empty text gives an empty list, which is what the check for "no files" in
// downloadTranslations() relies on.
std::vector<std::string> splitList(const std::string &text) {
  std::vector<std::string> pieces;
  if (!text.empty()) Shared::PlatformCommon::splitByDelimiter(text, pieces, "|");
  return pieces;
}

// An empty folder stays empty instead of turning into a bare slash; deleteTranslations() reads the
// empty result as "no user data folder".
std::string withTrailingSlash(std::string folder) {
  if (!folder.empty()) Shared::PlatformCommon::ensureTrailingSlash(folder);
  return folder;
}

// A failed write throws with the path and the reason. downloadTranslations() does not catch it, so
// the remaining files are not tried, while files already written stay.
void saveDataToFile(const std::string &path, const std::string &text) {
  std::string reason;
  if (!Shared::PlatformCommon::replaceFileContent(path, text, nullptr, &reason)) {
    throw Shared::Platform::korvane_runtime_error("cannot write file [" + path + "]: " + reason);
  }
}

}  // namespace

// Puts the typed account into the configuration, then fetches file after file over one handle and
// writes each to the target at the same index of the mapping list. A reply without content or a
// refused target skips only that file; what happened is gathered and shown in one box at the end.
void MenuStateOptions::downloadTranslations() {
  playClickSound();
  switchInputLabel(nullptr);
  Config &config = Config::getInstance();
  // The stored values must be read before they are overwritten, as accountChanged compares them
  // with the typed ones.
  const std::string storedUser = config.getString("TranslationGetURLUser");
  const std::string storedLanguage = config.getString("TranslationGetURLLanguage");
  config.setString("TranslationGetURLUser", labelTransifexUser.getText());
  config.setString("TranslationGetURLLanguage", labelTransifexI18N.getText());
  // The password lives for this run of the program only.
  config.setString("TranslationGetURLPassword", labelTransifexPwd.getText(), true);
  bool accountChanged =
      labelTransifexUser.getText() != storedUser || labelTransifexI18N.getText() != storedLanguage;

  const std::string urlTemplate = config.getString("TranslationGetURL");
  const std::string user = config.getString("TranslationGetURLUser");
  const std::string password = config.getString("TranslationGetURLPassword");
  const std::string code = config.getString("TranslationGetURLLanguage");
  const std::vector<std::string> files = splitList(config.getString("TranslationGetURLFileList"));
  std::vector<std::string> targets;
  Shared::PlatformCommon::splitByDelimiter(config.getString("TranslationGetURLFileListMapping"),
                                           targets, "|");
  const std::string detailsTemplate = config.getString("TranslationGetURLDetails");

  std::string url = urlTemplate;
  // Only the language is filled in here, since it is the same for all files. The file tag stays in
  // the text and is replaced in a fresh copy for each request.
  replaceAll(url, languageTag, code);
  std::printf("URL3 [%s]\n", urlTemplate.c_str());
  std::printf("URL4 [%s]\n", url.c_str());
  std::printf("URL5 file count = %zu, %zu [%s]\n", files.size(), targets.size(),
              files.empty() ? "" : files[0].c_str());
  if (files.empty()) return;

  Lang &lang = Lang::getInstance();
  // Checked before the HTTP object exists, so no request with the password goes out to a plain
  // address. Testing the templates is enough: their first eight characters hold no tag that a
  // later replacement could change.
  if (!isSecure(urlTemplate) || !isSecure(detailsTemplate)) {
    mainMessageBoxState = 0;
    showMessageBox("Translations are fetched over https only; not from [" +
                       (isSecure(urlTemplate) ? detailsTemplate : urlTemplate) + "]",
                   lang.get("Notice"), false);
    return;
  }

  const std::string userData = withTrailingSlash(config.getString("UserData_Root", ""));
  std::string languageName;
  bool savedAny = false;
  std::vector<std::string> refused;
  std::string accountFailure;
  {
    // The enclosing block ends before the language is reloaded and the box is shown, so the handle
    // is released by then.
    TranslationHttp http(user, password, config.getString("TranslationGetURLCAFile", ""));
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string fileUrl = url;
      replaceAll(fileUrl, fileTag, files[i]);
      // The language's name is asked for with the details of the first file and then kept. If no
      // name was found, the next round asks again, still with files[0].
      if (languageName.empty()) {
        std::string detailsUrl = detailsTemplate;
        replaceAll(detailsUrl, fileTag, files[0]);
        std::printf(" i = %zu Trying [%s]\n", i, detailsUrl.c_str());
        languageName = findTranslationLanguageName(http.get(detailsUrl), code);
        if (!languageName.empty()) {
          std::printf("PARSED Language filename [%s]\n", languageName.c_str());
        }
      }
      std::printf("i = %zu Trying [%s]\n", i, fileUrl.c_str());
      const std::string reply = http.get(fileUrl);
      std::string text;
      if (!extractTranslationContent(reply, text)) {
        std::printf("UNPARSED Language text\n[%s]\n", reply.c_str());
        continue;
      }
      std::printf("PARSED Language text\n[%s]\n", text.c_str());

      // Files and targets are paired by index. With three files and two targets the third one gets
      // an empty target, which the check below refuses.
      std::string target = i < targets.size() ? targets[i] : "";
      // The name goes into the path in lower case: a mapping "lang/$language.lng" and the name
      // "German" give "lang/german.lng".
      replaceAll(target, languageTag, toLowerCase(languageName));
      const std::string path = resolveCoreDataPath(userData, target);
      // An absolute mapping would otherwise land below the user data folder by accident.
      if (target.empty() || target[0] == '/' || target[0] == '\\' ||
          !Shared::PlatformCommon::liesInFolder(path, userData)) {
        std::printf("REFUSED target [%s] of [%s]: outside the user data folder\n", target.c_str(),
                    files[i].c_str());
        // Without a target there is no path to show, so the notice names the requested file
        // instead.
        refused.push_back(target.empty() ? files[i] : target);
        continue;
      }
      // The folder has to exist before the file is written into it.
      Shared::PlatformCommon::createDirectoryPaths(
          Shared::PlatformCommon::getDirectoryFromPath(path));
      std::printf("Save data to Language Name [%s]\n", path.c_str());
      saveDataToFile(path, text);
      savedAny = true;
      // The account is stored only after it has fetched a file that could be written. Clearing the
      // flag first limits this to one attempt per download, even if storing fails; the reason then
      // ends up in the notice.
      if (accountChanged) {
        accountChanged = false;
        saveUserSettings("The user name and the language code", accountFailure);
      }
    }
  }

  // Reloads the texts only if the files belong to the language in use; for another language
  // nothing on screen would change.
  if (savedAny && !languageName.empty() && lang.isCurrentLanguage(toLowerCase(languageName))) {
    lang.loadLanguage(toLowerCase(languageName), true, false);
  }
  std::string notice;
  if (savedAny) notice = lang.get("TransifexDownloadSuccess") + "\n" + languageName;
  // The line break needs no check here: a failure to store the account can only follow a saved
  // file, so the notice already has text. Refused targets can occur alone, hence the check below.
  if (!accountFailure.empty()) notice += "\n" + accountFailure;
  if (!refused.empty()) {
    if (!notice.empty()) notice += "\n";
    notice += "Not written, outside the user data folder:";
    for (const std::string &target : refused) notice += " [" + target + "]";
  }
  if (!notice.empty()) {
    mainMessageBoxState = 0;
    showMessageBox(notice, lang.get("Notice"), false);
  }
}

// Collects candidate files from the scenario and tutorial folders and from two fixed places under
// the user data folder, and removes those that match an entry of the download mapping. Other files
// of the same language stay.
void MenuStateOptions::deleteTranslations() {
  playClickSound();
  switchInputLabel(nullptr);
  const std::string code = labelTransifexI18N.getText();
  if (code.empty()) return;
  Lang &lang = Lang::getInstance();
  const std::string language = lang.findLanguageForCode(code);
  // A code is typed by the player: it names a file, never a way to other folders.
  if (language.empty() || !Shared::Util::isPlainFileName(language)) return;

  Config &config = Config::getInstance();
  bool deletedAny = false;
  const std::string userData = withTrailingSlash(config.getString("UserData_Root", ""));
  // With an empty root the fixed paths below would start at "data/lang/" and point into the
  // working directory, so nothing is deleted then.
  if (!userData.empty()) {
    std::vector<std::string> targets;
    Shared::PlatformCommon::splitByDelimiter(config.getString("TranslationGetURLFileListMapping"),
                                             targets, "|");
    for (std::string &target : targets) replaceAll(target, languageTag, language);
    // Deletes the file if its path ends with one of the targets. Empty targets are skipped because
    // every path ends with an empty text. The search stops at the first match, so a file is not
    // removed twice.
    const auto deleteWhenTarget = [&](const std::string &path) {
      for (const std::string &target : targets) {
        if (target.empty() || !endsWith(path, target)) continue;
        std::printf("About to delete file [%s]\n", path.c_str());
        if (Shared::PlatformCommon::removeFile(path)) deletedAny = true;
        return;
      }
    };
    const std::string languageFile = language + ".lng";
    for (DataFolderKind kind : {dfScenarios, dfTutorials}) {
      const std::vector<std::string> folders = config.getPathListForType(kind);
      // Only the second folder of the list is searched; a list with fewer entries has none at
      // index 1.
      if (folders.size() <= 1) continue;
      const std::string folder = withTrailingSlash(folders[1]);
      std::vector<std::string> subFolders;
      Shared::PlatformCommon::findDirs(folder, subFolders, false, false);
      for (const std::string &sub : subFolders) {
        std::vector<std::string> names;
        Shared::PlatformCommon::findAll(folder + sub + "/*.lng", names, false, false);
        for (const std::string &name : names) {
          // The file name must end with the language file, so "intro_german.lng" is considered for
          // "german.lng"; the mapping then has the last word.
          if (endsWith(name, languageFile)) deleteWhenTarget(folder + sub + "/" + name);
        }
      }
    }
    for (const std::string &file : {userData + "data/lang/" + languageFile,
                                    userData + "data/lang/hint/hint_" + languageFile}) {
      if (Shared::PlatformCommon::fileExists(file)) deleteWhenTarget(file);
    }
  }

  // Follows the deletions, so the language in use is loaded again from the files that remain.
  if (lang.isCurrentLanguage(toLowerCase(language))) {
    lang.loadLanguage(toLowerCase(language), true, false);
  }
  if (deletedAny) {
    mainMessageBoxState = 0;
    showMessageBox(lang.get("TransifexDeleteSuccess"), lang.get("Notice"), false);
  }
}

}  // namespace Game
}  // namespace Vrell
