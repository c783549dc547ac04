/*
 * Runs the modal question box from loading its art to returning an answer. Open loads the archive
 * and font, works out six plate positions and sets default labels; SetButtons decides how many
 * plates count and centres their text. Run draws the box over the current room, keeps a snapshot
 * of the result and polls messages until a plate is hit or the program is ending. The labels hold
 * the layout: PlateCount reads them, and Slot, PlateAt, DrawBox and ResultOf follow from it.
 */
#include "shellbase/shell_message.h"

#include <cstring>
#include <memory>
#include <vector>

#include "services/cursor.h"
#include "services/input_devices.h"
#include "services/program_state.h"
#include "services/resource_stream.h"
#include "services/room_table.h"
#include "services/shell_music.h"
#include "services/string_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_surface.h"
#include "gfx/screen.h"
#include "gui/gui_draw.h"
#include "platform/message.h"

namespace {

struct Style {
  const char* archive;
  int32_t textColor;
};
// Indexed by style - 1.
constexpr Style kStyles[4] = {{"mssgpr.pba", 107}, {"mssgpl.pba", 231}, {"mssgcp.pba", 41}, {"mssgpnt.pba", 149}};

bool IsMouseMessage(platform::MessageKind k) {
  using platform::MessageKind;
  // Relies on the mouse kinds standing together in the enumeration, from MouseMove to MiddleUp.
  return k >= MessageKind::MouseMove && k <= MessageKind::MiddleUp;
}

// A null text gives an empty label, which PlateCount takes as an absent plate for the second and
// third labels. strncpy adds no terminator to a text of 19 or more characters, hence the last
// line.
void CopyLabel(char out[20], const char* text) {
  out[0] = 0;
  if (text == nullptr) return;
  std::strncpy(out, text, 19);
  out[19] = 0;
}

// Where a window point lies on the shell's picture, or false without a back surface.
bool ShellPoint(int32_t lparam, int32_t* x, int32_t* y) {
  GFXSurface* back = Screen().BackSurface();
  MouseSurface s;
  if (back == nullptr || !GetMouseSurface(&s) || s.width <= 0 || s.height <= 0) return false;
  // The low half of lparam is x and the high half y. The picture's corner is subtracted and the
  // rest scaled: x 700 with imageX 60, a shown width of 1280 and a back surface 640 wide gives
  // 320. The 64-bit product cannot overflow.
  const uint32_t bits = static_cast<uint32_t>(lparam);
  *x = static_cast<int32_t>((static_cast<int64_t>(static_cast<int32_t>(bits & 0xFFFF)) - s.imageX) * back->width / s.width);
  *y = static_cast<int32_t>((static_cast<int64_t>(static_cast<int32_t>(bits >> 16)) - s.imageY) * back->height / s.height);
  return true;
}

void CopyPixels(GFXSurface* to, const GFXSurface* from) {
  if (to == nullptr || from == nullptr || to->pixels == nullptr || from->pixels == nullptr) return;
  // Copies the area common to both surfaces, row by row because their strides may differ. The
  // source's depth sets the byte count.
  const int32_t h = to->height < from->height ? to->height : from->height;
  const int32_t w = to->width < from->width ? to->width : from->width;
  const int32_t bytes = w * (from->bitsPerPixel / 8 > 0 ? from->bitsPerPixel / 8 : 1);
  for (int32_t y = 0; y < h; ++y) std::memcpy(to->pixels + static_cast<intptr_t>(y) * to->stride, from->pixels + static_cast<intptr_t>(y) * from->stride, static_cast<size_t>(bytes));
}

}  // namespace

ShellMessage::~ShellMessage() {
  delete spriteArchive;
  delete font;
}

GFXBitmap* ShellMessage::Entry(int32_t id) const {
  if (spriteArchive == nullptr) return nullptr;
  return spriteArchive->Get(GFXBitmapArray::FindIndex(spriteArchive, id));
}

// Maps a plate, counted from the left, to its place in plateX and plateY. Plate 1 is slot 2 in a
// layout of two and slot 4 in a layout of three.
int32_t ShellMessage::Slot(int32_t p) const {
  switch (PlateCount()) {
    case 1: return 0;
    case 2: return 1 + p;
    default: return 3 + p;
  }
}

