#include "shellbase/shell_gui_types.h"
#include "shellbase/text_panel.h"

#include <memory>
#include <string>

#include "gfx/gfx_palette.h"
#include "gfx/tests/font_fixture.h"
#include "shellbase/shell_buttons.h"
#include "gui/tests/gui_harness.h"
#include "shellbase/tests/text_harness.h"

namespace {

using namespace gui_harness;
using text_harness::TextCalls;

class TextPanelTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    TextCalls().clear();
    font = font_fixture::MonoBlockFont(6, 9, 1);
    font->flags |= GFXFont::kRecolour;
    font->textColor = 40;
    panel.font = font.get();
    panel.rect = {100, 50, 400, 300};
  }
  // Draws the panel with a parent origin it must ignore.
  void DrawPanel() {
    TextCalls().clear();
    const ScreenRect origin{30, 40, 0, 0};
    panel.Draw(&surface, &origin);
  }
  std::unique_ptr<GFXFont> font;
  GUITextBitmap panel;
  text_harness::TextRecordingSurface surface;
};

TEST_F(TextPanelTest, LinesSitAtTheirAlignmentAndRow) {
  panel.areaWidth = 320;  // sixteenths of 20
  panel.textOffsetX = 5;
  panel.textOffsetY = 2;
  const struct {
    uint8_t alignment;
    int32_t left;
  } cases[] = {
      {0, 100 + 5 + 160 - 9},  // centred: the text offset counts, "abc" is 18 wide
      {1, 105},                // left: at the offset
      {2, 120},                // first tab column: no offset
      {8, 100 + 7 * 20},
      {15, 100 + 14 * 20},     // the last column: 14/16 of the area
      {16, 105},               // past the columns: left
      {255, 105},
  };
  for (const auto& c : cases) {
    panel.ClearAllLines();
    panel.SetLineText(3, "abc");
    panel.SetLineFormat(3, c.alignment, 7, 0);
    DrawPanel();
    ASSERT_EQ(TextCalls().size(), 1u) << int(c.alignment);
    const auto& call = TextCalls()[0];
    EXPECT_EQ(call.r.left, c.left) << int(c.alignment);
    EXPECT_EQ(call.r.top, 50 + 7 * 9 + 2) << int(c.alignment);  // row 7, not line 3
    EXPECT_EQ(call.r.bottom, call.r.top + 9);
    EXPECT_EQ(call.format, GUITextBitmap::kLineFormat);
  }
  // A line height of its own spaces the rows; the centre rounds each half toward zero.
  panel.lineHeight = 17;
  panel.areaWidth = 33;
  panel.SetLineFormat(3, 0, 2, 0);
  panel.SetLineText(3, "abcde");  // 30 wide
  DrawPanel();
  ASSERT_EQ(TextCalls().size(), 1u);
  EXPECT_EQ(TextCalls()[0].r.left, 100 + 5 + 16 - 15);
  EXPECT_EQ(TextCalls()[0].r.top, 50 + 2 * 17 + 2);
}

TEST_F(TextPanelTest, AreaSizeComesFromTheAreaThenTheBackgroundThenTheControl) {
  IntPoint size;
  panel.GetAreaSize(&size, 0);
  EXPECT_EQ(size.x, 300);
  EXPECT_EQ(size.y, 250);
  std::unique_ptr<GFXBitmap> back(GFXBitmap::Create(64, 32, 8));
  panel.background = back.get();
  panel.GetAreaSize(&size, 0);
  EXPECT_EQ(size.x, 64);
  EXPECT_EQ(size.y, 32);
  panel.areaHeight = 12;  // either field set makes the explicit area count
  panel.GetAreaSize(&size, 0);
  EXPECT_EQ(size.x, 0);
  EXPECT_EQ(size.y, 12);
  panel.MoveTo({10, 10});  // the previous rectangle is what the panel was before
  panel.GetAreaSize(&size, 1);
  EXPECT_EQ(size.x, 300);
  EXPECT_EQ(size.y, 250);
  // The tab columns follow the background's width when no area is set.
  panel.areaHeight = 0;
  panel.SetLineText(0, "x");
  panel.SetLineFormat(0, 5, 0, 0);
  DrawPanel();
  ASSERT_EQ(TextCalls().size(), 1u);
  EXPECT_EQ(TextCalls()[0].r.left, 10 + 4 * 4);
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls()[0].entry, 7);  // the background, at the panel's corner
  EXPECT_EQ(Calls()[0].r.left, 10);
}

TEST_F(TextPanelTest, HighlightAndKeptColourRules) {
  panel.highlightColour = 70;
  for (int32_t n = 0; n < 4; ++n) panel.SetLineText(n, "line");
  panel.SetLineFormat(1, 1, 1, 1);
  // Text colour -1: after a highlighted line the ordinary lines go back to the starting colour.
  DrawPanel();
  ASSERT_EQ(TextCalls().size(), 4u);
  EXPECT_EQ(TextCalls()[0].colour, 40);
  EXPECT_EQ(TextCalls()[1].colour, 70);
  EXPECT_EQ(TextCalls()[2].colour, 40);
  EXPECT_EQ(TextCalls()[3].colour, 40);
  EXPECT_EQ(font->textColor, 40);
  // A set text colour for the ordinary lines; the font gets its own colour back afterwards.
  panel.SetTextColour(90);
  DrawPanel();
  EXPECT_EQ(TextCalls()[0].colour, 90);
  EXPECT_EQ(TextCalls()[1].colour, 70);
  EXPECT_EQ(TextCalls()[2].colour, 90);
  EXPECT_EQ(font->textColor, 40);
  panel.ClearHighlights();
  DrawPanel();
  EXPECT_EQ(TextCalls()[1].colour, 90);
}

