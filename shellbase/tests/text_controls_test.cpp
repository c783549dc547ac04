#include "shellbase/shell_gui_types.h"
#include "shellbase/text_controls.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "services/command_bindings.h"
#include "services/cursor.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/tests/font_fixture.h"
#include "gui/gui_dialog.h"
#include "shellbase/menu_room_base.h"
#include "shellbase/shell_buttons.h"
#include "gui/tests/gui_harness.h"
#include "shellbase/tests/text_harness.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/platform.h"

namespace {

using namespace gui_harness;
using text_harness::TextCalls;

class TextControlTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    TextCalls().clear();
    RegisterShellGuiTypes();
    font = font_fixture::MonoBlockFont(6, 9, 1);
    font->flags |= GFXFont::kRecolour;
    font->textColor = 40;
    manager = std::make_unique<GUIManager>();
    GUIDescription d = Describe(1, {0, 0, 640, 480}, 0x1);
    d.callback = LoggingCallback;
    dialog = manager->CreateDialog(d);
    manager->SetFocusDialog(dialog, nullptr);
  }
  void TearDown() override {
    manager.reset();
    GuiTest::TearDown();
  }
  template <class T>
  T* Make(int32_t id, ScreenRect r, const char* text = nullptr) {
    GUIDescription d = Describe(id, r, T::kType, dialog, kGuiVisible, text);
    d.font = font.get();
    d.callback = LoggingCallback;
    return static_cast<T*>(manager->CreateControl(d));
  }
  std::unique_ptr<GFXFont> font;
  std::unique_ptr<GUIManager> manager;
  GUIDialog* dialog = nullptr;
  text_harness::TextRecordingSurface surface;
};

TEST_F(TextControlTest, MultiColorTextDrawsDownThenLeftThenItself) {
  auto* t = Make<GUIMultiColorText>(5, {100, 100, 200, 120}, "Hauptmann");
  t->textColor = 60;
  t->shadowOffset = 2;
  t->textFormat = 4;
  const ScreenRect origin{10, 20, 0, 0};
  t->Draw(&surface, &origin);
  ASSERT_EQ(TextCalls().size(), 1u);  // no shadow colours: the text alone
  t->downShadowColor = 3;
  t->leftShadowColor = 5;
  TextCalls().clear();
  t->Draw(&surface, &origin);
  ASSERT_EQ(TextCalls().size(), 3u);
  const ScreenRect r{110, 120, 210, 140};
  const struct {
    int32_t colour, dx, dy;
  } passes[] = {{3, 0, 2}, {5, -2, 0}, {60, 0, 0}};
  for (size_t i = 0; i < 3; ++i) {
    const auto& c = TextCalls()[i];
    EXPECT_EQ(c.entry, 13);
    EXPECT_EQ(c.colour, passes[i].colour) << i;
    EXPECT_EQ(c.r.left, r.left + passes[i].dx) << i;
    EXPECT_EQ(c.r.top, r.top + passes[i].dy) << i;
    EXPECT_EQ(c.r.bottom, r.bottom + passes[i].dy) << i;
    EXPECT_EQ(c.format, 4);
  }
  EXPECT_EQ(font->textColor, 60);  // the font keeps the last colour

  // The block form wraps each pass at the blanks in a 41-wide box.
  auto* b = Make<GUIMultiColorBlockText>(6, {0, 0, 40, 60}, "Oberst von Rahn");
  b->downShadowColor = 3;
  b->textColor = 60;
  TextCalls().clear();
  b->Draw(&surface, nullptr);
  ASSERT_EQ(TextCalls().size(), 6u);  // three lines per pass, down copy and text
  EXPECT_EQ(TextCalls()[0].text, "Oberst ");
  EXPECT_EQ(TextCalls()[0].colour, 3);
  EXPECT_EQ(TextCalls()[0].r.top, 1);
  EXPECT_EQ(TextCalls()[1].text, "von ");
  EXPECT_EQ(TextCalls()[1].r.top, 1 + 9);
  EXPECT_EQ(TextCalls()[2].text, "Rahn");
  EXPECT_EQ(TextCalls()[3].colour, 60);
  EXPECT_EQ(TextCalls()[3].r.top, 0);
}

