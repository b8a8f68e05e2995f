// The in-game HUD over the 3D view: the faction's HUD image, the command panel, the resource
// bar, the minimap with units, markers and the camera cone, the map markers in the view, the
// selection rectangle, the 2D cursor and the frame rate.
#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "game/game.h"
#include "game/game_hud_state.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/metrics.h"
#include "graphics/flat_draw_calls.h"
#include "graphics/font.h"
#include "graphics/font_metrics.h"
#include "graphics/hud_geometry.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "gui/gui.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/window.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "world/minimap.h"
#include "world/water_effects.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Texture2D;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;

namespace {

// Markers without a faction.
const Vec3f defaultMarkerColor(1.0f, 0.0f, 1.0f);
// Virtual pixels kept free between the display's texts and the screen's right edge.
constexpr int displayTextMargin = 8;
constexpr float markerSquareAlpha = 0.65f;

// text as it is when it fits in room virtual pixels, else broken into lines that do.
std::string fitted(Shared::Graphics::Font *font, const std::string &text, int room) {
  // Text exactly as wide as the room still counts as fitting. A null font cannot be measured, so
  // the text is then returned unbroken.
  if (font == nullptr || font->getMetrics()->getTextWidth(text) <= static_cast<float>(room)) {
    return text;
  }
  return font->getMetrics()->wordWrapText(text, room);
}
constexpr float markerIconAlpha = 0.8f;
// The marker icon stands this far above its cell's screen point.
constexpr int markerIconRise = 10;
// Highlighted cells pulse every 15 updates of their life.
constexpr int highlightPulse = 15;
constexpr int highlightIconSize = 10;
// The command panel: the down cells are 32 pixels, 4 per row from the ninth row; the chosen one
// is drawn 3 pixels larger on every side.
constexpr int downCellSize = 32;
constexpr int downCellsPerRow = 4;
// Rows are counted downwards from this one. Cell 0 lies at dy + 8 * 32 = dy + 256, while cell 5 is
// in the second column of the next row, at dx + 32 and dy + 224.
constexpr int downRowBase = 8;
// Applied on both sides, so the chosen cell measures 32 + 2 * 3 = 38 and its corner moves by -3,
// which keeps it centred on its place.
constexpr int selectedGrowth = 3;
// Used for red, green and blue alike, so a cell that is not lighted darkens without changing its
// hue.
constexpr float unlitDownCell = 0.3f;
// The resource bar's icons are 16 units wide, their texts 20 to the right.
constexpr int resourceIconSize = 16;
constexpr int resourceTextOffset = 20;
// The cursor's arrow and its command icon, in virtual pixels from the tip.
constexpr int cursorIconOffsetX = 18;
constexpr int cursorIconOffsetY = 50;
constexpr int cursorIconSize = 32;
constexpr float cursorIconAlpha = 0.8f;

// The first pixel of the faction's texture serves as the team's colour. No faction, no texture and
// no pixels all give the marker default, so units and markers stay visible without them.
Vec3f teamColor(const Faction *faction) {
  if (faction == nullptr) return defaultMarkerColor;
  const Texture2D *texture = faction->getTexture();
  if (texture == nullptr || texture->getPixmap()->getPixels() == nullptr) {
    return defaultMarkerColor;
  }
  return texture->getPixmap()->getPixel3f(0, 0);
}

// A null world is turned into index -1, so one range test covers both a missing world and an index
// outside the faction list. Callers must expect null.
const Faction *localFaction(const World *world) {
  const int index = world != nullptr ? world->getThisFactionIndex() : -1;
  if (index < 0 || index >= world->getFactionCount()) return nullptr;
  return world->getFaction(index);
}

// Markers that no player placed are shown to everybody, the others to their team.
bool shownToPlayer(const MarkedCell &cell, const Faction *player) {
  // A marker that a player placed but that has no faction is shown to nobody, since there is no
  // team to compare.
  if (cell.playerIndex < 0) return true;
  return player != nullptr && cell.faction != nullptr &&
         cell.faction->getTeam() == player->getTeam();
}

// Here a missing faction is what makes the cell public, and the player index plays no part. This
// is the difference from shownToPlayer.
bool highlightShown(const MarkedCell &cell, const Faction *player) {
  return cell.faction == nullptr ||
         (player != nullptr && cell.faction->getTeam() == player->getTeam());
}

// The match's minimap when it has a terrain image to draw; null otherwise.
const Minimap *drawnMinimap(const Game *game) {
  // A result other than null also proves that the game and its world exist. The minimap methods
  // rely on this when they use getGame()->getWorld() without another test.
  const World *world = game != nullptr ? game->getWorld() : nullptr;
  const Minimap *minimap = world != nullptr ? world->getMinimap() : nullptr;
  return minimap != nullptr && minimap->getTexture() != nullptr ? minimap : nullptr;
}

// Bundles the minimap's place on the screen with the scale from terrain image pixels to virtual
// units. A map 256 units wide over an image of 128 pixels gives a horizontal scale of 2.
HudGeometry::MinimapFrame minimapFrame(const Texture2D *terrain) {
  const Metrics &metrics = Metrics::getInstance();
  const Shared::Graphics::Pixmap2D *image = terrain->getPixmap();
  // A size of 0 is raised to 1, as the divisions below would otherwise have no usable result.
  const int tw = image->getW() > 0 ? image->getW() : 1;
  const int th = image->getH() > 0 ? image->getH() : 1;
  return {metrics.getMinimapX(),
          metrics.getMinimapY(),
          metrics.getMinimapWidth(),
          metrics.getMinimapHeight(),
          static_cast<float>(metrics.getMinimapWidth()) / tw,
          static_cast<float>(metrics.getMinimapHeight()) / th};
}

// The corners go round the rectangle, the order GL_QUADS needs; a zigzag order would draw a
// crossed shape. Each call adds 8 numbers, so colour arrays beside it need four entries for each
// quad.
void appendQuad(std::vector<float> &vertices, const HudGeometry::Quad &q) {
  vertices.insert(vertices.end(), {q.x0, q.y0, q.x1, q.y0, q.x1, q.y1, q.x0, q.y1});
}

// The places of the fights that the combat searches reported, all in one strip.
void renderAttackMarkers(FlatDrawCalls &gl, const HudGeometry::MinimapFrame &frame,
                         const WaterEffects &effects) {
  // The two arrays run in step: two numbers for each vertex here and four in colours. A vertex
  // added without its colour would shift the colours of all later ones.
  std::vector<float> vertices;
  std::vector<float> colours;
  for (int i = 0; i < effects.getWaterSplashCount(); ++i) {
    const WaterSplash *effect = effects.getWaterSplash(i);
    if (!effect->getEnabled()) continue;
    const std::optional<HudGeometry::AttackMarker> marker =
        HudGeometry::attackMarker(frame, effect->getPos(), effect->getSize(), effect->getAnim());
    // An empty result means that there is nothing to draw for this effect at this moment.
    if (!marker) continue;
    // Centre and edge vertices get different colours, and OpenGL blends between them, which gives
    // each marker a gradient without a texture.
    for (int v = 0; v < static_cast<int>(marker->vertices.size()); ++v) {
      const Vec4f &c =
          HudGeometry::isAttackMarkerCentre(v) ? marker->centreColor : marker->edgeColor;
      vertices.insert(vertices.end(), {marker->vertices[v].x, marker->vertices[v].y});
      colours.insert(colours.end(), {c.x, c.y, c.z, c.w});
    }
  }
  if (vertices.empty()) return;
  gl.enable(GL_BLEND);
  gl.drawArrays(GL_TRIANGLE_STRIP, static_cast<int>(vertices.size() / 2), vertices.data(),
                colours.data(), 4);
  // Switches blending off outright instead of restoring it, which suits renderMinimap, where it is
  // already off before this call.
  gl.disable(GL_BLEND);
}

}  // namespace

