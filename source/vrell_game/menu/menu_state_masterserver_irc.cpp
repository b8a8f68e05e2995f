// The server browser's lobby chat: the nick, the one IRC thread that outlives the browser, the
// channel's lines in the chat console, the people list and the chat line.
//
// Locks: the task lock before ircLock; nothing that holds ircLock waits for the IRC thread's
// callback lock, which the thread holds while it calls back (and a callback of its end takes
// ircLock). A channel line arrives under the thread's connection lock as well, so it takes no
// ircLock at all and waits in pendingIrcLines.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_masterserver.h"
#include "platform/common/object_cache.h"
#include "platform/posix/socket.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/ticks.h"
#include "sound/sound_renderer.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec3f;
using Shared::Platform::ScopedMutexLock;
using Shared::PlatformCommon::IRCThread;
using Shared::PlatformCommon::ObjectCache;

namespace {

const Vec3f white(1.0f, 1.0f, 1.0f);
const Vec3f green(0.0f, 1.0f, 0.0f);
const Vec3f red(1.0f, 0.0f, 0.0f);

constexpr int peopleScrollBarX = 980;
constexpr int peopleScrollBarLength = 412;
// The chat line and the separator above the console keep their distance to it.
constexpr int chatLineBelowConsole = 20;
constexpr int separatorBelowConsole = 10;
// Nicks of players who use the game begin with this; others (services, plain IRC users) cannot
// be addressed from the people list.
constexpr const char *gameNickPrefix = "KV_";
constexpr const char *noOrigin = "someone";

// The project runs no public chat, so without IRCServer the browser starts no connection.
std::string &processIrcServer() {
  static std::string server;
  return server;
}

std::string &processLobbyChannel() {
  static std::string channel = MenuStateMasterserver::defaultLobbyChannel;
  return channel;
}

std::string playerName() {
  return Config::getInstance().getString("NetPlayerName",
                                         Shared::Platform::Socket::getHostName().c_str());
}

}  // namespace

std::string MenuStateMasterserver::getLobbyChannel() {
  return processLobbyChannel();
}

std::string MenuStateMasterserver::getIrcServer() {
  return processIrcServer();
}

std::string MenuStateMasterserver::makeIrcNick() {
  std::srand(static_cast<unsigned>(Shared::Platform::Chrono::getCurrentMillis()));
  const int number = std::rand() % nickNumberLimit;
  const std::string name = playerName().substr(0, nickNameBytes);
  char text[maxNickTextLength + 1];
  std::snprintf(text, sizeof text, "KV_%s_%d", name.c_str(), number);
  std::string nick = text;
  IRCThread::sanitizeNick(nick);
  {
    ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
    ircNick = name;
  }
  ircConsole.setStringToHighlight(name);

  ircChatManager.init(&ircConsole, -1, true, nick);
  ircChatManager.setPosition(0, chatConsoleY - chatLineBelowConsole);
  CoreData &coreData = CoreData::getInstance();
  ircChatManager.setFonts(coreData.getMenuFontNormal(), coreData.getMenuFontNormal3D());
  lines[2].setY(chatConsoleY - separatorBelowConsole);
  return nick;
}

