/*
 * Shows a plain framed page with three lines of text for rooms that share this one class, and
 * returns to the main menu on Escape. Enter loads the palette and font, paints the background in
 * memory, then adds the text controls. The room number selects the text, so the objects at the end
 * differ only in the name and number they are given.
 */
#include "shell/placeholder_room.h"

#include <cstring>

#include "services/command_bindings.h"
#include "services/room_table.h"
#include "services/string_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "gui/gui_basic_controls.h"
#include "gui/gui_manager.h"

namespace {

constexpr int32_t kEscape = 27;
constexpr int32_t kDialogId = 1000;

// Packs red into the lowest byte: (222, 208, 172) gives 0xACD0DE.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16; }

// Escape counts in either argument; in the second only the low 16 bits are compared.
GuiArg PlaceholderEvent(void*, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (message == GuiMessage::kKey && ((a2 & 0xffff) == kEscape || a1 == kEscape)) GoToRoom(kRoomMainMenu);
  return 0;
}

// Makes a text control 560 wide and 40 high under the room's dialog. The result is null when
// creation fails, and then no colour is set.
GUIText* AddLine(RMMenuRoomBase& room, int32_t id, const char* text, int32_t top, int32_t colour) {
  GUIDescription d;
  d.id = id;
  d.rect = ScreenRect{40, top, 600, top + 40};
  d.style = kGuiRoomStyle;
  d.type = GUIText::kType;
  d.text = text;
  d.parent = room.roomDialog;
  auto* t = static_cast<GUIText*>(room.guiManager->CreateControl(d));
  if (t != nullptr) t->textColor = colour;
  return t;
}

}  // namespace

void RMPlaceholderRoom::Enter() {
  RMMenuRoomBase::Enter();
  // The two null names leave out art files, as the page is painted below. This call has to come
  // first, since the colours are looked up in the palette.
  LoadRoomArt(kDialogId, PlaceholderEvent, nullptr, nullptr, "rmmain.pal", "rmmain.pft", "rmmain.dat");
  // A plain page of the palette's parchment with a dark rule round it.
  background = GFXBitmap::Create(640, 480, 8);
  // Without a bitmap or palette the page and its text are skipped, but the remap list is still
  // activated.
  if (background != nullptr && palette != nullptr) {
    const uint8_t paper = static_cast<uint8_t>(palette->FindNearestColor(Rgb(222, 208, 172)));
    const uint8_t rule = static_cast<uint8_t>(palette->FindNearestColor(Rgb(84, 56, 36)));
    for (int32_t y = 0; y < 480; ++y) {
      uint8_t* row = background->Row(y);
      std::memset(row, paper, 640);
      // The frame is 4 pixels thick: full rules on rows 20 to 23 and 456 to 459, and on the rows
      // between only columns 20 to 23 and 616 to 619.
      if ((y >= 20 && y < 24) || (y >= 456 && y < 460)) std::memset(row + 20, rule, 600);
      else if (y >= 20 && y < 460) row[20] = row[21] = row[22] = row[23] = row[616] = row[617] = row[618] = row[619] = rule;
    }
    if (roomDialog != nullptr) roomDialog->rect = ScreenRect{0, 0, 640, 480};
    const int32_t ink = palette->FindNearestColor(Rgb(40, 26, 20));
    if (font != nullptr) font->flags |= GFXFont::kRecolour;  // the room font's glyphs take the ink
    // Falls back to the class name when there is no string table or no such entry, so a line still
    // has text.
    auto text = [this](uint32_t id) {
      const char* t = stringTable != nullptr ? stringTable->Find(id) : nullptr;
      return t != nullptr ? t : className;
    };
    // The first two ids depend on the room, so a room numbered 7 would use 1007 and 2007; 3000 is
    // common to all.
    AddLine(*this, 1001, text(1000 + room), 170, ink);
    AddLine(*this, 1002, text(2000 + room), 220, ink);
    AddLine(*this, 1003, text(3000), 300, ink);
  }
  ActivateRemapList(8);
}

void RMPlaceholderRoom::Leave() {
  RMMenuRoomBase::Leave();
  // Matches the activation at the end of Enter and must name the same list.
  DeactivateRemapList(8);
}

namespace {
RMPlaceholderRoom g_briefing("RMRoomBriefing", kRoomBriefing);
RMPlaceholderRoom g_single("RMSingle", kRoomSingleMissions);
RMPlaceholderRoom g_campaign("RMCampgn", kRoomCampaign);
RMPlaceholderRoom g_preview("RMPrev", kRoomAircraftPreview);
RMPlaceholderRoom g_book("RMBook", kRoomReferenceBook);
RMPlaceholderRoom g_preferences("RMPref", kRoomPreferences);
}  // namespace

RMPlaceholderRoom& BriefingPlaceholder() { return g_briefing; }
RMPlaceholderRoom& SingleMissionPlaceholder() { return g_single; }
RMPlaceholderRoom& CampaignPlaceholder() { return g_campaign; }
RMPlaceholderRoom& AircraftPreviewPlaceholder() { return g_preview; }
RMPlaceholderRoom& ReferenceBookPlaceholder() { return g_book; }
RMPlaceholderRoom& PreferencesPlaceholder() { return g_preferences; }