// Stretches the HUD image over the whole virtual screen, so its proportions follow the screen.
// Without a game or an image nothing is drawn and no state changes.
void Renderer::renderHud() {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || getGame() == nullptr) return;
  const Texture2D *texture = getGame()->getHudState()->getHudTexture();
  if (texture == nullptr) return;
  const Metrics &metrics = Metrics::getInstance();
  gl->pushAttrib(GL_ENABLE_BIT);
  gl->disable(GL_LIGHTING);
  gl->enable(GL_TEXTURE_2D);
  gl->enable(GL_BLEND);
  // A textured quad is normally multiplied by the current colour, so white keeps the image's own
  // colours. The popAttrib below restores the enable flags, not this colour.
  gl->color4f(1.0f, 1.0f, 1.0f, 1.0f);
  drawTexturedRect(0, 0, metrics.getVirtualWidth(), metrics.getVirtualHeight(), texture);
  gl->popAttrib();
}

// Draws the texts first, then the progress bar, the upper cells and the lower cells, all measured
// from the display's corner. The enable flags are pushed once for the whole panel.
void Renderer::renderDisplayPanel() {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || getGame() == nullptr) return;
  const Gui *gui = getGame()->getGui();
  if (gui == nullptr) return;
  const Display *display = gui->getDisplay();
  const Metrics &metrics = Metrics::getInstance();
  const int dx = metrics.getDisplayX();
  const int dy = metrics.getDisplayY();
  const int dh = metrics.getDisplayHeight();
  const CoreData &coreData = CoreData::getInstance();

  // First: a corrupt colour index then leaves nothing pushed.
  const Vec4f c = display->getColor();
  gl->pushAttrib(GL_ENABLE_BIT);
  // Broken into lines that end before the screen's right edge: a long line (a unit's hit points
  // with their regeneration, a long command description) would be cut there.
  const auto text = [&](const std::string &value, int x, int y) {
    // With a virtual width of 1000 and a text at 800, 1000 - 800 - 8 leaves 192 units. The room
    // depends on x, so the title, which starts 40 further right, breaks earlier than the info
    // text.
    const int room = metrics.getVirtualWidth() - x - displayTextMargin;
    if (renderText3DEnabled) {
      Shared::Graphics::Font3D *font = coreData.getDisplayFont3D();
      renderTextShadow3D(fitted(font, value, room), font, c, x, y, false);
    } else {
      Shared::Graphics::Font2D *font = coreData.getDisplayFont();
      renderTextShadow(fitted(font, value, room), font, c, x, y, false);
    }
  };
  text(display->getInfoText(), dx, dy + 128);
  text(display->getTitle(), dx + 40, dy + dh - 20);
  text(display->getText(), dx - 1, dy + dh - 56);
  // invalidPos means that there is no progress to show, so no bar is drawn.
  if (display->getProgressBar() != Display::invalidPos) {
    if (renderText3DEnabled) {
      renderProgressBar3D(display->getProgressBar(), dx, dy + dh - 50,
                          coreData.getDisplayFontSmall3D());
    } else {
      renderProgressBar(display->getProgressBar(), dx, dy + dh - 50,
                        coreData.getDisplayFontSmall());
    }
  }

  gl->enable(GL_TEXTURE_2D);
  gl->color3f(1.0f, 1.0f, 1.0f);
  // The count is used as a divisor for column and row, so a value of 0 or less is replaced by 1,
  // which stacks the cells in one column.
  const int n = display->getUpCellSideCount() > 0 ? display->getUpCellSideCount() : 1;
  const int s = display->getUpImageSize();
  for (int i = 0; i < Display::upCellCount; ++i) {
    const Texture2D *image = display->getUpImage(i);
    if (image == nullptr) continue;
    // Rows fill from the top down, and the + 1 is there because a rectangle is placed by its lower
    // edge. With 4 cells in a row, cell 5 lies at dx + s and dy + dh - 2 * s.
    drawTexturedRect(dx + (i % n) * s, dy + dh - (i / n + 1) * s, s, s, image);
  }

  const int selected = display->getDownSelectedPos();
  for (int i = 0; i < Display::downCellCount; ++i) {
    const Texture2D *image = display->getDownImage(i);
    if (image == nullptr) continue;
    // The colour is set anew for each cell because it stays in force: a dimmed cell would
    // otherwise darken the cells after it.
    if (display->getDownLighted(i)) {
      gl->color3f(1.0f, 1.0f, 1.0f);
    } else {
      gl->color3f(unlitDownCell, unlitDownCell, unlitDownCell);
    }
    const int x = dx + (i % downCellsPerRow) * downCellSize;
    const int y = dy + (downRowBase - i / downCellsPerRow) * downCellSize;
    if (i == selected) {
      drawTexturedRect(x - selectedGrowth, y - selectedGrowth, downCellSize + 2 * selectedGrowth,
                       downCellSize + 2 * selectedGrowth, image);
    } else {
      drawTexturedRect(x, y, downCellSize, downCellSize, image);
    }
  }
  // Once more on top of its neighbours.
  if (selected >= 0 && selected < Display::downCellCount &&
      display->getDownImage(selected) != nullptr) {
    // Cells drawn later cover the enlarged border of the chosen one, so it is repeated after the
    // loop. The range test comes first because the selected position may name no cell at all.
    const int x = dx + (selected % downCellsPerRow) * downCellSize;
    const int y = dy + (downRowBase - selected / downCellsPerRow) * downCellSize;
    drawTexturedRect(x - selectedGrowth, y - selectedGrowth, downCellSize + 2 * selectedGrowth,
                     downCellSize + 2 * selectedGrowth, display->getDownImage(selected));
  }
  gl->popAttrib();
}