void MenuStateMasterserver::attachIrcThread(const std::string &nick) {
  Config &config = Config::getInstance();
  const std::string server = config.getString("IRCServer", "");
  if (!server.empty()) processIrcServer() = server;
  const std::string channel = config.getString("IRCChannel", "");
  if (!channel.empty()) processLobbyChannel() = channel;
  const std::string nickSetting = config.getString("IRCNick", "");
  const std::string userSetting = config.getString("IRCUsername", "");
  const std::string password = config.getString("IRCPassword", "");
  ScopedMutexLock argumentsLock(&ircLock, KORVANE_MUTEX_OWNER_ID);
  ircArguments = {processIrcServer(), nickSetting.empty() ? nick : nickSetting,
                  processLobbyChannel(), userSetting.empty() ? nick : userSetting,
                  password.empty() ? std::string() : "identify " + password};
  argumentsLock.release(true);
  if (processIrcServer().empty()) return;

  const std::string owner = playerName();
  const std::string key = GameConstants::ircClientCacheKey;
  // Held while the cached thread is looked at and taken: its destructor, which clears the slot,
  // waits for it, so the thread outlives the take-over.
  ScopedMutexLock keyLock(ObjectCache::getMutexForItem(key), KORVANE_MUTEX_OWNER_ID);
  IRCThread **slot = ObjectCache::getItem<IRCThread *>(key);
  if (*slot != nullptr && (*slot)->getOwnerPlayerName() != owner) {
    IRCThread *old = *slot;
    old->leaveChannel();
    old->setCallbackObject(nullptr);
    old->signalQuit();
    *slot = nullptr;
  }
  if (*slot != nullptr) {
    IRCThread *cached = *slot;
    {
      ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
      ircThread = cached;
    }
    cached->setCallbackObject(this);
    if (!cached->getRunningStatus()) {
      // It ended before this browser could hear of it: a connection that is gone. Its end may
      // still be reporting to this browser; the detach waits for that. A thread that ended
      // early (refused, no session) does not delete itself, and nobody else would.
      const bool endedEarly = !cached->deletesItselfAtEnd();
      detachIrcThread();
      *slot = nullptr;
      if (endedEarly) delete cached;
    } else {
      cached->joinChannel();
      return;
    }
  }
  auto *thread = new IRCThread(ircArguments, this);
  *slot = thread;
  {
    ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
    ircThread = thread;
  }
  thread->setOwnerPlayerName(owner);
  thread->start();
}

void MenuStateMasterserver::detachIrcThread() {
  IRCThread *thread;
  {
    ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
    thread = ircThread;
    ircThread = nullptr;
  }
  if (thread == nullptr) return;
  // Outside ircLock: this waits for a callback in delivery, which may itself wait for ircLock.
  thread->setCallbackObject(nullptr);
  thread->leaveChannel();
}

bool MenuStateMasterserver::ircChannelJoined() {
  ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
  return ircThread != nullptr && ircThread->isConnected(true) && ircThread->getHasJoinedChannel();
}

void MenuStateMasterserver::IRCClient_CallbackEvent(Shared::PlatformCommon::IRCEventType evt,
                                                    const char *origin, const char **params,
                                                    unsigned int count) {
  if (evt == Shared::PlatformCommon::ThreadExited) {
    ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
    if (ircThread == nullptr) return;
    // On the IRC thread, which holds its callback lock already: clearing it does not wait.
    ircThread->leaveChannel();
    ircThread->setCallbackObject(nullptr);
    ircThread = nullptr;
    return;
  }
  if (evt != Shared::PlatformCommon::ChatMessage) return;
  const char *text = count > 1 && params != nullptr && params[1] != nullptr ? params[1] : "";
  char line[maxChatTextBytes + 1];
  std::snprintf(line, sizeof line, "%s: %s", origin != nullptr ? origin : noOrigin, text);
  ScopedMutexLock lock(&ircLinesLock, KORVANE_MUTEX_OWNER_ID);
  pendingIrcLines.push_back(line);
}

void MenuStateMasterserver::clearPeopleButtons() {
  ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
  while (!peopleButtons.empty()) {
    delete peopleButtons.back();
    peopleButtons.pop_back();
  }
}