TEST_F(TextControlTest, FixedSizeBitmapShrinksByTheFirstSideThatDoesNotFit) {
  const struct {
    int32_t bw, bh;       // bitmap
    int32_t x, y, w, h;   // drawn, in a 100 x 50 control at (10, 20)
  } cases[] = {
      {40, 20, 10 + 30, 20 + 15, 40, 20},     // fits: unscaled and centred
      {200, 200, 10, 20 + (50 - 100) / 2, 100, 100},  // both too big: the width ratio only
      {50, 100, 10 + (100 - 25) / 2, 20, 25, 50},  // only too tall: the height ratio
      {300, 40, 10, 20 + (50 - 13) / 2, 100, 13},  // 40 x 100/300 truncates to 13
  };
  auto* f = Make<GUIFixedSizeBitmap>(7, {10, 20, 109, 69});
  std::unique_ptr<GFXBitmap> b;
  for (const auto& c : cases) {
    b.reset(GFXBitmap::Create(c.bw, c.bh, 8));
    f->bitmap = b.get();
    Calls().clear();
    f->Draw(&surface, nullptr);
    ASSERT_EQ(Calls().size(), 1u);
    const auto& call = Calls()[0];
    EXPECT_EQ(call.entry, 9) << c.bw << "x" << c.bh;
    EXPECT_EQ(call.r.left, c.x) << c.bw << "x" << c.bh;
    EXPECT_EQ(call.r.top, c.y) << c.bw << "x" << c.bh;
    EXPECT_EQ(call.r.right - call.r.left, c.w) << c.bw << "x" << c.bh;
    EXPECT_EQ(call.r.bottom - call.r.top, c.h) << c.bw << "x" << c.bh;
  }
  // The parent's origin moves it.
  const ScreenRect origin{5, 6, 0, 0};
  Calls().clear();
  f->Draw(&surface, &origin);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].r.left, 15);
}

class BlockEditTest : public TextControlTest {
 protected:
  void SetUp() override {
    TextControlTest::SetUp();
    // 60 wide: a line ends at the last blank before its eleventh 6-pixel letter.
    box = Make<GUIBlockEditBox>(9, {100, 100, 160, 130});
    dialog->SetFocusControl(box);
  }
  // Letters and digits come with their own key codes, blanks with 32, the rest with an OEM code.
  static int32_t KeyCodeOf(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return c;
    return 0xba;
  }
  void Type(const std::string& keys) {
    for (char c : keys) Key(*manager, c, KeyCodeOf(c));
  }
  void Press(int32_t key) { Key(*manager, 0, key); }
  std::string Text() const { return box->Buffer(); }
  GUIBlockEditBox* box = nullptr;
};

TEST_F(BlockEditTest, StartsAsOneBlankAndKeepsTo127Characters) {
  EXPECT_EQ(Text(), " ");
  EXPECT_EQ(box->maxLength, 127);  // the signed-byte cursor cannot pass 127
  box->SetMaxLength(255);
  EXPECT_EQ(box->maxLength, 127);
  box->SetText(std::string(300, 'k').c_str());
  EXPECT_EQ(Text().size(), 127u);
  box->SetMaxLength(8);  // cut to the new length
  EXPECT_EQ(Text(), "kkkkkkkk");
  EXPECT_EQ(box->cursor, 0);
  box->SetText("abcdefghijk");
  EXPECT_EQ(Text(), "abcdefgh");
  Press(35);
  Type("x");  // full at 8
  EXPECT_EQ(Text(), "abcdefgh");
}

TEST_F(BlockEditTest, FilterAdmitsOnlyFileNameCharacters) {
  const struct {
    int32_t filter, allowDot;
    const char* typed;
    const char* kept;
  } cases[] = {
      {0, 0, "a .b/\\:*~", "a .b/\\:*~"},  // no filter: everything from a blank up
      {1, 0, "Jasta_11-b.x y/../", "Jasta_11-bxy"},
      {1, 1, "a.b..c", "a.b.c"},  // a dot, but never two together
      {1, 1, ".hidden", "hidden"},  // nor at the start
  };
  for (const auto& c : cases) {
    box->filter = c.filter;
    box->allowDot = c.allowDot;
    box->SetText("");
    Type(c.typed);
    EXPECT_EQ(Text(), c.kept) << c.typed;
  }
  // Control characters never go in.
  box->filter = 0;
  box->SetText("");
  Key(*manager, '\t', 9);
  Key(*manager, 13, 13);
  Key(*manager, 8, 8);
  EXPECT_EQ(Text(), "");
  // Deleting the letter between two dots would join them: refused.
  box->filter = 1;
  box->allowDot = 1;
  box->SetText("a.b.c");
  Press(39);
  Press(39);
  Press(46);
  EXPECT_EQ(Text(), "a.b.c");
  EXPECT_EQ(box->cursor, 2);
}