// Lists the local player's resources as icon and text pairs. It needs a world, a local faction and
// a tech tree, and returns before touching any OpenGL state when one is missing.
void Renderer::renderResourceBar() {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || getGame() == nullptr || getGame()->getWorld() == nullptr) return;
  const World *world = getGame()->getWorld();
  const Faction *faction = localFaction(world);
  const TechTree *techTree = world->getTechTree();
  const Gui *gui = getGame()->getGui();
  if (faction == nullptr || techTree == nullptr) return;
  const Vec4f c = gui != nullptr ? gui->getDisplay()->getColor() : Vec4f(1.0f, 1.0f, 1.0f, 0.0f);
  const CoreData &coreData = CoreData::getInstance();
  const Metrics &metrics = Metrics::getInstance();
  // Taken once before the loop, so the warning colours of all resources in this frame are worked
  // out for the same second.
  const long long second = static_cast<long long>(std::time(nullptr));

  gl->pushAttrib(GL_ENABLE_BIT);
  int shown = 0;
  for (int i = 0; i < techTree->getResourceTypeCount(); ++i) {
    const ResourceType *type = techTree->getResourceType(i);
    if (!type->getDisplayInHud()) continue;
    const FactionType *factionType = faction->getType();
    bool costed = false;
    // A resource is listed only when at least one unit type of the faction costs it. The search
    // stops at the first such type, and a faction without a type lists nothing.
    for (int u = 0; factionType != nullptr && u < factionType->getUnitTypeCount() && !costed; ++u) {
      costed = factionType->getUnitType(u)->getCost(type) != nullptr;
    }
    if (!costed) continue;

    // The slot follows the number of resources already shown, not the index i, so skipped types
    // leave no gap. If types 0 and 2 are shown, they take slots 0 and 1.
    const Vec2i slot = HudGeometry::resourceSlot(shown, metrics.getVirtualHeight());
    const int y = slot.y;
    const Resource *resource = faction->getResource(type);
    // A faction without an entry for this type counts as having an amount and a balance of 0.
    const int amount = resource != nullptr ? resource->getAmount() : 0;
    const int balance = resource != nullptr ? resource->getBalance() : 0;
    const std::string text =
        HudGeometry::resourceText(type->getClass(), amount, faction->getStoreAmount(type), balance);
    const std::optional<Vec4f> warning =
        HudGeometry::resourceWarningColor(type->getClass(), amount, balance, second);
    // The warning replaces the display's colour for the text, and the same warning also tints the
    // icon below.
    const Vec4f textColor = warning.value_or(c);

    const int iconX = slot.x;
    gl->enable(GL_TEXTURE_2D);
    if (warning) {
      gl->color3f(warning->x, warning->y, warning->z);
    } else {
      gl->color3f(1.0f, 1.0f, 1.0f);
    }
    gl->bindTexture(type->getImage());
    // A strip needs its corners in zigzag order: the left pair, then the right pair. The texture
    // coordinates follow the same order.
    gl->begin(GL_TRIANGLE_STRIP);
    gl->texCoord2f(0, 0);
    gl->vertex2i(iconX, y);
    gl->texCoord2f(0, 1);
    gl->vertex2i(iconX, y + resourceIconSize);
    gl->texCoord2f(1, 0);
    gl->vertex2i(iconX + resourceIconSize, y);
    gl->texCoord2f(1, 1);
    gl->vertex2i(iconX + resourceIconSize, y + resourceIconSize);
    gl->end();
    // Texturing is on only around the icon. It is switched on again at the next resource, so each
    // turn of the loop starts from the same state.
    gl->disable(GL_TEXTURE_2D);

    if (renderText3DEnabled) {
      renderTextShadow3D(text, coreData.getDisplayFontSmall3D(), textColor,
                         iconX + resourceTextOffset, y, false);
    } else {
      renderTextShadow(text, coreData.getDisplayFontSmall(), textColor, iconX + resourceTextOffset,
                       y, false);
    }
    ++shown;
  }
  gl->popAttrib();
}

