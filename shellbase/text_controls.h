// The text controls around the text panel: a caption and a wrapped block with coloured offset
// copies behind them, a bitmap shrunk to fit its rectangle, and a word-wrapped edit field for
// pilot and file names.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/gui_basic_controls.h"
#include "gui/gui_control.h"

// A caption with up to two coloured copies behind it, moved down and left by the offset.
class GUIMultiColorText : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x400000;
  using GUIControl::GUIControl;
  static GUIControl* Create(const GUIDescription& d) { return new GUIMultiColorText(d); }
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;

  int32_t leftShadowColor = -1;  // -1: none
  int32_t downShadowColor = -1;  // -1: none
  int32_t shadowOffset = 1;

 protected:
  // The down copy, the left copy, then the text; `wrapped` draws each word-wrapped.
  void DrawPasses(GFXSurface* surface, const ScreenRect* origin, bool wrapped);
};

// The same three passes, each word-wrapped in the rectangle.
class GUIMultiColorBlockText : public GUIMultiColorText {
 public:
  static constexpr uint32_t kType = 0x800000;
  using GUIMultiColorText::GUIMultiColorText;
  static GUIControl* Create(const GUIDescription& d) { return new GUIMultiColorBlockText(d); }
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
};

// A picture centred in its rectangle, shrunk by the first dimension that does not fit.
class GUIFixedSizeBitmap : public GUIBitmap {
 public:
  static constexpr uint32_t kType = 0x1000000;
  using GUIBitmap::GUIBitmap;
  static GUIControl* Create(const GUIDescription& d) { return new GUIFixedSizeBitmap(d); }
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
};

// A multi-line, word-wrapped edit field. The caret follows the cursor through the wrapped
// lines; with the filter on only file-name characters are typed.
class GUIBlockEditBox : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x2000000;
  // The cursor is a signed byte in the stored form, so a box holds at most 127 characters.
  static constexpr int32_t kMaxCharacters = 127;
  static constexpr int32_t kRemapTextEntry = 9;
  // The second argument of the click that ends an edit.
  static constexpr int32_t kEditDone = 1014;

  GUIBlockEditBox();
  explicit GUIBlockEditBox(const GUIDescription& d);
  static GUIControl* Create(const GUIDescription& d) { return new GUIBlockEditBox(d); }
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;

  // Both reset the cursor and the caret. Lengths above 127 (and below 0) are clamped.
  void SetMaxLength(int32_t n);
  void SetText(const char* text) override;
  const char* Buffer() const { return buffer.get(); }
  int32_t Length() const;

  // True when a typed character passes the filter: with the filter on, only
  // "0-9 a-z A-Z _ -", and "." when allow dot is set.
  bool Accepts(char c) const;
  // The text as a file name: the buffer without its leading and trailing blanks, when that is
  // non-empty and every character passes the file-name set (a "." only with allow dot, never
  // first and never doubled). False, and `out` untouched, otherwise.
  bool GetFileName(std::string* out) const;

  int32_t cursor = 0;
  int32_t caretColor = 255;
  int32_t maxLength = kMaxCharacters;
  std::unique_ptr<char[]> buffer;
  IntPoint caret{};
  int32_t cursorChanged = 0;
  int32_t filter = 0;
  int32_t allowDot = 0;
  uint8_t framed = 0;

 private:
  void OnKey(uint8_t character, int32_t key);
  // The caret of the cursor, relative to the control's rectangle.
  void PlaceCaret();
  // The box's own rectangle at (0, 0).
  ScreenRect LocalRect() const;
  // The pointer-over test; the callback's veto call carries `message`.
  GuiArg HoverTest(GuiMessage message, GuiArg a1, GuiArg a2);
  // The file-name characters, with "." while allow dot is set.
  bool InFileNameSet(char c) const;
  // With the filter and allow dot on, a dot may not start the text or touch another dot.
  bool DotsSafe(const char* text) const;
};

// True for the 64 characters of a file name: digits, letters, "_" and "-".
bool IsFileNameCharacter(char c);
