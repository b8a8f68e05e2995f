/*
 * Runs the lobby screen, with a list of joinable servers above and a chat with its list of people
 * below. A background task and a chat thread work beside the menu: fields shared with the task,
 * such as listRequestPending and listReplyText, are guarded by the mutex from taskLock, the people
 * buttons and the chat thread by ircLock. render and mouseMove need both and take the task lock
 * first. Input merely raises listRequestPending; update later turns a waiting reply into rows,
 * places them and passes on the task's messages and errors. The ways out in mouseClick call
 * cleanup before they set the next menu state.
 */
#include "menu/menu_state_masterserver.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "main/exception_handler.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_connected_game.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_new_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/platform_exception_handler.h"
#include "platform/posix/socket.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/wall_clock.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec3f;
using Shared::Platform::ScopedMutexLock;

namespace {

constexpr const char *containerName = "MasterServer";
const Vec3f white(1.0f, 1.0f, 1.0f);
const Vec3f green(0.0f, 1.0f, 0.0f);
const Vec3f cyan(0.0f, 1.0f, 1.0f);
const Vec3f red(1.0f, 0.0f, 0.0f);

// The player name a fresh installation carries until the player chooses one.
constexpr const char *unsetPlayerName = "newbie";
constexpr int buttonWidth = 150, buttonHeight = 22;
constexpr int returnX = 50, createGameX = 300, refreshX = 550, autoRefreshX = 800;
constexpr int autoRefreshLabelRise = 30;
constexpr int titleX = 330, titleY = 720;
constexpr int scrollBarX = 980, scrollBarY = 505, scrollBarThickness = 20;
constexpr int upperSeparatorY = 437, lowerSeparatorY = 50, separatorThickness = 5;
constexpr int verticalSeparatorLength = 434;
constexpr int peopleLabelY = 412, peopleStatusY = 392;
// The bar starts at y 0, so this length ends it at the height of the people label, 412.
constexpr int peopleScrollBarLength = 412;
constexpr int chatConsoleLineHeight = 18;

int64_t nowSeconds() {
  return Shared::Platform::wallClockSeconds();
}

void playSound(Shared::Sound::StaticSound *sound) {
  SoundRenderer::getInstance().playFx(sound);
}

// Asks the key configuration anew for each key event, so no binding is cached in this screen.
bool isBinding(const char *binding, const SDL_KeyboardEvent &key) {
  return Shared::Platform::isKeyPressed(menuKeyConfig().getSDLKey(binding), key, false);
}

}  // namespace