// Draws from back to front: frame, terrain with fog, fights, units, markers, and the view cone on
// top. Changing this order would let the terrain or the units hide what should be seen over them.
void Renderer::renderMinimap() {
  FlatDrawCalls *gl = flatCalls();
  const Minimap *minimap = drawnMinimap(getGame());
  if (gl == nullptr || minimap == nullptr) return;
  const World *world = getGame()->getWorld();
  const HudGeometry::MinimapFrame frame = minimapFrame(minimap->getTexture());
  const Gui *gui = getGame()->getGui();
  const Vec4f c = gui != nullptr ? gui->getDisplay()->getColor() : Vec4f(1.0f, 1.0f, 1.0f, 0.0f);
  const int mx = frame.x;
  const int my = frame.y;
  const int mw = frame.w;
  const int mh = frame.h;

  // The frame, two units wide.
  gl->color4f(c.x / 2, c.y / 2, c.z / 2, 1.0f);
  gl->begin(GL_QUADS);
  // Draws one filled side of the frame. The lower and upper bands reach two units beyond both ends
  // and so cover the corners, while the side bands span only the map's height. With mx at 10 and
  // mw at 100, the long bands run from 8 to 112.
  const auto band = [&](int x0, int y0, int x1, int y1) {
    gl->vertex2i(x0, y0);
    gl->vertex2i(x1, y0);
    gl->vertex2i(x1, y1);
    gl->vertex2i(x0, y1);
  };
  band(mx - 2, my - 2, mx + mw + 2, my);
  band(mx - 2, my + mh, mx + mw + 2, my + mh + 2);
  band(mx - 2, my, mx, my + mh);
  band(mx + mw, my, mx + mw + 2, my + mh);
  gl->end();

  // Saves the texture setup as well as the enable flags, because the combiner settings below would
  // otherwise stay on unit 1 for whatever is drawn later. The popAttrib at the end undoes them.
  gl->pushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  gl->enable(GL_TEXTURE_2D);
  gl->enable(GL_BLEND);
  // The fog of war interpolates the terrain towards the colour on unit 1.
  gl->activeTexture(GL_TEXTURE1);
  gl->enable(GL_TEXTURE_2D);
  gl->bindTexture(minimap->getFowTexture());
  gl->texEnvi(GL_TEXTURE_ENV_MODE, GL_COMBINE);
  // Interpolation gives source 0 * source 2 + source 1 * (1 - source 2). Source 2 is the fog
  // texture, so where it is 1 the result of unit 0 shows unchanged, and where it is 0 only the
  // primary colour, a mid grey, remains.
  gl->texEnvi(GL_COMBINE_RGB, GL_INTERPOLATE);
  gl->texEnvi(GL_SOURCE0_RGB, GL_PREVIOUS);
  gl->texEnvi(GL_OPERAND0_RGB, GL_SRC_COLOR);
  gl->texEnvi(GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
  gl->texEnvi(GL_OPERAND1_RGB, GL_SRC_COLOR);
  gl->texEnvi(GL_SOURCE2_RGB, GL_TEXTURE);
  gl->texEnvi(GL_OPERAND2_RGB, GL_SRC_COLOR);
  // The alpha is the sum of the primary colour's and the fog's: 0.2 plus a fog alpha of 0.5 gives
  // 0.7. Sums above 1 are clamped.
  gl->texEnvi(GL_COMBINE_ALPHA, GL_ADD);
  gl->texEnvi(GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
  gl->texEnvi(GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  gl->texEnvi(GL_SOURCE1_ALPHA, GL_TEXTURE);
  gl->texEnvi(GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  // From here calls act on unit 0 again. Without the switch back, the terrain would be bound over
  // the fog texture on unit 1.
  gl->activeTexture(GL_TEXTURE0);
  gl->bindTexture(minimap->getTexture());
  gl->color4f(0.5f, 0.5f, 0.5f, 0.2f);
  gl->begin(GL_TRIANGLE_STRIP);
  // Both units get the same coordinates, so fog and terrain cover each other exactly. The t value
  // is 1 at the lower edge and 0 at the upper one, which puts the image's first row at the top.
  // The coordinates must be set before the vertex that uses them.
  const auto corner = [&](float s, float t, int x, int y) {
    gl->texCoord2f(s, t);
    gl->multiTexCoord2f(GL_TEXTURE1, s, t);
    gl->vertex2i(x, y);
  };
  corner(0, 1, mx, my);
  corner(0, 0, mx, my + mh);
  corner(1, 1, mx + mw, my);
  corner(1, 0, mx + mw, my + mh);
  gl->end();
  gl->disable(GL_BLEND);
  // Texturing is switched off on both units, since each has its own flag, and unit 0 is left
  // active. The plain coloured shapes that follow would otherwise be textured.
  gl->activeTexture(GL_TEXTURE1);
  gl->disable(GL_TEXTURE_2D);
  gl->activeTexture(GL_TEXTURE0);
  gl->disable(GL_TEXTURE_2D);

  renderAttackMarkers(*gl, frame, *world->getAttackEffects());

  // Units.
  std::vector<const Unit *> units;
  // The debug setting lists every faction's units from the world itself, whether the player knows
  // them or not. Normally only the units in viewContents.knownUnits are shown.
  if (Config::getInstance().getBool("DebugGameSynchUI", "false")) {
    for (int f = 0; f < world->getFactionCount(); ++f) {
      const Faction *faction = world->getFaction(f);
      for (int u = 0; u < faction->getUnitCount(); ++u) units.push_back(faction->getUnit(u));
    }
  } else {
    units.assign(viewContents.knownUnits.begin(), viewContents.knownUnits.end());
  }
  std::vector<float> vertices;
  std::vector<float> colours;
  for (const Unit *unit : units) {
    if (unit == nullptr || !unit->isAlive()) continue;
    appendQuad(vertices, HudGeometry::unitQuad(frame, unit->getPos(), unit->getType()->getSize()));
    const Vec3f color = teamColor(unit->getFaction());
    // OpenGL reads one colour for each vertex, so the team colour is repeated for all four
    // corners. Three numbers are stored, which must match the 3 passed to drawArrays.
    for (int k = 0; k < 4; ++k) colours.insert(colours.end(), {color.x, color.y, color.z});
  }
  if (!vertices.empty()) {
    gl->drawArrays(GL_QUADS, static_cast<int>(vertices.size() / 2), vertices.data(), colours.data(),
                   3);
  }

  renderMarkedCellsOnMinimap();

  // The camera's view cone.
  const GameCamera *camera = getGame()->getGameCamera();
  const Map *map = world->getMap();
  // The cone is placed by relating the camera's position to the map's size, so a missing map or
  // one without extent draws no cone.
  if (map != nullptr && map->getW() > 0 && map->getH() > 0) {
    const HudGeometry::Cone cone = HudGeometry::cameraCone(
        frame, camera->getPos().x, camera->getPos().z, camera->getHAng(), map->getW(), map->getH());
    gl->enable(GL_BLEND);
    gl->begin(GL_TRIANGLES);
    // The apex is opaque and the two far corners are transparent, so the cone fades with the
    // distance from the camera.
    gl->color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl->vertex2i(cone.apex.x, cone.apex.y);
    gl->color4f(1.0f, 1.0f, 1.0f, 0.0f);
    gl->vertex2i(cone.left.x, cone.left.y);
    gl->vertex2i(cone.right.x, cone.right.y);
    gl->end();
  }
  gl->popAttrib();
}

// Gathers the visible markers into one array and draws them with a single call. It works out the
// frame and the player itself, so it depends on nothing prepared by renderMinimap.
void Renderer::renderMarkedCellsOnMinimap() {
  FlatDrawCalls *gl = flatCalls();
  const Minimap *minimap = drawnMinimap(getGame());
  if (gl == nullptr || minimap == nullptr) return;
  const World *world = getGame()->getWorld();
  const HudGeometry::MinimapFrame frame = minimapFrame(minimap->getTexture());
  const Faction *player = localFaction(world);
  // A copy of the list, so the loop does not depend on the HUD state's own map while it runs.
  const std::map<Vec2i, MarkedCell> markers = getGame()->getHudState()->getMapMarkedCellList();
  std::vector<float> vertices;
  std::vector<float> colours;
  for (const auto &entry : markers) {
    const MarkedCell &cell = entry.second;
    if (!shownToPlayer(cell, player)) continue;
    appendQuad(vertices, HudGeometry::markerQuad(frame, cell.targetPos));
    const Vec3f color = teamColor(cell.faction);
    for (int k = 0; k < 4; ++k) {
      // Four numbers for each colour here, unlike the units' three, because the squares are
      // see-through. The 4 passed to drawArrays has to agree.
      colours.insert(colours.end(), {color.x, color.y, color.z, markerSquareAlpha});
    }
  }
  // Returning before pushAttrib keeps pushes and pops balanced when no marker is visible.
  if (vertices.empty()) return;
  gl->pushAttrib(GL_ENABLE_BIT);
  gl->enable(GL_BLEND);
  gl->drawArrays(GL_QUADS, static_cast<int>(vertices.size() / 2), vertices.data(), colours.data(),
                 4);
  gl->popAttrib();
}

// Draws an icon for each highlighted cell, one at a time because each has its own pulse and
// colour. Without cells or without the icon texture it does nothing.
void Renderer::renderHighlightedCellsOnMinimap() {
  FlatDrawCalls *gl = flatCalls();
  const Minimap *minimap = drawnMinimap(getGame());
  if (gl == nullptr || minimap == nullptr) return;
  const World *world = getGame()->getWorld();
  const GameHudState *state = getGame()->getHudState();
  const std::vector<MarkedCell> cells = state->getHighlightedCells();
  const Texture2D *texture = state->getHighlightCellTexture();
  if (cells.empty() || texture == nullptr) return;
  const HudGeometry::MinimapFrame frame = minimapFrame(minimap->getTexture());
  const Faction *player = localFaction(world);
  for (const MarkedCell &cell : cells) {
    if (!highlightShown(cell, player)) continue;
    const Vec3f base = teamColor(cell.faction);
    // The remainder divides 0.5, so the added white fades quickly: counts of 15, 16, 17 and 19
    // give 1, 0.5, 0.25 and 0.125. The team colour is halved first, which leaves room for the
    // white.
    const int remainder = cell.aliveCount % highlightPulse;
    // A remainder of 0 restarts the pulse at full white.
    const float pulse = remainder != 0 ? 0.5f / remainder : 1.0f;
    const Vec3f color(base.x * 0.5f + pulse, base.y * 0.5f + pulse, base.z * 0.5f + pulse);
    renderTextureQuad(static_cast<int>(cell.targetPos.x * frame.sx * 0.5f) + 10,
                      frame.y + frame.h - static_cast<int>(cell.targetPos.y * frame.sy * 0.5f),
                      highlightIconSize, highlightIconSize, texture, 1.0f, &color);
  }
}

// Replaces the whole list, so cells of the former view do not remain. The vector is taken by value
// and moved, which spares a second copy when the caller hands over a temporary.
void Renderer::setViewSurfaceCells(std::vector<Vec2i> cells) {
  viewContents.viewSurfaceCells = std::move(cells);
}

// Stores the screen point under the surface cell, half the marker's cell coordinates, which is how
// renderMarkedCells looks it up. A second call for the same cell replaces the point.
void Renderer::setMarkedCellScreenPosition(const Vec2i &surfaceCell, const Vec3f &screenPosition) {
  viewContents.markedCellScreenPositions[surfaceCell] = screenPosition;
}

// Meant to run as two passes over the same markers: with notePass false it draws the icons, with
// true only the note under the mouse. Running the note pass second keeps notes from being covered
// by icons of other markers.
void Renderer::renderMarkedCells(bool notePass, int mouseX, int mouseY) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || getGame() == nullptr) return;
  const GameHudState *state = getGame()->getHudState();
  const Texture2D *texture = state->getMarkerTexture();
  if (texture == nullptr) return;
  const Faction *player = localFaction(getGame()->getWorld());
  const int tw = texture->getPixmap()->getW();
  const int th = texture->getPixmap()->getH();
  const CoreData &coreData = CoreData::getInstance();
  const std::map<Vec2i, MarkedCell> markers = state->getMapMarkedCellList();
  for (const auto &entry : markers) {
    const MarkedCell &cell = entry.second;
    if (!shownToPlayer(cell, player)) continue;
    // A surface cell spans two map cells in each direction, so the marker at (7, 4) belongs to
    // surface cell (3, 2). The view's cells and the screen points are both kept in surface cells.
    const Vec2i surfaceCell(cell.targetPos.x / 2, cell.targetPos.y / 2);
    // What the 3D pass collected this frame.
    const std::vector<Vec2i> &inView = viewContents.viewSurfaceCells;
    if (std::find(inView.begin(), inView.end(), surfaceCell) == inView.end()) continue;
    // Placed after the view's cells were last collected: it has no place on the screen yet.
    const auto projected = viewContents.markedCellScreenPositions.find(surfaceCell);
    if (projected == viewContents.markedCellScreenPositions.end()) continue;
    const Vec3f p = projected->second;
    if (!notePass) {
      // Modulation multiplies the icon by the team colour passed below, so one marker image serves
      // every faction.
      gl->texEnvi(GL_TEXTURE_ENV_MODE, GL_MODULATE);
      gl->enable(GL_BLEND);
      gl->blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      const Vec3f color = teamColor(cell.faction);
      renderTextureQuad(static_cast<int>(p.x), static_cast<int>(p.y) + markerIconRise, tw, th,
                        texture, markerIconAlpha, &color);
      continue;
    }
    if (cell.note.empty()) continue;
    // The test uses the icon's rectangle, with its rise included, and the edges do not count. For
    // a point at (100, 200) and an icon of 32 by 32, whole mouse positions from 101 to 131 across
    // and from 211 to 241 upwards show the note.
    const bool underMouse = mouseX > p.x && mouseY > p.y + markerIconRise && mouseX < p.x + tw &&
                            mouseY < p.y + markerIconRise + th;
    if (!underMouse) continue;
    const Vec4f noteColor(1.0f, 1.0f, 1.0f, 0.25f);
    if (renderText3DEnabled) {
      renderTextShadow3D(cell.note, coreData.getConsoleFont3D(), noteColor, static_cast<int>(p.x),
                         static_cast<int>(p.y), false);
    } else {
      renderTextShadow(cell.note, coreData.getConsoleFont(), noteColor, static_cast<int>(p.x),
                       static_cast<int>(p.y), false);
    }
  }
}

// Draws nothing in record mode or while no selection is being dragged.
void Renderer::renderSelectionBox() {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || getGame() == nullptr) return;
  if (Config::getInstance().getBool("RecordMode", "false")) return;
  const Gui *gui = getGame()->getGui();
  if (gui == nullptr || !gui->isSelecting()) return;
  const Vec2i &p1 = gui->getSelectionPoint1();
  const Vec2i &p2 = gui->getSelectionPoint2();
  // The corners go round the rectangle from the first point, and the line loop closes the last
  // side. No sorting is needed, so dragging in either direction gives the same outline.
  const int vertices[8] = {p1.x, p1.y, p2.x, p1.y, p2.x, p2.y, p1.x, p2.y};
  gl->pushAttrib(GL_LINE_BIT | GL_CURRENT_BIT);
  gl->color3f(0.0f, 1.0f, 0.0f);
  gl->drawArraysInt(GL_LINE_LOOP, 4, vertices);
  gl->popAttrib();
}

// Draws the icons beside the pointer first and the arrow last, so the arrow stays on top. The
// point (x, y) is the arrow's tip. The phase drives the outline and bright lightens the arrow's
// fill.
void Renderer::renderMouse2d(int x, int y, int phase, float bright) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || no2DMouseRendering || Shared::Platform::Window::getNo2DMouseRendering()) {
    return;
  }
  // The system pointer shows instead.
  if (flatDrawCallsReplacement == nullptr && Shared::PlatformCommon::isCursorShowing()) return;
  if (getGame() != nullptr) {
    const GameHudState *state = getGame()->getHudState();
    const Gui *gui = getGame()->getGui();
    if (gui != nullptr) {
      const Display *display = gui->getDisplay();
      const int selected = display->getDownSelectedPos();
      // A position outside the lower cells means that no command is chosen, and then no command
      // icon accompanies the pointer.
      if (selected >= 0 && selected < Display::downCellCount) {
        renderTextureQuad(x + cursorIconOffsetX, y - cursorIconOffsetY, cursorIconSize,
                          cursorIconSize, display->getDownImage(selected), cursorIconAlpha);
      }
    }
    // Mark mode is tested first and wins if both modes are set. In neither mode the icon stays
    // null and is skipped.
    const Texture2D *icon = state->isMarkCellMode()     ? state->getMarkerTexture()
                            : state->isUnMarkCellMode() ? state->getUnmarkerTexture()
                                                        : nullptr;
    if (icon != nullptr) {
      renderTextureQuad(x - cursorIconOffsetX, y - cursorIconOffsetY, icon->getPixmap()->getW(),
                        icon->getPixmap()->getH(), icon, cursorIconAlpha);
    }
  }

  // A bright of 0 gives the factor 1 and so the arrow's plain colours.
  const float f = bright + 1.0f;
  // The colour buffer group contains the blend flag, so the blending switched on next is undone by
  // the popAttrib below.
  gl->pushAttrib(GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  gl->enable(GL_BLEND);
  gl->begin(GL_TRIANGLES);
  gl->color4f(0.4f * f, 0.2f * f, 0.2f * f, 0.5f * f);
  gl->vertex2i(x, y);
  gl->vertex2i(x + 20, y - 10);
  gl->vertex2i(x + 10, y - 20);
  gl->end();

  gl->lineWidth(2);
  // The outline dims towards phase 50 and brightens again.
  const float g =
      static_cast<float>(std::abs(static_cast<int>(f) * (2 * phase - 100))) / 100.0f * 0.5f;
  gl->begin(GL_LINE_LOOP);
  // With bright at 0, g is 0.5 at phase 0, 0 at phase 50 and 0.5 again at phase 100, so the alpha
  // at the tip runs from 0.8 up to the clamped 1. The other two corners have 0.4 less, which makes
  // the outline fade away from the tip.
  gl->color4f(1.0f, 0.2f, 0.0f, g + 0.8f);
  gl->vertex2i(x, y);
  gl->color4f(1.0f, 0.4f, 0.0f, g + 0.4f);
  gl->vertex2i(x + 20, y - 10);
  gl->vertex2i(x + 10, y - 20);
  gl->end();
  gl->popAttrib();
}

// Shows the number it is given and measures nothing itself. It stays silent unless debugDisplayOn
// is set.
void Renderer::renderFPSWhenEnabled(int fps) {
  if (!debugDisplayOn) return;
  const CoreData &coreData = CoreData::getInstance();
  const std::string text = "FPS: " + std::to_string(fps);
  const Vec3f white(1.0f, 1.0f, 1.0f);
  if (renderText3DEnabled) {
    renderText3D(text, coreData.getMenuFontNormal3D(), white, 10, 10, false);
  } else {
    renderText(text, coreData.getMenuFontNormal(), white, 10, 10, false);
  }
}

}  // namespace Game
}  // namespace Vrell