TEST_F(BlockEditTest, EditingKeysMoveTheCursorAndShiftTheText) {
  box->SetText("ace");
  Press(8);  // backspace at 0: nothing
  EXPECT_EQ(Text(), "ace");
  Press(39);
  Type("b");
  EXPECT_EQ(Text(), "abce");
  EXPECT_EQ(box->cursor, 2);
  EXPECT_EQ(box->caret.x, 12);
  Press(39);
  Type("d");
  EXPECT_EQ(Text(), "abcde");
  Press(35);
  Press(46);  // delete at the end: nothing
  EXPECT_EQ(Text(), "abcde");
  Press(8);
  EXPECT_EQ(Text(), "abcd");
  Press(36);
  Press(46);
  EXPECT_EQ(Text(), "bcd");
  Press(37);  // left at 0 stays
  EXPECT_EQ(box->cursor, 0);
  Press(35);
  Press(39);  // right at the end stays
  EXPECT_EQ(box->cursor, 3);
  EXPECT_EQ(box->caret.x, 18);
  // A shifted key code still means the key.
  Key(*manager, 0, 36, true);
  EXPECT_EQ(box->cursor, 0);
}

TEST_F(BlockEditTest, UpAndDownWalkTheWrappedLines) {
  // Three lines: "Leutnant " / "Albrecht " / "Voss".
  box->SetText("Leutnant Albrecht Voss");
  Press(39);
  Press(39);  // cursor 2 on the first line
  Press(40);
  EXPECT_EQ(box->cursor, 9 + 2);
  EXPECT_EQ(box->caret.y, 9);
  EXPECT_EQ(box->caret.x, 12);
  Press(40);
  EXPECT_EQ(box->cursor, 18 + 2);
  EXPECT_EQ(box->caret.y, 18);
  Press(40);  // no line below: stays
  EXPECT_EQ(box->cursor, 20);
  Press(38);
  Press(38);
  EXPECT_EQ(box->cursor, 2);
  Press(38);  // on the first line the probe stays on it
  EXPECT_EQ(box->cursor, 2);
  // Down from a column past the last line's end goes to the end of the text.
  box->SetText("Leutnant Voss");
  for (int i = 0; i < 7; ++i) Press(39);
  Press(40);
  EXPECT_EQ(box->cursor, 13);
}

TEST_F(BlockEditTest, AFullBoxRefusesTyping) {
  // 20 x 10: after four letters the caret (x 24) is past the right edge, but its line ends
  // inside the box (0 + 9 <= 10), so typing goes on onto the next line.
  auto* small = Make<GUIBlockEditBox>(10, {300, 300, 320, 310});
  small->SetText("");
  Type("abcdef");
  EXPECT_STREQ(small->Buffer(), "abcdef");
  // 20 x 5: the first line is already the last that fits; once the caret is past the right
  // edge the box is full.
  auto* tiny = Make<GUIBlockEditBox>(11, {300, 400, 320, 405});
  tiny->SetText("");
  Type("abcdef");
  EXPECT_STREQ(tiny->Buffer(), "abcd");
}

TEST_F(BlockEditTest, KeysNeedFocusAndLosingItEndsTheEditOnce) {
  EXPECT_NE(box->flags & kGuiFocused, 0u);
  Type("x");
  EXPECT_EQ(Text(), "x ");
  // Remap list 9 is active while the box holds the focus.
  SelectRemapList(GUIBlockEditBox::kRemapTextEntry);
  AddRemapBinding(0x1234, 0x4321, 0);
  EndRemapList();
  ActivateRemapList(GUIBlockEditBox::kRemapTextEntry);
  // A new control takes the focus of its dialog.
  Log().clear();
  auto* other = Make<GUIBlockEditBox>(12, {300, 100, 360, 130});
  InputEvent e;
  e.code = 0x1234;
  EXPECT_EQ(TranslateInputEvent(&e), 1);  // the other box took the list
  int32_t ends = 0;
  for (const Logged& l : Log())
    if (l.message == GuiMessage::kClick && l.object == 9) {
      ++ends;
      EXPECT_EQ(l.a1, 9);
      EXPECT_EQ(l.a2, GUIBlockEditBox::kEditDone);
    }
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(box->flags & kGuiFocused, 0u);
  // A second loss reports nothing.
  box->HandleMessage(box, GuiMessage::kFocusChange, 0, AsArg(box));
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  // Without the focus, keys go nowhere.
  box->HandleMessage(box, GuiMessage::kKey, 'q', 'Q');
  EXPECT_EQ(Text(), "x ");
  // Losing the focus to nothing deactivates the list.
  other->HandleMessage(other, GuiMessage::kFocusChange, 0, AsArg(other));
  e.code = 0x1234;
  EXPECT_EQ(TranslateInputEvent(&e), 0);
}