MenuStateMasterserver::MenuStateMasterserver(Program *program, MainMenu *mainMenu)
    : MenuState(program, mainMenu, "masterserver"),
      mainMessageBox(containerName, "mainMessageBox"),
      buttonReturn(containerName, "buttonReturn"),
      buttonCreateGame(containerName, "buttonCreateGame"),
      buttonRefresh(containerName, "buttonRefresh"),
      listBoxAutoRefresh(containerName, "listBoxAutoRefresh") {
  widgetContainer = containerName;
  // A marker for "nothing to process", which update compares against. It must be set before the
  // first update, which would otherwise build rows from a reply that never came.
  listReplyText = noReplyWaiting;
  Lang &lang = Lang::getInstance();
  CoreData &coreData = CoreData::getInstance();

  serverScrollBar.init(scrollBarX, scrollBarY, false, visibleServerRows * serverRowHeight,
                       scrollBarThickness);
  serverScrollBar.setElementCount(0);
  serverScrollBar.setVisibleSize(visibleServerRows);
  serverScrollBar.setVisibleStart(0);
  peopleScrollBar.init(scrollBarX, 0, false, peopleScrollBarLength, peopleScrollBarThickness);
  peopleScrollBar.setElementCount(0);
  peopleScrollBar.setVisibleSize(visiblePeopleRows);
  peopleScrollBar.setVisibleStart(0);
  lines[0].init(0, upperSeparatorY, 1000, separatorThickness);
  lines[0].setHorizontal(true);
  // Stands directly left of the people column, its right edge touching peopleLeft; the lower
  // horizontal line ends at that same x.
  lines[1].init(peopleLeft - separatorThickness, 0, separatorThickness, verticalSeparatorLength);
  lines[1].setHorizontal(false);
  lines[2].init(0, lowerSeparatorY, peopleLeft, separatorThickness);
  lines[2].setHorizontal(true);

  mainMessageBox.init(lang.get("Ok"));
  mainMessageBox.setVisible(false);
  // Starts the automatic refresh from now. The first list does not wait for it, as the constructor
  // raises listRequestPending itself.
  lastAutoRefreshTime = nowSeconds();

  labelTitle.registerGraphicComponent(containerName, "labelTitle");
  labelTitle.init(titleX, titleY);
  labelTitle.setFont(coreData.getMenuFontBig());
  labelTitle.setFont3D(coreData.getMenuFontBig3D());
  // Ties each column heading to the name it registers under and to the x that ServerLine uses for
  // the same column, which keeps headings and row cells in line.
  struct Header {
    GraphicLabel *label;
    const char *name;
    int x;
  };
  for (const Header &header : {
           Header{&vrellVersionLabel, "vrellVersionLabel", ServerLine::versionX},
           Header{&platformLabel, "platformLabel", ServerLine::platformX},
           Header{&serverTitleLabel, "serverTitleLabel", ServerLine::titleX},
           Header{&countryLabel, "countryLabel", ServerLine::countryX},
           Header{&techLabel, "techLabel", ServerLine::techX},
           Header{&mapLabel, "mapLabel", ServerLine::mapX},
           Header{&activeSlotsLabel, "activeSlotsLabel", ServerLine::slotsX},
           Header{&externalConnectPort, "externalConnectPort", ServerLine::portX},
           Header{&statusLabel, "statusLabel", ServerLine::statusX},
           Header{&selectButton, "selectButton", ServerLine::joinX},
       }) {
    header.label->registerGraphicComponent(containerName, header.name);
    header.label->init(header.x, headerY);
  }
  buttonReturn.init(returnX, buttonRowY, buttonWidth, buttonHeight);
  buttonCreateGame.init(createGameX, buttonRowY, buttonWidth, buttonHeight);
  buttonRefresh.init(refreshX, buttonRowY, buttonWidth, buttonHeight);
  labelAutoRefresh.registerGraphicComponent(containerName, "labelAutoRefresh");
  labelAutoRefresh.init(autoRefreshX, buttonRowY + autoRefreshLabelRise);
  listBoxAutoRefresh.init(autoRefreshX, buttonRowY, buttonWidth, buttonHeight, white);
  listBoxAutoRefresh.setItems({lang.get("Off"), "10 s", "20 s", "30 s"});
  // The interval is worked out from the position and not from the text: index 0 is off, 1 gives 10
  // seconds, 3 gives 30. Entries added or reordered above must keep to steps of ten seconds.
  listBoxAutoRefresh.setSelectedItemIndex(1);
  autoRefreshSeconds = listBoxAutoRefresh.getSelectedItemIndex() * 10;
  ircOnlinePeopleLabel.registerGraphicComponent(containerName, "ircOnlinePeopleLabel");
  ircOnlinePeopleLabel.init(peopleLeft, peopleLabelY);
  ircOnlinePeopleStatusLabel.registerGraphicComponent(containerName, "ircOnlinePeopleStatusLabel");
  ircOnlinePeopleStatusLabel.init(peopleLeft, peopleStatusY);
  ircOnlinePeopleStatusLabel.setText(lang.get("Connecting"));
  setCaptions();

  ircConsole.setPosition(ircConsole.getXPos(), chatConsoleY, chatConsoleLineHeight);
  ircConsole.setFonts(coreData.getMenuFontNormal(), coreData.getMenuFontNormal3D());

  NetworkManager &networkManager = NetworkManager::getInstance();
  // Ends whatever network role was active and starts as a client, so that connectToServer finds a
  // client interface to use.
  networkManager.end();
  networkManager.init(nrClient);

  // Comes after the registrations and init calls, so stored layout values are applied over the
  // default places.
  GraphicComponent::loadAllCustomProperties(containerName);
  const std::string nick = makeIrcNick();

  // Set without a lock, which is possible only because the task thread does not exist yet. It
  // makes the first list request due at once.
  listRequestPending = true;
  listTaskThread =
      new Shared::PlatformCommon::SimpleTaskThread(this, 0, listTaskPeriodMilliseconds, false);
  listTaskThread->setUniqueID(Shared::Util::sourceFileName(__FILE__));
  // From here on the task may run at the same time as the menu, so the fields it shares must have
  // their starting values by now and need the task lock afterwards.
  listTaskThread->start();
  attachIrcThread(nick);

  const std::string playerName = Config::getInstance().getString(
      "NetPlayerName", Shared::Platform::Socket::getHostName().c_str());
  if (playerName == unsetPlayerName) {
    showMessageBox(lang.get("PlayerNameNotSetPrompt"), lang.get("PlayerNameNotSetTitle"), false);
  }
}