void MenuStateMasterserver::updateIrc() {
  std::vector<std::string> arrived;
  {
    ScopedMutexLock linesLock(&ircLinesLock, KORVANE_MUTEX_OWNER_ID);
    arrived.swap(pendingIrcLines);
  }
  ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
  for (const std::string &line : arrived) {
    if (!ircNick.empty() && line.find(ircNick) != std::string::npos) {
      SoundRenderer::getInstance().playFx(CoreData::getInstance().getHighlightSound());
    }
    ircConsole.addLine(line, false, -1, white, false, false);
  }
  if (ircThread == nullptr) return;

  const std::vector<std::string> nickList = ircThread->getNickList();
  const std::string current = ircThread->getCurrentNick();
  if (!current.empty() && current != ircNick) {
    ircNick = current;
    ircConsole.setStringToHighlight(current);
  }
  if (nickList != shownNickList) {
    clearPeopleButtons();
    CoreData &coreData = CoreData::getInstance();
    for (const std::string &nick : nickList) {
      auto button = std::make_unique<GraphicButton>();
      button->init(peopleLeft, peopleTop, peopleButtonWidth, peopleButtonHeight);
      button->setFont(coreData.getDisplayFontSmall());
      button->setFont3D(coreData.getDisplayFontSmall3D());
      button->setText(nick);
      if (nick.rfind(gameNickPrefix, 0) != 0) {
        button->setEnabled(false);
        button->setEditable(false);
        button->setUseCustomTexture(true);
        button->setCustomTexture(coreData.getCustomTexture());
      }
      peopleButtons.push_back(button.release());
    }
    peopleScrollBar.setElementCount(static_cast<int>(peopleButtons.size()));
    shownNickList = nickList;
    ircChatManager.setAutoCompleteTextList(nickList);
  }
  const auto [first, last] = visiblePeople();
  for (int i = first; i <= last; ++i) {
    peopleButtons[static_cast<std::size_t>(i)]->setY(peopleTop - (i - first) * peopleRowSpacing);
  }
}

void MenuStateMasterserver::renderIrcLabels() {
  Renderer &renderer = Renderer::getInstance();
  ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
  if (ircChannelJoined()) {
    if (!ircOnlinePeopleStatusLabel.getText().empty()) ircOnlinePeopleStatusLabel.setText("");
    renderer.renderLabel(&ircOnlinePeopleLabel, &green);
  } else if (processIrcServer().empty()) {
    // Without a chat server nothing connects: "Connecting" would wait for ever.
    if (!ircOnlinePeopleStatusLabel.getText().empty()) ircOnlinePeopleStatusLabel.setText("");
    renderer.renderLabel(&ircOnlinePeopleLabel, &red);
  } else {
    const std::string connecting = Lang::getInstance().get("Connecting");
    if (ircOnlinePeopleStatusLabel.getText() != connecting) {
      ircOnlinePeopleStatusLabel.setText(connecting);
    }
    renderer.renderLabel(&ircOnlinePeopleLabel, &red);
    renderer.renderLabel(&ircOnlinePeopleStatusLabel, &red);
  }
}

void MenuStateMasterserver::sendLeavingMessage(const std::string &text) {
  {
    ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
    if (!ircChannelJoined()) return;
    ircThread->SendIRCCmdMessage(processLobbyChannel(), text);
  }
  Shared::Platform::sleep(chatLeaveMilliseconds);
}

bool MenuStateMasterserver::clickPeopleButton(int x, int y) {
  ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
  const auto [first, last] = visiblePeople();
  for (int i = first; i <= last; ++i) {
    GraphicButton *button = peopleButtons[static_cast<std::size_t>(i)];
    if (!button->getEnabled() || !button->mouseClick(x, y)) continue;
    // The chat line takes words only while the channel can hear them.
    if (!ircChannelJoined()) return true;
    if (!ircChatManager.getEditEnabled()) {
      ircChatManager.switchOnEdit();
      ircChatManager.addText(button->getText() + " ");
    } else {
      ircChatManager.addText(button->getText());
    }
    return true;
  }
  return false;
}

IRCThread *MenuStateMasterserver::getIrcThread() {
  ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
  return ircThread;
}

std::string MenuStateMasterserver::getIrcNick() {
  ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
  return ircNick;
}

std::vector<std::string> MenuStateMasterserver::getIrcArguments() {
  ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
  return ircArguments;
}

std::vector<std::string> MenuStateMasterserver::getShownNickList() {
  ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
  return shownNickList;
}

std::vector<MenuStateMasterserver::PeopleButtonState> MenuStateMasterserver::getPeopleButtons() {
  ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
  std::vector<PeopleButtonState> states;
  for (const GraphicButton *button : peopleButtons) {
    states.push_back({button->getText(), button->getEnabled(),
                      button->getUseCustomTexture() &&
                          button->getCustomTexture() == CoreData::getInstance().getCustomTexture(),
                      button->getX(), button->getY()});
  }
  return states;
}

}  // namespace Game
}  // namespace Vrell