TEST_F(BlockEditTest, PressPlacesTheCursorAndHoverShowsTheTextCursor) {
  box->SetText("Leutnant Albrecht");
  Move(*manager, 100 + 6 * 3 + 2, 100 + 9 + 4);  // "Albrecht", its fourth letter
  EXPECT_EQ(GetCursorShape(), kCursorText);
  EXPECT_EQ(box->cursorChanged, 1);
  gui_harness::Press(*manager, 100 + 6 * 3 + 2, 100 + 9 + 4);
  EXPECT_EQ(box->cursor, 9 + 3);
  EXPECT_EQ(box->caret.x, 18);
  EXPECT_EQ(box->caret.y, 9);
  // The hover test after a press reports itself as the press.
  bool vetoCall = false;
  for (const Logged& l : Log()) vetoCall |= l.message == GuiMessage::kPrimaryPress && l.a1 == 9;
  EXPECT_TRUE(vetoCall);
  Move(*manager, 400, 400);
  EXPECT_EQ(GetCursorShape(), kCursorNormal);
  // Not while the busy cursor is up.
  SetCursorShape(kCursorBusy);
  Move(*manager, 110, 105);
  EXPECT_EQ(GetCursorShape(), kCursorBusy);
  Move(*manager, 400, 400);
  EXPECT_EQ(GetCursorShape(), kCursorBusy);
}

TEST_F(BlockEditTest, CaretBlinksAtTheCursor) {
  // The stepped clock of the headless platform moves 20 ms a frame.
  for (const char* v : {"VOREL_INPUT", "VOREL_FRAMES", "VOREL_SNAPSHOT", "VOREL_TRACE"}) unsetenv(v);
  setenv("VOREL_PLATFORM", "headless", 1);
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  struct Shutdown {
    ~Shutdown() { platform::Shutdown(nullptr); }
  } shutdown;
  // Steps the clock until the phase within the second is (or is not) past 500 ms.
  auto stepUntil = [](bool late) {
    for (int i = 0; i < 100 && (platform::TickCount() % 1000 > 500) != late; ++i) {
      platform::Message m;
      while (platform::PollMessage(&m)) {
      }
    }
    return (platform::TickCount() % 1000 > 500) == late;
  };
  box->SetText("abc");
  Press(35);
  box->framed = 1;
  box->caretColor = 77;
  box->textColor = 50;
  auto caretCalls = [&] {
    Calls().clear();
    TextCalls().clear();
    box->Draw(&surface, nullptr);
    int32_t n = 0;
    for (const auto& c : Calls())
      if (c.entry == 6) {
        ++n;
        EXPECT_EQ(c.colour, 77);
        EXPECT_EQ(c.r.left, 100 + 18);
        EXPECT_EQ(c.r.right, 100 + 20);
        EXPECT_EQ(c.r.bottom - c.r.top, 9);
      }
    return n;
  };
  ASSERT_TRUE(stepUntil(false));
  EXPECT_EQ(caretCalls(), 0);
  ASSERT_TRUE(stepUntil(true));
  EXPECT_EQ(caretCalls(), 1);
  ASSERT_EQ(TextCalls().size(), 1u);
  EXPECT_EQ(TextCalls()[0].colour, 50);
  bool frame = false;
  for (const auto& c : Calls()) frame |= c.entry == 5 && c.colour == 50;
  EXPECT_TRUE(frame);
  box->flags &= ~kGuiFocused;
  EXPECT_EQ(caretCalls(), 0);
}