bool ShellMessage::Open(int32_t style, int32_t x, int32_t y) {
  if (style < 1 || style > 4) return false;
  // Art and colour are set in the same branch, so a later open with another style keeps a matching
  // pair. The positions below are worked out anew each time.
  if (spriteArchive == nullptr) {
    ResourceStream in;
    if (in.Open(kStyles[style - 1].archive)) spriteArchive = GFXBitmapArray::Load(in, 0);
    textColor = kStyles[style - 1].textColor;
  }
  if (font == nullptr) {
    ResourceStream in;
    if (in.Open("rmmain.pft")) font = GFXFont::Load(in);
  }
  const GFXBitmap* box = Entry(0);
  plate = Entry(1);
  if (box == nullptr || plate == nullptr) return false;
  const int32_t W = box->width, H = box->height;
  plateWidth = plate->width;
  plateHeight = plate->height;
  // A box 300 wide centres at 320 - 150 = 170.
  boxX = x == -1 ? 320 - W / 2 : x;
  boxY = y == -1 ? 240 - H / 2 : y;
  for (int32_t& py : plateY) py = boxY + H - plateHeight - 15;
  plateX[0] = plateX[4] = boxX + W / 2 - plateWidth / 2;
  // The pair is centred on the quarter points of the box. With boxX 170, W 300 and plates 80 wide,
  // they start at 205 and 355, so their centres are 245 and 395.
  plateX[1] = boxX - plateWidth / 2 + W / 4;
  plateX[2] = plateX[1] + W / 2;
  plateX[3] = plateX[4] - plateWidth - 4;
  plateX[5] = plateX[4] + plateWidth + 4;
  StringTable strings;
  strings.Load("planrstr.dat");
  const char* yes = strings.Find(139);
  const char* no = strings.Find(100);
  // Comes last because it needs the plate positions, the plate size and the font. The labels are
  // copied, so they outlive the local string table.
  SetButtons(yes != nullptr ? yes : "OK", no != nullptr ? no : "Cancel", nullptr);
  return true;
}

void ShellMessage::SetButtons(const char* label1, const char* label2, const char* label3) {
  CopyLabel(labels[0], label1);
  CopyLabel(labels[1], label3 != nullptr || label2 != nullptr ? label2 : nullptr);
  CopyLabel(labels[2], label3);
  // A null or empty middle label still counts when a third is given.
  if (label3 != nullptr && labels[1][0] == 0) std::strcpy(labels[1], " ");
  // An empty but non-null second label becomes a blank, so it still counts as a plate.
  if (label2 != nullptr && labels[1][0] == 0) std::strcpy(labels[1], " ");
  for (int32_t p = 0; p < PlateCount(); ++p) {
    const int32_t s = Slot(p);
    // Needs the final labels, since Slot depends on the plate count. A text 30 wide on a plate 80
    // wide at 205 starts at 230.
    labelX[p] = plateX[s] + plateWidth / 2 - GFXFont::GetStringWidth(font, labels[p]) / 2;
    labelY[p] = plateY[s] + plateHeight / 2 - GFXFont::GetStringHeight(font, labels[p]) / 2;
  }
}

// Breaks the message at spaces and at "\r\n", measuring one character at a time, with 30 pixels of
// the box width kept free. Text beyond the third line is left out. An empty message still gives
// one empty line.
int32_t ShellMessage::WrapLines(char lines[3][128]) const {
  const GFXBitmap* box = Entry(0);
  const int32_t width = (box != nullptr ? box->width : 0) - 30;
  const char* p = message;
  int32_t n = 0;
  for (; n < 3; ++n) {
    char buf[128];
    std::strncpy(buf, p, 127);
    buf[127] = 0;
    lines[n][0] = 0;
    int32_t sum = 0, lastSpace = -1, i = 0;
    bool end = false;
    for (;; ++i) {
      const unsigned char c = static_cast<unsigned char>(buf[i]);
      if (c == 0) {  // the rest fits or runs out: taken as it is
        std::memcpy(lines[n], buf, static_cast<size_t>(i) + 1);
        // The copy holds at most 127 characters, so its end may not be the message's end. Only the
        // original text tells, and otherwise the next line goes on from there.
        end = p[i] == 0;
        p += i;
        break;
      }
      if (c == '\r' && buf[i + 1] == '\n') {
        buf[i] = 0;
        std::memcpy(lines[n], buf, static_cast<size_t>(i) + 1);
        p += i + 2;
        break;
      }
      // A lone line feed or a tab becomes a space and so a possible break. The unsigned type keeps
      // codes above 127 out of this test.
      if (c < ' ') buf[i] = ' ';
      if (buf[i] == ' ') lastSpace = i;
      const char one[2] = {buf[i], 0};
      sum += GFXFont::GetStringWidth(font, one);
      if (sum >= width) {
        // The line is cut at the last space, which is dropped, and the next line starts right
        // after it.
        if (lastSpace >= 0) {
          buf[lastSpace] = 0;
          std::memcpy(lines[n], buf, static_cast<size_t>(lastSpace) + 1);
          p += lastSpace + 1;
        }
        break;  // without a space the line stays empty and the text does not move on
      }
    }
    if (end) return n + 1;
  }
  return n;
}

int32_t ShellMessage::PlateAt(int32_t x, int32_t y) const {
  // Two plates overlap when they are wider than half the box. The right one is drawn last, so
  // testing it first matches what is seen.
  for (int32_t p = PlateCount() - 1; p >= 0; --p) {
    const int32_t s = Slot(p);
    if (plateY[s] < y && y < plateY[s] + plateHeight && plateX[s] < x && x < plateX[s] + plateWidth) return p;
  }
  return -1;
}