// The ways out in mouseClick have already called cleanup; listTaskThread is then null and the part
// that stops the thread is skipped.
MenuStateMasterserver::~MenuStateMasterserver() {
  cleanup();
}

void MenuStateMasterserver::setTitle() {
  const std::string title = Lang::getInstance().get("AvailableServers");
  labelTitle.setText(Config::getInstance().getString("Masterserver", "").empty() ? "*** " + title
                                                                                 : title);
}

void MenuStateMasterserver::setCaptions() {
  setTitle();
  // The qualified name is needed: inside this method a plain setCaptions would find the member,
  // which hides the namespace's function.
  Vrell::Game::setCaptions({{&vrellVersionLabel, "KVVersion"},
                            {&platformLabel, "KVPlatform"},
                            {&serverTitleLabel, "KVGameTitle"},
                            {&countryLabel, "KVGameCountry"},
                            {&techLabel, "TechTree"},
                            {&mapLabel, "Map"},
                            {&activeSlotsLabel, "KVGameSlots"},
                            {&externalConnectPort, "Port"},
                            {&statusLabel, "KVGameStatus"},
                            {&selectButton, "KVJoinGameSlots"},
                            {&buttonReturn, "Return"},
                            {&buttonCreateGame, "HostGame"},
                            {&buttonRefresh, "RefreshList"},
                            {&labelAutoRefresh, "AutoRefreshRate"},
                            {&ircOnlinePeopleLabel, "IRCPeopleOnline"}});
}

int MenuStateMasterserver::lastVisibleRow() const {
  // An inclusive index, so loops over it use <=. The cap keeps a scroll bar that has not yet heard
  // of a shorter list from pointing past the rows: 5 rows give at most 4, and no rows give -1.
  return std::min(serverScrollBar.getVisibleEnd(), static_cast<int>(serverRows.size()) - 1);
}

// Null before the constructor has made the thread and again once cleanup has let go of it.
Shared::Platform::Mutex *MenuStateMasterserver::taskLock() {
  return listTaskThread != nullptr ? listTaskThread->getMutexThreadObjectAccessor() : nullptr;
}

bool MenuStateMasterserver::isListRequestPending() {
  ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
  return listRequestPending;
}

void MenuStateMasterserver::setListRequestPending(bool value) {
  ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
  listRequestPending = value;
}

std::string MenuStateMasterserver::getListReplyText() {
  ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
  // Returns a copy made while the lock is held, so a later reply does not change what the caller
  // got.
  return listReplyText;
}

void MenuStateMasterserver::showMessageBox(const std::string &text, const std::string &header,
                                           bool toggle) {
  showMenuMessageBox(mainMessageBox, text, header, toggle);
}