TEST_F(TextPanelTest, ShadowDrawsEachLineTwiceAndIgnoresHighlights) {
  panel.SetLineText(0, "one");
  panel.SetLineText(1, "two");
  panel.SetLineFormat(1, 1, 1, 1);
  font->textColor = 44;
  panel.SetShadowColour(3);  // takes the font's colour as the text colour
  EXPECT_EQ(panel.textColour, 44);
  panel.SetHighlightColour(70);  // with the shadow on, the font's colour is stored
  EXPECT_EQ(panel.highlightColour, 44);
  font->textColor = 40;
  DrawPanel();
  ASSERT_EQ(TextCalls().size(), 4u);
  const auto& shadow = TextCalls()[2];
  const auto& text = TextCalls()[3];
  EXPECT_EQ(shadow.colour, 3);
  EXPECT_EQ(text.colour, 44);  // not the highlight
  EXPECT_EQ(shadow.r.left, text.r.left + 1);
  EXPECT_EQ(shadow.r.top, text.r.top + 1);
  EXPECT_EQ(font->textColor, 40);
  // A text colour cleared after the shadow was set draws in the font's own colour, not in
  // the shadow's.
  panel.SetTextColour(-1);
  DrawPanel();
  EXPECT_EQ(TextCalls()[1].colour, 40);
}

TEST_F(TextPanelTest, LinesAreBoundedAndScrollWithTheirFormats) {
  const std::string longText(400, 'w');
  panel.SetLineText(0, longText.c_str());
  EXPECT_EQ(std::string(panel.LineText(0)), longText.substr(0, 255));
  // Indexes that name no line are ignored, not written past the table.
  panel.SetLineText(80, "x");
  panel.SetLineText(-1, "x");
  panel.SetLineFormat(80, 0, 0, 1);
  panel.ClearLine(200);
  EXPECT_EQ(panel.LineText(80), nullptr);
  EXPECT_EQ(panel.GetLineFormat(-1), nullptr);

  panel.ClearAllLines();
  panel.SetLineText(0, "a");
  panel.SetLineText(1, "b");
  panel.SetLineText(2, "c");
  panel.SetLineFormat(1, 0, 1, 1);
  panel.SetLineFormat(2, 4, 5, 0);
  panel.ScrollUpAndSet("d", 2);
  EXPECT_STREQ(panel.LineText(0), "b");
  EXPECT_STREQ(panel.LineText(1), "c");
  EXPECT_STREQ(panel.LineText(2), "d");
  EXPECT_EQ(panel.LineText(3), nullptr);
  const auto* f0 = panel.GetLineFormat(0);
  EXPECT_EQ(f0->alignment, 0);
  EXPECT_EQ(f0->highlighted, 1);
  EXPECT_EQ(f0->row, 0);
  EXPECT_EQ(panel.GetLineFormat(1)->alignment, 4);
  EXPECT_EQ(panel.GetLineFormat(1)->row, 4);
  panel.ResetLineFormats();
  EXPECT_EQ(panel.GetLineFormat(79)->row, 79);
  EXPECT_EQ(panel.GetLineFormat(1)->alignment, 1);
  // Without a font nothing is drawn.
  panel.font = nullptr;
  DrawPanel();
  EXPECT_TRUE(TextCalls().empty());
}

TEST_F(TextPanelTest, TheFactoryMakesThePanelFromItsTypeBit) {
  RegisterShellGuiTypes();
  GUIManager manager;
  GUIDialog* dialog = manager.CreateDialog(Describe(1, {0, 0, 640, 480}, 0x1));
  GUIControl* c = manager.CreateControl(Describe(2, {10, 10, 200, 100}, GUITextBitmap::kType, dialog));
  auto* p = dynamic_cast<GUITextBitmap*>(c);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetLineFormat(5)->row, 5);
  EXPECT_EQ(p->textColour, -1);
}

// A debriefing-style table: a parchment background, a centred title with a shadow, and rows
// in three tab columns.
TEST_F(TextPanelTest, GoldenTable) {
  MemSurface s = MakeMemSurface(320, 200);
  std::unique_ptr<GFXBitmap> back(GFXBitmap::Create(320, 200, 8));
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x) back->Row(y)[x] = static_cast<uint8_t>(180 + ((x * 7 + y * 3) / 23) % 4);
  GUITextBitmap table;
  table.font = font.get();
  table.rect = {0, 0, 319, 199};
  table.background = back.get();
  table.lineHeight = 14;
  table.textOffsetX = 8;
  table.textOffsetY = 6;
  const char* rows[][3] = {{"Pilot", "Kills", "Sorties"}, {"Rahn", "12", "40"}, {"Voss", "7", "31"}};
  table.SetLineText(0, "Jasta roll");
  table.SetLineFormat(0, 0, 0, 0);
  int32_t line = 1;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) {
      table.SetLineText(line, rows[r][c]);
      table.SetLineFormat(line, static_cast<uint8_t>(c == 0 ? 1 : 4 + 5 * (c - 1)), 2 + r, r == 1 ? 1 : 0);
      ++line;
    }
  table.highlightColour = 12;
  table.Draw(s.get(), nullptr);
  EXPECT_EQ(PixelAt(s.get(), 0, 0), 180);  // the background
  EXPECT_TRUE(MatchesGoldenFrame("text_panel_table", s.get(), nullptr, "shellbase"));
  // The same with a shadow: every line gains a copy one pixel down and right.
  table.SetShadowColour(2);
  table.Draw(s.get(), nullptr);
  EXPECT_TRUE(MatchesGoldenFrame("text_panel_shadowed", s.get(), nullptr, "shellbase"));
}

}  // namespace
