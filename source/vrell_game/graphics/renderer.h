// The game's renderer, one per process. It owns every graphics object the game makes, in three
// resource scopes (global, menu, game) that end with the program, a main menu and a match; reads
// the renderer settings; checks the OpenGL driver at start-up; puts OpenGL into the fixed states
// of the interface, the menus and the game; and takes screenshots, which a task thread of its own
// writes. Headless it makes no OpenGL object at all: textures, models and fonts are null, and
// only the particle managers exist. Main thread only, but for the screenshot queue.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphics/base_renderer.h"
#include "graphics/renderer_interface.h"
#include "graphics/surface_batch_cache.h"
#include "graphics/texture.h"
#include "graphics/vec.h"
#include "graphics/video_player.h"
#include "graphics/view_contents.h"
#include "platform/common/simple_threads.h"
#include "platform/sdl/mutex.h"

namespace Shared {
namespace Graphics {
class MapPreviewView;
class Camera;
class Font;
class Font2D;
class Font3D;
class FontManager;
class Model;
class ModelManager;
class ModelRenderer;
class ParticleManager;
class ParticleRenderer;
class ParticleSystem;
class Pixmap2D;
class TextRenderer;
class TextRenderer2D;
class TextRenderer3D;
class TextureManager;
class UnitParticleSystem;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class ChatManager;
class Console;
class ConsoleLine;
class FlatDrawCalls;
class Game;
class GameCamera;
class GraphicButton;
class GraphicCheckBox;
class GraphicLabel;
class GraphicLine;
class GraphicListBox;
class GraphicMessageBox;
class GraphicScrollBar;
class PopupMenu;
class MainMenu;
class MenuBackground;
class Object;
class Program;
class Unit;
class UnitType;
class World;
struct UnitHighlightInfo;

using Shared::Graphics::ResourceScope;

// What the intro shows of its 3D scene: models seen through its camera, lit by a light that
// fades in with fade. models may hold null entries; they keep their places in the row.
struct IntroModelScene {
  const Shared::Graphics::Camera *camera = nullptr;
  float fade = 0.0f;
  Shared::Graphics::Model *mainModel = nullptr;
  std::vector<Shared::Graphics::Model *> models;
  // The list is drawn only while the camera is within 3 world units of this point.
  Shared::Graphics::Vec3f targetPosition;
  // The key-frame phase of every model, 0 to 1.
  float animationProgress = 0.0f;
};

// Begins a text renderer with a font and ends it exactly once, when asked or at the end of its
// scope, so that an error while drawing text still ends the renderer.
class TextRendererBracket {
 public:
  // A null renderer begins and ends nothing.
  TextRendererBracket(Shared::Graphics::TextRenderer2D *renderer, Shared::Graphics::Font2D *font);
  TextRendererBracket(Shared::Graphics::TextRenderer3D *renderer, Shared::Graphics::Font3D *font);
  ~TextRendererBracket();
  TextRendererBracket(const TextRendererBracket &) = delete;
  TextRendererBracket &operator=(const TextRendererBracket &) = delete;

  void end();