// Holds the task lock throughout, so a reply, queued lines and an error left by the task are taken
// over without it writing in between.
void MenuStateMasterserver::update() {
  ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
  // An interval of 0 means off. With 10 seconds and a last refresh at 100, the request is raised
  // at 110. Only the flag is set here, so the menu does not wait for the list.
  if (autoRefreshSeconds != 0 &&
      static_cast<double>(nowSeconds() - lastAutoRefreshTime) >= autoRefreshSeconds) {
    listRequestPending = true;
    lastAutoRefreshTime = nowSeconds();
  }
  // Set again on every update, so any other y these widgets were given, for instance by a stored
  // layout, lasts no longer than that.
  for (GraphicComponent *widget : std::initializer_list<GraphicComponent *>{
           &buttonReturn, &buttonCreateGame, &buttonRefresh, &listBoxAutoRefresh}) {
    widget->setY(buttonRowY);
  }
  labelAutoRefresh.setY(buttonRowY + autoRefreshLabelRise);

  if (newServerSoundPending) {
    CoreData &coreData = CoreData::getInstance();
    playSound(coreData.getAttentionSound());
    coreData.getMenuMusic()->setVolume(
        static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic")) / 100.0f);
    newServerSoundPending = false;
  }

  std::vector<PendingConsoleLine> taskLines;
  // Swapping empties the shared queue in one step, so each line reaches the console once.
  taskLines.swap(pendingConsoleLines);
  for (const PendingConsoleLine &line : taskLines) {
    ircConsole.addLine(line.text, line.playSound, -1, line.colour, false, false);
  }
  ircChatManager.updateNetwork();
  ircConsole.update();
  updateIrc();

  if (listReplyText != noReplyWaiting) {
    // Comes before the scroll bar's count and the row positions are set below, so new rows are
    // placed in the same update. The marker is then put back; without it the rows would be rebuilt
    // on every update.
    rebuildServerLines(listReplyText);
    listReplyText = noReplyWaiting;
  }

  serverScrollBar.setElementCount(static_cast<int>(serverRows.size()));
  if (!serverRows.empty()) {
    const int first = serverScrollBar.getVisibleStart();
    for (int i = first; i <= lastVisibleRow(); ++i) {
      // The first visible row sits at serverRowsTop and the following ones lie lower by one row
      // height each: with first = 3, row 5 is two heights down. Rows out of view keep an old y,
      // which is why drawing, clicking and hovering keep to the same range.
      serverRows[static_cast<std::size_t>(i)]->setY(serverRowsTop - (i - first) * serverRowHeight);
    }
  }

  if (!taskErrorText.empty()) {
    const std::string text = taskErrorText;
    // Cleared before the error is reported, because the throw below leaves the method and the same
    // text would otherwise be raised again on the next update.
    taskErrorText.clear();
    if (Shared::Platform::PlatformExceptionHandler::getInstalledHandler() == nullptr) {
      throw Shared::Platform::korvane_runtime_error(text);
    }
    ExceptionHandler::DisplayMessage(text.c_str(), false);
  }
}

void MenuStateMasterserver::render() {
  ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
  if (Shared::Platform::RuntimeFlags::headless) return;
  Renderer &renderer = Renderer::getInstance();
  // An open message box replaces the screen instead of covering it: none of the widgets in the
  // other branch are drawn meanwhile.
  if (mainMessageBox.getVisible()) {
    renderer.renderMessageBox(&mainMessageBox);
  } else {
    renderer.renderLabel(&labelTitle, &green);
    for (const GraphicLabel *header :
         {&vrellVersionLabel, &platformLabel, &serverTitleLabel, &countryLabel, &techLabel,
          &mapLabel, &activeSlotsLabel, &externalConnectPort, &statusLabel, &selectButton}) {
      renderer.renderLabel(header, &cyan);
    }
    renderIrcLabels();
    if (!serverRows.empty()) {
      for (int i = serverScrollBar.getVisibleStart(); i <= lastVisibleRow(); ++i) {
        serverRows[static_cast<std::size_t>(i)]->render();
      }
    }
    renderer.renderScrollBar(&serverScrollBar);
    for (const GraphicLine &line : lines) renderer.renderLine(&line);
    renderer.renderButton(&buttonRefresh);
    renderer.renderButton(&buttonReturn);
    renderer.renderLabel(&labelAutoRefresh);
    renderer.renderButton(&buttonCreateGame);
    renderer.renderListBox(&listBoxAutoRefresh);
    {
      ScopedMutexLock ircGuard(&ircLock, KORVANE_MUTEX_OWNER_ID);
      // The range is worked out under the same lock as the buttons it indexes, so the list cannot
      // change between the two. Both ends are inclusive.
      const auto [first, last] = visiblePeople();
      for (int i = first; i <= last; ++i) {
        renderer.renderButton(peopleButtons[static_cast<std::size_t>(i)]);
      }
      renderer.renderScrollBar(&peopleScrollBar);
      if (ircChannelJoined()) renderer.renderChatManager(&ircChatManager);
    }
    renderer.renderConsole(&ircConsole, false, true, chatConsoleLines);
  }
  if (program != nullptr) program->renderMessageBoxAndPopup();
}

// Takes the task lock branch by branch and not for the whole method: the branches that leave call
// cleanup, which waits for the task, and a run needing the lock could not finish while this thread
// held it.
void MenuStateMasterserver::mouseClick(int x, int y, int /*button*/) {
  CoreData &coreData = CoreData::getInstance();
  if (mainMessageBox.getVisible()) {
    int hit = -1;
    if (mainMessageBox.mouseClick(x, y, hit)) {
      playSound(coreData.getClickSoundA());
      if (hit == 0) mainMessageBox.setVisible(false);
    }
    // While the box is open it swallows clicks, also those beside its button.
    return;
  }
  if (peopleScrollBar.mouseClick(x, y) || serverScrollBar.mouseClick(x, y)) {
    playSound(coreData.getClickSoundA());
    return;
  }
  if (buttonRefresh.mouseClick(x, y)) {
    ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
    playSound(coreData.getClickSoundB());
    listRequestPending = true;
    return;
  }
  if (buttonReturn.mouseClick(x, y)) {
    playSound(coreData.getClickSoundA());
    sendLeavingMessage("left the lobby");
    // cleanup stops the task while this screen still exists; after setState the method returns
    // without touching a member.
    cleanup();
    mainMenu->setState(new MenuStateNewGame(program, mainMenu));
    return;
  }
  if (buttonCreateGame.mouseClick(x, y)) {
    {
      ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
      playSound(coreData.getClickSoundB());
      // Withdraws a waiting request first, so the task does not begin another list fetch for a
      // screen that is being left.
      listRequestPending = false;
    }
    sendLeavingMessage("tries to create a game");
    cleanup();
    mainMenu->setState(new MenuStateCustomGame(
        program, mainMenu, true, MenuStateCustomGame::pMasterServer, false, nullptr, false, ""));
    return;
  }
  if (listBoxAutoRefresh.mouseClick(x, y)) {
    ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
    playSound(coreData.getClickSoundA());
    // lastAutoRefreshTime is left alone, so a new interval counts from the last refresh: going
    // from 30 to 10 seconds after 15 have passed makes a request due on the next update.
    autoRefreshSeconds = listBoxAutoRefresh.getSelectedItemIndex() * 10;
    return;
  }
  ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
  for (int i = serverScrollBar.getVisibleStart(); !serverRows.empty() && i <= lastVisibleRow();
       ++i) {
    ServerLine *row = serverRows[static_cast<std::size_t>(i)];
    if (!row->buttonMouseClick(x, y)) continue;
    playSound(coreData.getClickSoundB());
    // A copy, because the title is still needed once the lock is released, when the row it came
    // from is no longer protected.
    const ServerListEntry entry = row->getEntry();
    const bool joined = connectToServer(entry.getIpAddress(), entry.getExternalConnectPort());
    // Released by hand before the lobby is left, as cleanup below takes this lock itself and waits
    // for the task. If joining failed, the browser stays open with its rows as they were.
    lock.release(true);
    if (joined) {
      playSound(coreData.getClickSoundB());
      sendLeavingMessage("connecting to '" + entry.getServerTitle() + "'");
      cleanup();
      // Return target 1: the client lobby's Return opens a new server browser.
      mainMenu->setState(new MenuStateConnectedGame(program, mainMenu, 1));
    }
    return;
  }
  clickPeopleButton(x, y);
}

void MenuStateMasterserver::mouseUp(int x, int y, int button) {
  if (button != Shared::Platform::mbLeft) return;
  serverScrollBar.mouseUp(x, y);
  peopleScrollBar.mouseUp(x, y);
}

void MenuStateMasterserver::mouseMove(int x, int y,
                                      const Shared::Platform::MouseState *mouseState) {
  ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
  if (mainMessageBox.getVisible()) mainMessageBox.mouseMove(x, y);
  buttonReturn.mouseMove(x, y);
  buttonCreateGame.mouseMove(x, y);
  buttonRefresh.mouseMove(x, y);
  listBoxAutoRefresh.mouseMove(x, y);
  // With the left button held, movement is passed on as mouseDown, so that a scroll bar can be
  // dragged; otherwise it only updates the hover state.
  if (mouseState != nullptr && mouseState->get(Shared::Platform::mbLeft)) {
    serverScrollBar.mouseDown(x, y);
    peopleScrollBar.mouseDown(x, y);
  } else {
    serverScrollBar.mouseMove(x, y);
    peopleScrollBar.mouseMove(x, y);
  }
  for (int i = serverScrollBar.getVisibleStart(); !serverRows.empty() && i <= lastVisibleRow();
       ++i) {
    serverRows[static_cast<std::size_t>(i)]->buttonMouseMove(x, y);
  }
  // Taken after the task lock, in the same order as in render. Reversing it in one place could
  // leave two threads waiting for each other.
  ScopedMutexLock ircGuard(&ircLock, KORVANE_MUTEX_OWNER_ID);
  const auto [first, last] = visiblePeople();
  for (int i = first; i <= last; ++i) {
    GraphicButton *people = peopleButtons[static_cast<std::size_t>(i)];
    if (people->getEnabled()) people->mouseMove(x, y);
  }
}

void MenuStateMasterserver::toggleMusic() {
  Lang &lang = Lang::getInstance();
  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  // The volume itself is the switch, with no separate flag. Turning music on again takes the
  // configured percentage, so a setting of 80 gives 0.8 and not the volume heard before.
  if (music->getVolume() > 0.0f) {
    music->setVolume(0.0f);
    ircConsole.addLine(lang.get("GameMusic") + " " + lang.get("Off"), false, -1, white, false,
                       false);
  } else {
    music->setVolume(static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic")) / 100.0f);
    ircConsole.addLine(lang.get("GameMusic"), false, -1, white, false, false);
  }
}

void MenuStateMasterserver::keyDown(SDL_KeyboardEvent key) {
  if (ircChannelJoined()) {
    if (ircChatManager.getEditEnabled()) {
      // Covers the check of ircThread and its use together, so the thread cannot be detached in
      // between by code holding the same lock. It is released before the chat manager handles the
      // key.
      ScopedMutexLock lock(&ircLock, KORVANE_MUTEX_OWNER_ID);
      if (Shared::Platform::isKeyPressed(SDLK_RETURN, key, false) && ircThread != nullptr &&
          !ircChatManager.getText().empty()) {
        // Sent before keyDown below hands the same Return to the chat manager, while the text is
        // still in the edit field.
        ircThread->SendIRCCmdMessage(getLobbyChannel(), ircChatManager.getText());
      }
    }
    ircChatManager.keyDown(key);
  }
  // Asked after the chat manager has had the key, so the answer includes what that key changed.
  // While a message is being typed, letters must not set off the music or layout bindings.
  if (ircChatManager.getEditEnabled()) return;
  if (isBinding("ToggleMusic", key)) {
    toggleMusic();
  } else if (isBinding("SaveGUILayout", key)) {
    Lang &lang = Lang::getInstance();
    const bool saved = GraphicComponent::saveAllCustomProperties(containerName);
    ircConsole.addLine(lang.get("GUILayoutSaved") + " [" + lang.get(saved ? "Yes" : "No") + "]",
                       false, -1, white, false, false);
  }
}

void MenuStateMasterserver::keyPress(SDL_KeyboardEvent key) {
  if (ircChannelJoined()) ircChatManager.keyPress(key);
}

void MenuStateMasterserver::keyUp(SDL_KeyboardEvent key) {
  if (ircChannelJoined()) ircChatManager.keyUp(key);
}

bool MenuStateMasterserver::isTextInputActive() {
  return ircChatManager.getEditEnabled();
}

void MenuStateMasterserver::reloadUI() {
  CoreData &coreData = CoreData::getInstance();
  console.resetFonts();
  ircConsole.setFonts(coreData.getMenuFontNormal(), coreData.getMenuFontNormal3D());
  ircChatManager.setFonts(coreData.getMenuFontNormal(), coreData.getMenuFontNormal3D());
  mainMessageBox.init(Lang::getInstance().get("Ok"));
  labelTitle.setFont(coreData.getMenuFontBig());
  labelTitle.setFont3D(coreData.getMenuFontBig3D());
  {
    ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
    setCaptions();
  }
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
}

// Returns true only for a connection whose introduction is complete. It runs on the caller's
// thread and blocks it until then, or until the connection drops or the time is up.
bool MenuStateMasterserver::connectToServer(const std::string &ipString, int port) {
  NetworkManager &networkManager = NetworkManager::getInstance();
  ClientInterface *client = networkManager.getClientInterface();
  client->connect(Shared::Platform::IpAddress(ipString), port);
  if (!client->isConnected()) {
    // Replaces the client that failed with a new one, so the next click on a server starts from a
    // clean client role.
    networkManager.end();
    networkManager.init(nrClient);
    Lang &lang = Lang::getInstance();
    showMessageBox(lang.get("CouldNotConnect"), lang.get("ConnectionFailed"), false);
    return false;
  }
  const int64_t start = nowSeconds();
  // The clock counts whole seconds and the test uses <=, so the wait can last up to a second
  // longer than introWaitSeconds. updateLobby has to be called here, since the loop keeps the menu
  // from running its own updates.
  while (!client->getIntroDone() && client->isConnected() &&
         nowSeconds() - start <= introWaitSeconds) {
    client->updateLobby();
    Shared::Platform::sleep(0);
  }
  // Both are asked again because the loop also ends on a time-out or a lost connection; each of
  // these gives false.
  return client->isConnected() && client->getIntroDone();
}

void MenuStateMasterserver::cleanup() {
  if (listTaskThread != nullptr) {
    {
      ScopedMutexLock lock(taskLock(), KORVANE_MUTEX_OWNER_ID);
      // Withdrawn while listTaskThread is still set, because taskLock gets its mutex from that
      // thread object.
      listRequestPending = false;
    }
    Shared::PlatformCommon::SimpleTaskThread *thread = listTaskThread;
    // Cleared before the thread is stopped, so taskLock no longer hands out a mutex that is about
    // to be destroyed and a second cleanup skips this block.
    listTaskThread = nullptr;
    thread->signalQuit();
    // Waits for a run that holds the owner lock; a run inside a request holds none and sees the
    // withdrawal when it comes back.
    thread->setThreadOwnerValid(false);
    thread->setTaskCallbackValid(false);
    // The object is deleted only once the thread has really ended. If it cannot be stopped now, it
    // is left alive, since a running thread would go on using freed memory.
    if (thread->canShutdown(true) && thread->shutdownAndWait()) delete thread;
  }
  // The rows go after the task has been told to quit and cut off from this screen, not while it
  // may still be working for it.
  clearServerRows();
  clearPeopleButtons();
  detachIrcThread();
}

}  // namespace Game
}  // namespace Vrell
