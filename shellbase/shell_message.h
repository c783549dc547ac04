// The shell's modal question box: a framed box in one of four art styles, up to three lines of
// wrapped text and one to three labelled plates. Run draws it over the current screen and keeps
// the program's picture and sound going until a plate is clicked.
#pragma once
#include <cstdint>

class GFXBitmapArray;
class GFXBitmap;
class GFXFont;
class GFXSurface;

class ShellMessage {
 public:
  ShellMessage() = default;
  virtual ~ShellMessage();
  ShellMessage(const ShellMessage&) = delete;
  ShellMessage& operator=(const ShellMessage&) = delete;

  // Style 1-4 picks the art ("mssgpr", "mssgpl", "mssgcp", "mssgpnt") and the text colour; the
  // first open's style stays. A coordinate of -1 centres the box on (320, 240) in it. Sets the
  // two default plates. False when the style is out of range or the box art is missing.
  bool Open(int32_t style, int32_t x = -1, int32_t y = -1);
  // label3 selects three plates, else label2 two, else one. Labels are cut to 19 characters.
  void SetButtons(const char* label1, const char* label2, const char* label3);
  // One plate: 1. Two: 1 left, 0 right. Three: 2 left, 1 centre, 0 right. A quit request or a
  // closed window ends the box with the rightmost plate's answer, the request left for the loop.
  uint8_t Run(const char* text);

  // The wrapped lines of the message as drawn (at most three).
  int32_t WrapLines(char lines[3][128]) const;
  // The plate under a point in shell pixels (edges excluded), right plate first; -1 for none.
  int32_t PlateAt(int32_t x, int32_t y) const;
  // Draws the box, its plates and text on a surface; pressed is the plate to show pressed or -1.
  // The box's labels and text take the style's colour, the pressed plate's label the font's own.
  void DrawBox(GFXSurface* surface, int32_t pressed);

  int32_t PlateCount() const { return labels[2][0] ? 3 : labels[1][0] ? 2 : 1; }
  // The answer of a plate of the current layout.
  uint8_t ResultOf(int32_t plate) const { return static_cast<uint8_t>(PlateCount() == 1 ? 1 : PlateCount() - 1 - plate); }

  GFXBitmapArray* spriteArchive = nullptr;  // owned
  GFXBitmap* plate = nullptr;               // the archive's entry 1
  GFXFont* font = nullptr;                  // owned
  int32_t textColor = 255;
  int32_t boxX = 0, boxY = 0;
  char message[512] = {};
  int32_t plateWidth = 0, plateHeight = 0;
  // Single; two left, two right; three left, centre, right.
  int32_t plateX[6] = {}, plateY[6] = {};
  int32_t labelX[3] = {}, labelY[3] = {};
  char labels[3][20] = {};

 private:
  GFXBitmap* Entry(int32_t id) const;
  // The plate slots (indices of plateX) of the current layout, left to right.
  int32_t Slot(int32_t plate) const;
};