void ShellMessage::DrawBox(GFXSurface* s, int32_t pressed) {
  const GFXBitmap* box = Entry(0);
  if (s == nullptr || box == nullptr) return;
  const int32_t oldColour = font != nullptr ? font->textColor : 0;
  if (font != nullptr) {
    font->flags |= GFXFont::kRecolour;
    GuiSetTextColor(font, textColor);
  }
  GuiDrawBitmap(s, box, boxX, boxY);
  for (int32_t p = 0; p < PlateCount(); ++p) {
    const int32_t slot = Slot(p);
    GuiDrawBitmap(s, plate, plateX[slot], plateY[slot]);
    GuiDrawText(s, font, labelX[p], labelY[p], labels[p]);
  }
  char lines[3][128];
  const int32_t n = WrapLines(lines);
  // Text starts a fifth of the way down: a box at 140 with height 200 puts the first line at 180.
  int32_t y = boxY + box->height / 5;
  for (int32_t i = 0; i < n; ++i) {
    GuiDrawText(s, font, boxX + box->width / 2 - GFXFont::GetStringWidth(font, lines[i]) / 2, y, lines[i]);
    y += GFXFont::GetStringHeight(font, lines[i]) + 5;
  }
  if (font != nullptr) GuiSetTextColor(font, oldColour);
  // The pressed plate goes over the box, its label in the font's own colour, not the style's.
  const GFXBitmap* down = Entry(2);
  if (pressed >= 0 && pressed < PlateCount()) {
    const int32_t slot = Slot(pressed);
    if (down != nullptr) GuiDrawBitmap(s, down, plateX[slot], plateY[slot]);
    GuiDrawText(s, font, labelX[pressed], labelY[pressed], labels[pressed]);
  }
}

uint8_t ShellMessage::Run(const char* text) {
  std::strncpy(message, text != nullptr ? text : "", sizeof message - 1);
  message[sizeof message - 1] = 0;
  const int32_t oldCursor = GetCursorShape();
  const GFXSurface* entryBack = Screen().BackSurface();
  // Noted before the first show, which unlocks the surface.
  const bool wasLocked = entryBack != nullptr && entryBack->lockCount > 0;
  SetCursorShape(kCursorNormal);
  auto show = [this](int32_t pressed) {
    TickCurrentRoom();  // so that what lies under the box is current
    if (GFXSurface* back = Screen().BackSurface()) {
      LockSurface(back);
      DrawBox(back, pressed);
      Screen().UnlockBackSurface();
      Screen().Present();
    }
  };
  show(-1);
  GFXSurface* back = Screen().BackSurface();
  // Taken after the first show, so it holds the room with the finished box. Idle passes copy it
  // back instead of ticking the room and drawing again.
  std::unique_ptr<GFXSurface> snapshot(
      back != nullptr ? GFXMemSurface::CreateWithBitmap(back->width, back->height, 8) : nullptr);
  CopyPixels(snapshot.get(), back);

  // Only mouse messages are the box's; the others wait for the main loop, in their order.
  std::vector<platform::Message> held;
  bool quit = false;
  int32_t quitCode = 0, hit = -1;
  for (;;) {
    platform::Message m;
    if (platform::PollMessage(&m)) {
      if (m.kind == platform::MessageKind::LeftDown) {
        int32_t x, y;
        // A click beside the plates leaves hit at -1 and is dropped.
        if (ShellPoint(m.lparam, &x, &y)) hit = PlateAt(x, y);
        if (hit >= 0) break;
      } else if (m.kind == platform::MessageKind::Quit) {
        quit = true;
        quitCode = static_cast<int32_t>(m.wparam);
        break;
      } else if (!IsMouseMessage(m.kind)) {
        // A close or destroy message is held too before it ends the loop, so the main loop still
        // receives it.
        held.push_back(m);
        if (m.kind == platform::MessageKind::Destroy ||
            (m.kind == platform::MessageKind::SystemCommand && m.wparam == platform::kCommandClose))
          break;
      }
    } else {
      // An idle pass: the picture stays shown and the music plays on.
      if (GFXSurface* now = Screen().BackSurface()) {
        LockSurface(now);
        CopyPixels(now, snapshot.get());
        Screen().UnlockBackSurface();
        Screen().Present();
      }
      ShellMusicTick();
      if (ProgramState::Get().endRequested) break;
    }
  }
  snapshot.reset();
  // Posted after the loop, since posting inside it would feed them back to PollMessage. The quit
  // request follows them.
  for (const platform::Message& m : held) platform::PostMessage(m);
  if (quit) platform::PostQuit(quitCode);
  // Shows the chosen plate pressed for one last picture. Without a click there is nothing to show.
  if (hit >= 0) show(hit);
  SetCursorShape(oldCursor);
  // The caller finds the back surface as it left it.
  if (wasLocked)
    if (GFXSurface* now = Screen().BackSurface()) LockSurface(now);
  // Ended without a click: the rightmost plate's answer (1 when it is the only one).
  return ResultOf(hit >= 0 ? hit : PlateCount() - 1);
}