TEST_F(BlockEditTest, FileNamesComeBackTrimmedAndChecked) {
  const struct {
    const char* text;
    int32_t allowDot;
    const char* name;  // null: refused
  } cases[] = {
      {"Rahn ", 0, "Rahn"},    {"  ", 0, nullptr},         {"a b", 0, nullptr},
      {"../x", 1, nullptr},    {"camp.dat", 0, nullptr},   {"camp.dat", 1, "camp.dat"},
      {".x", 1, nullptr},      {"Jasta-11_b", 0, "Jasta-11_b"},
  };
  for (const auto& c : cases) {
    box->allowDot = c.allowDot;
    box->SetText(c.text);
    std::string out = "unchanged";
    const bool ok = box->GetFileName(&out);
    EXPECT_EQ(ok, c.name != nullptr) << c.text;
    EXPECT_EQ(out, c.name ? c.name : "unchanged") << c.text;
  }
}

TEST_F(TextControlTest, EveryTextTypeBitMakesItsClass) {
  const struct {
    uint32_t type;
    bool (*is)(GUIControl*);
  } cases[] = {
      {GUIMultiColorText::kType, [](GUIControl* c) { return dynamic_cast<GUIMultiColorText*>(c) != nullptr; }},
      {GUIMultiColorBlockText::kType, [](GUIControl* c) { return dynamic_cast<GUIMultiColorBlockText*>(c) != nullptr; }},
      {GUIFixedSizeBitmap::kType, [](GUIControl* c) { return dynamic_cast<GUIFixedSizeBitmap*>(c) != nullptr; }},
      {GUIBlockEditBox::kType, [](GUIControl* c) { return dynamic_cast<GUIBlockEditBox*>(c) != nullptr; }},
      {GUIGhostButton::kType, [](GUIControl* c) { return dynamic_cast<GUIGhostButton*>(c) != nullptr; }},
  };
  int32_t id = 100;
  for (const auto& c : cases) {
    GUIControl* made = manager->CreateControl(Describe(id++, {0, 0, 10, 10}, c.type, dialog));
    ASSERT_NE(made, nullptr) << std::hex << c.type;
    EXPECT_TRUE(c.is(made)) << std::hex << c.type;
  }
}

class CaptionRoom : public RMMenuRoomBase {};

TEST_F(TextControlTest, MenuRoomsAddCaptionsWithTheirColours) {
  CaptionRoom room;
  room.Enter();
  room.guiManager = new GUIManager;
  room.roomDialog = CreateRoomDialog(room.guiManager, &room);
  GUIMultiColorText* t = room.AddMultiColorText(40, "Jasta 11", {10, 10, 100, 30}, 4, 60, 5, -1, font.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(room.roomDialog->FindControl(40), t);
  EXPECT_STREQ(t->Text(), "Jasta 11");
  EXPECT_EQ(t->style, kGuiRoomStyle);
  EXPECT_EQ(t->font, font.get());
  EXPECT_EQ(t->shadowOffset, 1);
  t->Draw(&surface, nullptr);
  ASSERT_EQ(TextCalls().size(), 2u);  // the left copy, then the text
  EXPECT_EQ(TextCalls()[0].colour, 5);
  EXPECT_EQ(TextCalls()[0].r.left, 9);
  EXPECT_EQ(TextCalls()[1].colour, 60);
  EXPECT_EQ(TextCalls()[1].format, 4);
  room.Leave();
}

// A pilot-name card: the name in a framed block box over a caption with its two shadows.
TEST_F(TextControlTest, GoldenNameCard) {
  MemSurface s = MakeMemSurface(200, 80);
  auto* caption = Make<GUIMultiColorText>(20, {10, 5, 190, 20}, "Pilot");
  caption->textFormat = 4;
  caption->textColor = 30;
  caption->downShadowColor = 2;
  caption->leftShadowColor = 8;
  auto* name = Make<GUIBlockEditBox>(21, {10, 30, 130, 70});
  name->textColor = 30;
  name->framed = 1;
  name->SetText("Leutnant Albrecht Voss");
  name->flags &= ~kGuiFocused;
  caption->Draw(s.get(), nullptr);
  name->Draw(s.get(), nullptr);
  EXPECT_EQ(PixelAt(s.get(), 10, 30), 30);  // the frame's corner
  EXPECT_TRUE(MatchesGoldenFrame("text_name_card", s.get(), nullptr, "shellbase"));
}

}  // namespace