 private:
  Shared::Graphics::TextRenderer *renderer;
  Shared::Graphics::Font *font;
  bool begun = false;
};

class Renderer : public Shared::Graphics::RendererInterface,
                 public Shared::Graphics::BaseRenderer,
                 public Shared::PlatformCommon::SimpleTaskCallbackInterface,
                 public Shared::Graphics::VideoLoadingCallbackInterface {
 public:
  // The shadow modes of the setting "Shadows", by their numbers.
  enum Shadows : int {
    sDisabled = 0,
    sProjected = 1,
    sShadowMapping = 2,
  };

  static Renderer &getInstance();
  // Puts another renderer in the place of the game's (a test's recording one); nullptr restores
  // the game's. The caller keeps ownership.
  static void replaceInstance(Renderer *replacement);
  // True before any renderer exists and again after end.
  static bool isEnded() { return rendererEnded; }

  Renderer(const Renderer &) = delete;
  Renderer &operator=(const Renderer &) = delete;
  // An error while releasing is logged: an exception leaving here would end the process at exit.
  ~Renderer() override;

  // Lifecycle, in the order the program calls it: init once the OpenGL context is current and
  // the core data is loaded; initMenu and endMenu around the intro and every main menu (the
  // intro passes null); initGame at every match start and restarted scenario; endScenario before
  // a scenario restarts; endGame when a match ends (isFinalEnd deletes the game scope's objects);
  // end at shutdown (a second call does nothing).
  virtual void init();
  void initMenu(MainMenu *mainMenu);
  void initGame(Game *game, GameCamera *gameCamera);
  void endScenario();
  void endGame(bool isFinalEnd);
  void endMenu();
  virtual void end();
  // Reads the settings that init and the options screen apply. Needs the program: throws
  // "this->program == NULL" before setProgram.
  void loadConfig();

  void setProgram(Program *value) { program = value; }
  Program *getProgram() const { return program; }
  // The menu shown over a running match, which the match clears on its first frame after it.
  virtual void setInGameMenu(MainMenu *value) { inGameMenu = value; }
  MainMenu *getInGameMenu() const { return inGameMenu; }
  void setAllowRenderUnitTitles(bool value) { allowRenderUnitTitles = value; }
  bool getAllowRenderUnitTitles() const { return allowRenderUnitTitles; }
  // Photo mode draws far beyond the usual far plane; the setting "PhotoMode" starts it, and the
  // end of a match outside network games switches it on.
  void setPhotoMode(bool value) { photoMode = value; }
  bool getPhotoMode() const { return photoMode; }
  // The running match, from initGame to endGame or endScenario; none outside one, where the
  // world frame counts as 0.
  virtual Game *getGame() const { return game; }

  // The objects of a scope, owned by its managers and ended with it. Null when headless.
  Shared::Graphics::Texture2D *newTexture2D(ResourceScope rs) override;
  virtual Shared::Graphics::Texture3D *newTexture3D(ResourceScope rs);
  Shared::Graphics::Model *newModel(ResourceScope rs) override;
  virtual Shared::Graphics::Font2D *newFont(ResourceScope rs);
  virtual Shared::Graphics::Font3D *newFont3D(ResourceScope rs);
  // Creates the texture's OpenGL object with the scope's filter and anisotropy.
  void initTexture(ResourceScope rs, Shared::Graphics::Texture *texture);
  // Each ends and deletes the object. One the scope does not hold throws the manager's "found ==
  // false in ..." error with mustExistInList, and is ended and deleted anyway without (a font is
  // then left alone). Null objects are ignored.
  void endTexture(ResourceScope rs, Shared::Graphics::Texture *texture,
                  bool mustExistInList = false);
  void endLastTexture(ResourceScope rs, bool mustExistInList = false);
  void endModel(ResourceScope rs, Shared::Graphics::Model *model, bool mustExistInList = false);
  void endLastModel(ResourceScope rs, bool mustExistInList = false);
  virtual void endFont(Shared::Graphics::Font *font, ResourceScope rs,
                       bool mustExistInList = false);

  // The textures that menus load by file name, kept in the global scope and cached by path (the
  // item "factionPreviewTextureCache"). preloadTexture loads the image once per path and makes
  // no OpenGL object, so the checksum pre-cache worker may call it; findTexture (main thread)
  // also creates the OpenGL texture once. An empty path gives null; headless every path does.
  // These two, endTexture and the creation of global textures are serialised on one lock.
  static Shared::Graphics::Texture2D *preloadTexture(const std::string &logoFilename);
  static Shared::Graphics::Texture2D *findTexture(const std::string &logoFilename);
  // The pixel bytes of a scope's textures; allScopesPixelCount sums the three scopes, any other
  // number gives 0.
  static constexpr int allScopesPixelCount = Shared::Graphics::resourceScopeCount;
  uint64_t getCurrentPixelByteCount(int rs) const;
  // After a change of video mode, which replaces the OpenGL context: every font and every texture
  // of the three scopes is made again in the driver. Nothing headless.
  virtual void reloadResources();
  // Ends and initialises the model, texture and font managers of the three scopes again.
  void reinitAll();

  // Particle systems live in the particle manager of their scope, headless too, which takes a
  // system and its children over and deletes them once they have faded, so every stored pointer
  // is tested with validateParticleSystemStillExists before use.
  virtual void manageParticleSystem(Shared::Graphics::ParticleSystem *particleSystem,
                                    ResourceScope rs);
  virtual bool validateParticleSystemStillExists(Shared::Graphics::ParticleSystem *particleSystem,
                                                 ResourceScope rs) const;
  // The scope's systems in the order they are managed (and updated), for saved games.
  std::vector<Shared::Graphics::ParticleSystem *> getManagedParticleSystems(ResourceScope rs) const;
  // Deletes the listed systems that the scope's manager holds, at once, and empties the list.
  virtual void cleanupParticleSystems(
      std::vector<Shared::Graphics::ParticleSystem *> &particleSystems, ResourceScope rs);
  virtual void cleanupUnitParticleSystems(
      std::vector<Shared::Graphics::UnitParticleSystem *> &particleSystems, ResourceScope rs);
  // Advances the scope's systems once and deletes those that have faded.
  virtual void updateParticleManager(ResourceScope rs, int renderFps = -1);
  virtual void renderParticleManager(ResourceScope rs);
  // Systems restored from a saved game wait here until the game starts and hands them over with
  // manageDeferredParticleSystems.
  virtual void deferParticleSystem(
      std::pair<Shared::Graphics::ParticleSystem *, ResourceScope> deferred);
  virtual void manageDeferredParticleSystems();
  // Drop a map object or a unit from the cached lists of what the camera sees, so that none
  // keeps a pointer to it after its destruction.
  virtual void forgetObject(Object *object);
  virtual void forgetUnit(Unit *unit);

  // The colour and depth buffers, or the depth buffer only.
  virtual void clearBuffers();
  virtual void clearZBuffer();
  // Presents the frame.
  virtual void swapBuffers();
  // The game's render rate of its last frame, in frames per second; a smoothed rate at or below
  // 15 switches shadows off until it is back at 25 or more.
  virtual void setLastRenderFps(int fps);
  int getLastRenderFps() const { return lastRenderFps; }
  float getSmoothedRenderFps() const { return smoothedRenderFps; }
  bool getShadowsOffDueToMinRender() const { return shadowsOffDueToMinRender; }

  // Exact, case-sensitive names: "Projected" 1, "ShadowMapping" 2, anything else 0.
  static Shadows strToShadows(const std::string &text);
  // "Disabled", "Projected", "ShadowMapping"; the empty text for any other number.
  static std::string shadowsToStr(int shadows);
  // "Bilinear" or "Trilinear"; anything else throws "Error converting from string to FilterType,
  // found: " and the text.
  static Shared::Graphics::Texture::FilterType strToTextureFilter(const std::string &text);

  // The OpenGL driver. checkGlCaps refuses a driver below OpenGL 1.3 (1.3 needs the texture
  // environment crossbar); checkGlOptionalCaps refuses one that cannot draw the chosen shadows;
  // checkExtension throws "OpenGL extension not supported: <name>, required for <what>".
  // autoConfig writes first-run settings that suit the driver. Nothing headless.
  void checkGlCaps();
  void checkGlOptionalCaps();
  void checkExtension(const std::string &extension, const std::string &requiredFor);
  void autoConfig();
  // The driver's texts for the information screen; empty headless.
  std::string getGlInfo();
  std::string getGlMoreInfo();

  // The routines the drawing passes share. The game's projection: 60 degrees vertically, the
  // real screen's aspect, far plane perspFarPlane (100 times farther in photo mode).
  void loadProjectionMatrix();
  // Radians for a time of day in hours (0 to 24), between pi/8 and 7 pi/8.
  static float computeSunAngle(float time);
  static float computeMoonAngle(float time);
  // Eye-linear texture coordinates from the shadow-map matrix.
  void enableProjectiveTexturing();
  // Renders into a new texture of the screen's size (the caller owns it) until
  // endRenderToTexture. Without frame buffers the pointer is left as it was; when the frame
  // buffer is incomplete it becomes null. Either way drawing stays on the screen.
  virtual void beginRenderToTexture(Shared::Graphics::Texture2D *&renderToTexture);
  virtual void endRenderToTexture(Shared::Graphics::Texture2D *&renderToTexture);
  // The frame of an edited text field: w wide unless an edit width is given (at or above 0).
  void renderTextBoundingBox(int x, int y, int w, int h, int maxEditWidth, int maxEditRenderWidth);
  void renderIntroModels(const IntroModelScene &scene);

  // ---- The 3D world pass: camera and culling, terrain and lights, objects and units, shadows.
  // Each drawing routine returns at once headless, saves the OpenGL state it changes and adds
  // what it draws to the frame's triangle and vertex counts. Main thread only.
  //
  // The model-view matrix of the game camera: rotations by vAng about (-1, 0, 0) and hAng about
  // (0, 1, 0), then the camera position moved to the origin. Identity without a game.
  virtual void loadGameCameraMatrix();
  // Takes the camera's quad and, with EnableFrustrumCalcs, the frustum of the loaded matrices.
  virtual void computeVisibleQuad();
  const ViewQuad &getVisibleQuad() const { return visibleQuad; }
  // The planes of the projection P and the model-view M into the cache: false, planes kept, when
  // both equal the last ones; with useCache a pose seen before takes its stored planes.
  static bool computeFrustumPlanes(ViewContentsCache &cache, const GlMatrix &projection,
                                   const GlMatrix &modelview, bool useCache);
  // The same from the current OpenGL matrices, with the setting EnableFrustrumCache.
  bool computeFrustum(ViewContentsCache &cache);
  // False only when all eight corners of the cube lie outside one and the same plane.
  static bool isCubeInFrustum(const FrustumPlanes &planes, float x, float y, float z, float size);
  // The lists of what the camera sees, rebuilt as the world frame or the quad changes (units)
  // or the quad changes (objects and cells). Unchanged without a game.
  ViewContentsCache &getViewContents(bool rebuildIfStale = true, bool forceRebuild = false);
  // The next frame rebuilds every list.
  virtual void invalidateRenderCaches();
  // Window coordinates (pixels from the bottom left, depth 0 to 1) of a world position, cached
  // until the next rebuild of the lists.
  Shared::Graphics::Vec3f projectToScreen(const Shared::Graphics::Vec3f &pos);
  // Releases the terrain's buffer objects and batches at the end of a game or scenario.
  void clearSurfaceBufferCache();

  // Sun and moon as directions (w 0) for a time of day in hours, with the deterministic sine and
  // cosine; the angles stay within pi/8 and 7 pi/8.
  static std::array<float, 4> sunLightPosition(float time);
  static std::array<float, 4> moonLightPosition(float time);
  // The sun's strictly between 6 and 18 h, the moon's otherwise.
  static std::array<float, 4> celestialLightPosition(float time);
  // A unit light of the night: a point 4 above the unit in the colour of its type.
  struct UnitLight {
    std::array<float, 4> position;
    Shared::Graphics::Vec3f color;
  };
  // Of the units in view, those that light the night (t < 7 or t > 17): visible to the player,
  // closer than 100 to the camera, of a type with a light and operative; at most maxLights - 1.
  // lightPosition becomes the light nearest the camera when one is nearer than it.
  std::vector<UnitLight> computeUnitLights(const std::vector<Unit *> &units, float time,
                                           std::array<float, 4> &lightPosition) const;
  // Light 0 from the time of day, the fog colour, and the unit lights of the night.
  virtual void setupLighting();
  const std::array<float, 4> &getLightPosition() const { return lightPosition; }

  // The terrain in view with its terrain textures, the fog of war on unit 1 and the shadows on
  // unit 2; nothing without the world's fog-of-war texture.
  virtual void renderSurface();

  // Map objects, units, the buildings units are on their way to place, and the ground marks.
  virtual void renderObjects();
  virtual void renderUnits();
  virtual void renderUnitsToBuild();
  virtual void renderTeamRings();
  virtual void renderTeamPlates();
  virtual void renderScriptHighlights(const std::map<int, UnitHighlightInfo> &highlights);
  virtual void renderMorphRings();
  // The type a unit is morphing into when it gets a ring: larger, or of another field; else none.
  static const UnitType *morphRingTarget(const Unit *unit);
  // A flat ring at the position: radii (size - thickness) x radius to size x radius.
  void drawGroundRing(const Shared::Graphics::Vec3f &pos, float size, float radius,
                      float thickness);
  // A square of half-size size over the position, raised by (index mod 25) x 0.004.
  static constexpr float teamPlateLift = 0.5f;
  // 25 neighbouring plates get heights of their own, so that they do not fight in the depth
  // buffer; the 26th shares the first one's.
  static constexpr int teamPlateLevels = 25;
  static constexpr float teamPlateStep = 0.004f;
  static float teamPlateHeight(float baseHeight, int index);
  void renderTeamPlate(const Shared::Graphics::Vec3f &pos, int index, float size,
                       const Shared::Graphics::Vec3f &color,
                       const Shared::Graphics::Texture2D *texture);
  // The casters of the shadow pass and the names of picking: static units first, then mobile
  // ones. In colour-picking mode the drawn units or objects come back, else nothing.
  std::vector<Unit *> renderUnitsBare(bool forShadows, bool colorPicking);
  std::vector<Object *> renderObjectsBare(bool forShadows, bool resourcesOnly, bool colorPicking);
  // The building of the type at the cell, turned by facing quarter turns, in the colour given,
  // else white where it fits and red where it does not. The caller brackets the model renderer.
  void renderGhostModel(const UnitType *buildType, const Shared::Graphics::Vec2i &pos, int facing,
                        const Shared::Graphics::Vec4f *color = nullptr);
  // The units whose screen position renderUnits recorded for the debug titles.
  const std::vector<Unit *> &getScreenPositionUnits() const { return screenPositionUnits; }

  // The shadow casters seen from the light, into the shadow texture, every ShadowFrameSkip + 1
  // frames; nothing while the frame rate is low.
  virtual void renderShadowsToTexture();
  // The sun's or moon's angle of the hour in degrees, as the light view of the shadow pass turns.
  static float celestialLightViewDegrees(float time);

  // ---- The water, the selection marks and the 3D cursor of the 3D pass.
  //
  // The water sheet over the near-submerged surface cells of the visible quad that the local
  // team explored (or all, revealed): opaque over ground 2/3 below the level, clear at it. With
  // Textures3D it needs the tileset's water texture ("waterTex == NULL"); without, it is a flat
  // translucent blue.
  virtual void renderWater();
  // The rings of the world's live water splashes, on the water, where the local team sees the
  // surface cell under them (or everywhere, revealed).
  virtual void renderWaterSplashes();

  // Rings around the selected units (by faction and health, with an energy ring for own units
  // that have energy), around a selected resource when no unit is, and around the highlighted
  // unit and resource; arrows from a single selected unit to its order's target and its meeting
  // point. Nothing with the setting "RecordMode".
  virtual void renderSelectionEffects();
  // In the debug display: the ring of the boost the unit emits, of the boost's radius, and a
  // ring around every unit it boosts now.
  void renderBoostRings(const World &world, const Unit &unit, const Shared::Graphics::Vec3f &pos,
                        float size);
  // A flat arrow from from to to, tapering and fading in from its tail: none longer than 25,
  // fading in below 25 and full at 20 or less. Nothing with "RecordMode".
  void drawArrow(const Shared::Graphics::Vec3f &from, const Shared::Graphics::Vec3f &to,
                 const Shared::Graphics::Vec3f &color, float width);
  // The red marker turning over the cell under the pointer, or the ghost of the building being
  // placed there; nothing off the map or with "RecordMode".
  virtual void renderMouse3d();

  // ---- Picking, from the input handlers between frames, over what the last frame drew and
  // listed. Screen points are in virtual-screen units, origin bottom left.
  //
  // The map cell under the point from the depth buffer: the world point's x and z truncated,
  // after adding a half unless exactCoords. The cell is filled in even when it lies outside the
  // map, which the result says; headless there is no depth buffer and the result is false.
  virtual bool computePosition(const Shared::Graphics::Vec2i &screenPos,
                               Shared::Graphics::Vec2i &worldPos, bool exactCoords = false);
  static Shared::Graphics::Vec2i cellOfWorldPoint(double wx, double wz, bool exactCoords);
  // Appends the live units in view under the box from posDown to posUp (equal corners for a
  // click) and, withObjectSelection, sets obj to a resource object under it. The setting
  // "SelectionType" chooses the way in any letter case: "color", "frustum", else the selection
  // buffer.
  virtual void computeSelected(std::vector<Unit *> &units, const Object *&obj,
                               bool withObjectSelection, const Shared::Graphics::Vec2i &posDown,
                               const Shared::Graphics::Vec2i &posUp);
  // The selection buffer holds this many names (four entries a hit, so 160 hits); more hits
  // select nothing. Objects are named from pickObjectNameBase on, units by their view index.
  static constexpr int selectionBufferEntries = 640;
  static constexpr int pickObjectNameBase = 100000000;
  static constexpr const char *selectionTypeDefault = "selectbuf";
  void pickBySelectionBuffer(std::vector<Unit *> &units, const Object *&obj,
                             bool withObjectSelection, const Shared::Graphics::Vec2i &posDown,
                             const Shared::Graphics::Vec2i &posUp);
  // Objects are tried only when no unit was picked.
  void pickByColour(std::vector<Unit *> &units, const Object *&obj, bool withObjectSelection,
                    const Shared::Graphics::Vec2i &posDown, const Shared::Graphics::Vec2i &posUp);
  // Draws nothing: the units' cubes against the frustum of the pick region.
  void pickByFrustum(std::vector<Unit *> &units, const Object *&obj, bool withObjectSelection,
                     const Shared::Graphics::Vec2i &posDown, const Shared::Graphics::Vec2i &posUp);

  // Screenshots. saveScreen reads the frame buffer now and queues the image, scaled to width x
  // height unless both are 0; the screenshot thread writes one queued image per pass in the
  // format of the path's extension ("bmp", "tga", "jpg", "png", in any letter case).
  virtual void saveScreen(const std::string &path, int width = 0, int height = 0);
  virtual int getSaveScreenQueueSize();
  // The screenshot thread's pass.
  void simpleTask(Shared::PlatformCommon::BaseThread *callingThread) override;
  // Stops the thread and writes what is still queued; images are dropped only when the thread
  // cannot be stopped.
  void cleanupScreenshotThread();
  // A rectangle of the frame buffer in a new texture that the caller owns.
  static Shared::Graphics::Texture2D *saveScreenToTexture(int x, int y, int width, int height);

  // The fixed OpenGL states, each set in full so that any may start a frame. render2dMenuSetup is
  // the interface's: the 1000 x 750 virtual screen, no depth, light, fog or blending, texture
  // unit 0 modulating; it throws when the driver has no glActiveTexture. render3dSetup is the
  // game's and render3dMenuSetup the menus'. The reset forms first choose the light model's
  // colour control (and reset3d zeroes the frame's counters). Nothing headless.
  void render2dMenuSetup();
  virtual void reset2d();
  void render3dSetup();
  virtual void reset3d();
  void render3dMenuSetup(MainMenu *mainMenu);
  virtual void reset3dMenu();
  // The model-view matrix of a menu camera.
  void loadCameraMatrix(const Shared::Graphics::Camera *camera);
  // A cleared screen in the interface state, with a black clear colour.
  virtual void setupRenderForVideo();

  // ---- The screens outside a match: the menu background, map previews and the video wait.
  //
  // The main menu's scene, under the menu state and its camera: cleared to a grey that fades in
  // from black with the background's fade, the background model, the about screen's characters
  // while the camera is within 3 units of the about position (their screen positions replace
  // the list under "characterMenuScreenPositionListCache"), and the water with its raindrops.
  void renderMenuBackground(const MenuBackground *background);
  // The intro's scene: on black, the model in its animation phase anim (0 to 1) standing in
  // front of the camera that sits at position, lit by the menu light faded in by fade.
  virtual void renderMenuModels(const Shared::Graphics::Camera *camera, float fade,
                                Shared::Graphics::Model *model,
                                const Shared::Graphics::Vec3f &position, float anim);
  // A map seen from above with its top-left corner at (screenX, screenY), 128 units square; all
  // adds objects and resources. Given renderToTexture, and where the driver has frame buffers
  // (and the setting "LegacyMapPreviewRendering" never asked otherwise), the picture fills a new
  // 750 x 750 texture that the caller then owns; a frame buffer that cannot be completed leaves
  // the pointer null and draws on the screen.
  void renderMapPreview(const Shared::Graphics::MapPreviewView *map, bool renderAll, int screenX,
                        int screenY, Shared::Graphics::Texture2D **renderToTexture);
  // "PleaseWait" on the video screen, presented; its alpha steps by 0.1 on the calls that fall
  // on a multiple of 50 ms, up to 1 and down to 0 in turn.
  void renderVideoLoading(int progress) override;

  // The flat interface pass: texts, widgets, the in-game HUD, the console, the chat line, the
  // clock and the unit titles. Positions are virtual pixels unless a comment says otherwise;
  // every routine draws nothing headless and restores the OpenGL state it changes.
  //
  // Whether another renderer stands in for the game's.
  static bool isReplaced();
  // Whether the flat pass draws at all: not headless, and with a window (or a test's recorder).
  bool canRenderFlat() const { return flatCalls() != nullptr; }
  //
  // Texts. The 2D fonts are measured in real pixels and centred here; the 3D text renderer
  // centres on its own. The shadowed forms read the colour's fourth component as a switch: below
  // 0.5 the text gets a black copy one unit down and to the left. A missing font throws "font ==
  // NULL (n)" before anything of the text is drawn.
  void renderText(const std::string &text, Shared::Graphics::Font2D *font, float alpha, int x,
                  int y, bool centered);
  void renderText(const std::string &text, Shared::Graphics::Font2D *font,
                  const Shared::Graphics::Vec3f &color, int x, int y, bool centered);
  void renderText(const std::string &text, Shared::Graphics::Font2D *font,
                  const Shared::Graphics::Vec4f &color, int x, int y, bool centered);
  void renderTextShadow(const std::string &text, Shared::Graphics::Font2D *font,
                        const Shared::Graphics::Vec4f &color, int x, int y, bool centered = false);
  void renderText3D(const std::string &text, Shared::Graphics::Font3D *font, float alpha, int x,
                    int y, bool centered);
  void renderText3D(const std::string &text, Shared::Graphics::Font3D *font,
                    const Shared::Graphics::Vec3f &color, int x, int y, bool centered);
  void renderText3D(const std::string &text, Shared::Graphics::Font3D *font,
                    const Shared::Graphics::Vec4f &color, int x, int y, bool centered);
  void renderTextShadow3D(const std::string &text, Shared::Graphics::Font3D *font,
                          const Shared::Graphics::Vec4f &color, int x, int y,
                          bool centered = false);
  void renderTextInBox3D(const std::string &text, Shared::Graphics::Font3D *font,
                         const Shared::Graphics::Vec3f &color, int x, int y, int w, int h,
                         bool centeredW, bool centeredH, bool editModeEnabled, int maxEditWidth,
                         int maxEditRenderWidth);
  void renderTextInBox3D(const std::string &text, Shared::Graphics::Font3D *font,
                         const Shared::Graphics::Vec4f &color, int x, int y, int w, int h,
                         bool centeredW, bool centeredH, bool editModeEnabled, int maxEditWidth,
                         int maxEditRenderWidth);
  void renderTextInBox3D(const std::string &text, Shared::Graphics::Font3D *font, float alpha,
                         int x, int y, int w, int h, bool centeredW, bool centeredH,
                         bool editModeEnabled, int maxEditWidth, int maxEditRenderWidth);
  // The point at which a text centred on (x, y) starts; a text that measures nothing counts as
  // 10 by 10 real pixels.
  static std::pair<int, int> centeredTextPosition(const std::string &text,
                                                  Shared::Graphics::Font2D *font, int x, int y);
  static std::pair<int, int> centeredTextPosition(const std::string &text,
                                                  Shared::Graphics::Font3D *font, int x, int y);
  // Moves position so that the 3D text sits centred in a box w x h.
  static void textPositionInBox(const std::string &text, Shared::Graphics::Font3D *font,
                                Shared::Graphics::Vec2f &position, int w, int h, bool centeredW,
                                bool centeredH);

  // Rectangles. drawTexturedRect changes no state; a negative size takes the image's.
  void drawTexturedRect(int x, int y, int w, int h, const Shared::Graphics::Texture2D *texture);
  void renderTextureQuad(int x, int y, int w, int h, const Shared::Graphics::Texture2D *texture,
                         float alpha = 1.0f, const Shared::Graphics::Vec3f *color = nullptr);
  void renderBackground(const Shared::Graphics::Texture2D *texture);

  // Widgets; nothing for one that is not visible. The optional arguments replace the widget's
  // own colour and lit state.
  void renderButton(const GraphicButton *button, const Shared::Graphics::Vec4f *color = nullptr,
                    const bool *lighted = nullptr);
  void renderCheckBox(const GraphicCheckBox *box);
  void renderLine(const GraphicLine *line);
  void renderScrollBar(const GraphicScrollBar *bar);
  void renderLabel(const GraphicLabel *label, const Shared::Graphics::Vec4f *color);
  void renderLabel(const GraphicLabel *label);
  void renderLabel(const GraphicLabel *label, const Shared::Graphics::Vec3f *color);
  void renderListBox(const GraphicListBox *listBox);
  // Errors while drawing are logged and thrown again as the program's error.
  virtual void renderMessageBox(const GraphicMessageBox *box);
  // Nothing unless the menu is visible and enabled.
  virtual void renderPopupMenu(const PopupMenu *menu);
  void renderProgressBar3D(int size, int x, int y, Shared::Graphics::Font3D *font,
                           int customWidth = -1, const std::string &prefixLabel = "",
                           bool centeredText = true, int customHeight = -1);
  void renderProgressBar(int size, int x, int y, Shared::Graphics::Font2D *font,
                         int customWidth = -1, const std::string &prefixLabel = "",
                         bool centeredText = true);

  // The in-game HUD, in the order of the game's 2D pass; each reads the running game and draws
  // nothing without one.
  virtual void renderHud();
  virtual void renderDisplayPanel();
  virtual void renderResourceBar();
  virtual void renderMinimap();
  void renderMarkedCellsOnMinimap();
  virtual void renderHighlightedCellsOnMinimap();
  // The marker icons (notePass false) or the note of the marker under the mouse (notePass true).
  virtual void renderMarkedCells(bool notePass, int mouseX, int mouseY);
  virtual void renderSelectionBox();
  // The game's own pointer at (x, y) with its phase (0 to 99), brighter by bright (0 or 1);
  // nothing while the setting "No2DMouseRendering" is on.
  virtual void renderMouse2d(int x, int y, int phase, float bright = 0.0f);
  void renderFPSWhenEnabled(int fps);
  // What the cell-list rebuild of the view records for the map markers (a test's values): the
  // surface cells in view, and where the markers' cells stand on the screen (real pixels and
  // depth). Positions are kept until overwritten.
  void setViewSurfaceCells(std::vector<Shared::Graphics::Vec2i> cells);
  void setMarkedCellScreenPosition(const Shared::Graphics::Vec2i &surfaceCell,
                                   const Shared::Graphics::Vec3f &screenPosition);
  // The units visible to the player, as the view's unit scan collects them (a test's list).
  void setKnownUnits(std::vector<Unit *> units) { viewContents.knownUnits = std::move(units); }
  // The unit pass records the units' screen positions for their titles, and the camera's text,
  // only while the debug display is on at this level.
  static constexpr int debugUnitDetailLevel = 2;
  // The game camera's position and angles as the last unit pass at the unit-detail level saw them.
  const std::string &getCameraDescription() const { return cameraDescription; }
  // The system pointer shows in place of the game's own.
  void setNo2DMouseRendering(bool value) { no2DMouseRendering = value; }
  bool getNo2DMouseRendering() const { return no2DMouseRendering; }
  bool getDebugDisplayOn() const { return debugDisplayOn; }
  void setDebugDisplayOn(bool value) { debugDisplayOn = value; }
  int getDebugDisplayLevels() const { return debugDisplayLevels; }
  // From the first level to the unit detail and back: with the unit-detail level set the mask
  // returns to 1, otherwise the first level and the unit detail are both set.
  void cycleDebugDisplayLevels() {
    constexpr int both = 1 | debugUnitDetailLevel;
    debugDisplayLevels = (debugDisplayLevels & both) == both ? 1 : debugDisplayLevels | both;
  }
  void setDebugDisplayLevels(int value) { debugDisplayLevels = value; }

  // The console's lines; throws "console == NULL" without one.
  virtual void renderConsole(const Console *console, bool showFullConsole = false,
                             bool showMenuConsole = false, int overrideMaxConsoleLines = -1);
  void renderConsoleLine3D(int lineIndex, int xPosition, int yPosition, int lineHeight,
                           Shared::Graphics::Font3D *font, const std::string &stringToHighlight,
                           const ConsoleLine *lineInfo);
  void renderConsoleLine(int lineIndex, int xPosition, int yPosition, int lineHeight,
                         Shared::Graphics::Font2D *font, const std::string &stringToHighlight,
                         const ConsoleLine *lineInfo);
  virtual void renderChatManager(const ChatManager *chatManager);
  virtual void renderClock();
  // "<GameTime> hh:mm" and "<LocalTime> hh:mm", each when asked, one space between.
  static std::string clockText(float timeOfDay, bool gameClock, bool localClock,
                               const std::tm *localTime);
  // The script's title, else "<full name> - <id> [<cell>]".
  static std::string unitTitle(const Unit &unit);
  // The units whose screen positions the unit pass recorded this frame (a test's entry); emptied
  // by the titles and by the next unit pass.
  void addUnitTitle(Unit *unit) { screenPositionUnits.push_back(unit); }
  virtual void renderUnitTitles3D(Shared::Graphics::Font3D *font,
                                  const Shared::Graphics::Vec3f &color);
  virtual void renderUnitTitles(Shared::Graphics::Font2D *font,
                                const Shared::Graphics::Vec3f &color);

  int getTriangleCount() const { return triangleCount; }
  int getPointCount() const { return pointCount; }

  // The far plane of the game's projection, from the setting "PerspectiveFarPlane".
  static float perspFarPlane;
  // Interface texts use the 3D fonts.
  static bool renderText3DEnabled;
  // From the setting "EnableFrustrumCalcs" at every game start.
  static bool enableFrustrumCalcs;

 protected:
  // What a test's renderer is built with: it reads no setting, installs no graphics factory and
  // creates nothing but the three particle managers, as a headless renderer does.
  struct StandIn {};

  Renderer();
  explicit Renderer(StandIn);

  Shared::Graphics::ModelManager *getModelManager(ResourceScope rs) const;
  Shared::Graphics::TextureManager *getTextureManager(ResourceScope rs) const;
  Shared::Graphics::FontManager *getFontManager(ResourceScope rs) const;
  Shared::Graphics::ParticleManager *getParticleManager(ResourceScope rs) const;
  Shared::Graphics::ModelRenderer *getModelRenderer() const { return modelRenderer.get(); }
  // Whether the map preview's new frame buffer can be drawn into (a test's answer may differ).
  virtual bool isPreviewFrameBufferComplete(Shared::Graphics::Texture2D *texture);
  Shared::PlatformCommon::SimpleTaskThread *getSaveScreenShotThread() const {
    return saveScreenShotThread;
  }
  Shadows getShadows() const { return shadows; }
  // A test's recorder of the flat pass's OpenGL calls (nullptr restores OpenGL), and text
  // renderers of its own.
  void replaceFlatDrawCalls(FlatDrawCalls *calls) { flatDrawCallsReplacement = calls; }
  void replaceTextRenderers(std::unique_ptr<Shared::Graphics::TextRenderer2D> renderer2D,
                            std::unique_ptr<Shared::Graphics::TextRenderer3D> renderer3D);
  unsigned int getShadowMapHandle() const { return shadowMapHandleValid ? shadowMapHandle : 0; }
  int getShadowMapFrame() const { return shadowMapFrame; }
  std::array<float, 16> &getShadowMapMatrix() { return shadowMapMatrix; }
  // The batched terrain when the driver has buffer objects, else one strip per cell.
  virtual bool useSurfaceBatches() const;
  SurfaceBatchCache &getSurfaceBatchCache() { return surfaceBatchCache; }

 private:
  using SaveScreenEntry = std::pair<std::string, std::unique_ptr<Shared::Graphics::Pixmap2D>>;

  // The screenshot thread's callback. It runs the renderer's pass without a virtual call on the
  // renderer, whose dynamic type is still changing while a derived renderer is being built or
  // destroyed and the thread already runs.
  class ScreenshotTask : public Shared::PlatformCommon::SimpleTaskCallbackInterface {
   public:
    explicit ScreenshotTask(Renderer &renderer) : renderer(renderer) {}
    void simpleTask(Shared::PlatformCommon::BaseThread *callingThread) override {
      renderer.Renderer::simpleTask(callingThread);
    }

   private:
    Renderer &renderer;
  };

  // Serialises the file-name texture cache with the global scope's texture list, which the
  // checksum pre-cache worker adds to through preloadTexture.
  static Shared::Platform::Mutex &globalTextureAccessor();

  void createParticleManagers();
  void endScope(ResourceScope rs);
  void deleteShadowMap();
  void init3dList();
  // A texture of the graphics factory in no scope (the caller owns it): width x height with
  // components, without mip-maps or compression, made with the settings' filter and anisotropy.
  // Null when the factory makes none.
  static std::unique_ptr<Shared::Graphics::Texture2D> newUnscopedTexture(int width, int height,
                                                                         int components);
  // Writes one screenshot; a failure is logged and loses only that image.
  static void writeScreenshot(const SaveScreenEntry &entry);
  bool takeQueuedScreenshot(SaveScreenEntry &entry);

  int32_t maxLights = 0;
  bool photoMode = false;
  int32_t shadowTextureSize = 0;
  int32_t shadowFrameSkip = 0;
  float shadowAlpha = 0.0f;
  bool focusArrows = false;
  bool textures3D = false;
  Shadows shadows = sDisabled;
  int32_t maxConsoleLines = 0;

  Game *game = nullptr;
  GameCamera *gameCamera = nullptr;
  MainMenu *menu = nullptr;
  MainMenu *inGameMenu = nullptr;
  Program *program = nullptr;

  std::unique_ptr<Shared::Graphics::ModelRenderer> modelRenderer;
  std::unique_ptr<Shared::Graphics::TextRenderer2D> textRenderer;
  std::unique_ptr<Shared::Graphics::TextRenderer3D> textRenderer3D;
  std::unique_ptr<Shared::Graphics::ParticleRenderer> particleRenderer;

  // By scope.
  std::array<std::unique_ptr<Shared::Graphics::ModelManager>, Shared::Graphics::resourceScopeCount>
      modelManager;
  std::array<std::unique_ptr<Shared::Graphics::TextureManager>,
             Shared::Graphics::resourceScopeCount>
      textureManager;
  std::array<std::unique_ptr<Shared::Graphics::FontManager>, Shared::Graphics::resourceScopeCount>
      fontManager;
  std::array<std::unique_ptr<Shared::Graphics::ParticleManager>,
             Shared::Graphics::resourceScopeCount>
      particleManager;

  // The OpenGL texture of the running game's shadow map.
  unsigned int shadowMapHandle = 0;
  bool shadowMapHandleValid = false;
  std::array<float, 16> shadowMapMatrix{};
  int32_t shadowMapFrame = 0;

  bool allowRenderUnitTitles = false;
  bool no2DMouseRendering = false;

  int32_t lastRenderFps = 15;
  float smoothedRenderFps = 0.0f;
  bool shadowsOffDueToMinRender = false;

  std::vector<std::pair<Shared::Graphics::ParticleSystem *, ResourceScope>> deferredParticleSystems;

  ScreenshotTask screenshotTask{*this};
  // Owned, unless it could not be stopped: it then deletes itself.
  Shared::PlatformCommon::SimpleTaskThread *saveScreenShotThread = nullptr;
  Shared::Platform::Mutex saveScreenShotThreadAccessor;
  std::deque<SaveScreenEntry> saveScreenQueue;

  // The map preview's frame buffers: tested on the first preview, switched off for good by the
  // legacy setting. The video wait's pulse, from clear and rising.
  bool mapPreviewFrameBuffers();
  bool mapPreviewFrameBuffersTested = false;
  bool mapPreviewFrameBuffersUsable = false;
  float videoWaitAlpha = 0.0f;
  bool videoWaitRising = true;

  // What the current frame drew.
  int32_t triangleCount = 0;
  int32_t pointCount = 0;

  // Frames presented so far, and the frame in which the box was last drawn with the text last
  // written to standard error: a box is reported once per showing.
  long long frameCount = 0;
  long long lastBoxFrame = -2;
  std::string reportedBoxText;

  // The 3D world pass's state.
  void resetViewContents();
  void scanViewUnits(ViewContentsCache &cache, const World &world);
  void scanViewCells(ViewContentsCache &cache, const World &world);
  void renderSurfacePerCell(const ViewContentsCache &cache);
  void bindShadowTextureForModels();
  ViewQuad visibleQuad;
  ViewContentsCache viewContents;
  std::map<Shared::Graphics::Vec3f, Shared::Graphics::Vec3f> screenPositionCache;
  SurfaceBatchCache surfaceBatchCache;
  // Buffer objects of the terrain by surface-cell index: a built flag and four buffer names.
  struct SurfaceBuffers {
    bool built = false;
    std::array<unsigned int, 4> buffers{};
  };
  std::map<int, SurfaceBuffers> surfaceBufferCache;
  std::array<float, 4> lightPosition{};
  std::vector<Unit *> screenPositionUnits;
  // The flat pass's OpenGL calls, or null when nothing can be drawn.
  FlatDrawCalls *flatCalls() const;
  void renderTextInBox3DWith(const std::string &text, Shared::Graphics::Font3D *font,
                             const Shared::Graphics::Vec4f &color, bool blended, int x, int y,
                             int w, int h, bool centeredW, bool centeredH, bool editModeEnabled,
                             int maxEditWidth, int maxEditRenderWidth);
  void renderWidgetQuad(FlatDrawCalls &gl, float x, float y, float w, float h);
  void renderGlow(FlatDrawCalls &gl, const Shared::Graphics::Vec4f &color, int x, int y, int w,
                  int h);
  void renderBoxFrame(FlatDrawCalls &gl, int x, int y, int w, int h);
  void renderLabelLines(const GraphicLabel *label, const Shared::Graphics::Vec4f *color);
  void renderMessageBoxContent(const GraphicMessageBox *box);
  template <typename Font, typename Draw>
  void renderConsoleLineWith(int xPosition, int yPosition, Font *font,
                             const std::string &stringToHighlight, const ConsoleLine *lineInfo,
                             bool showSystemUser, Draw draw);

  FlatDrawCalls *flatDrawCallsReplacement = nullptr;
  bool debugDisplayOn = false;
  // A bit mask; the bit debugUnitDetailLevel is the unit-detail level.
  int debugDisplayLevels = 1;
  std::string cameraDescription;

  static bool rendererEnded;
};

}  // namespace Game
}  // namespace Vrell
