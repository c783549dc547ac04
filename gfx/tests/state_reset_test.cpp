// The program-wide test reset reaches the drawing code's own state.
#include <gtest/gtest.h>

#include "services/state_reset.h"
#include "gfx/gfx_cds_surface.h"
#include "gfx/gfx_surface.h"

TEST(GfxStateReset, TheScreenBufferAndTheWindowPaletteStartAgain) {
  // Resetting first makes the pointer saved next the reset value, whatever earlier tests left
  // behind.
  ResetProgramStateForTest();
  const DrawTable* const freshTable = ScreenBuffer().windowSurfaceTable;
  // A null table would equal the nullptr stored below, and the last table check would pass even if
  // the second reset did nothing.
  ASSERT_NE(freshTable, nullptr);
  ScreenBuffer().modeWidth = 800;
  ScreenBuffer().modeHeight = 600;
  ScreenBuffer().windowSurfaceTable = nullptr;
  WindowPalette().exists = true;
  WindowPalette().creations = 3;
  // A changed colour shows whether the reset reaches the entries too.
  WindowPalette().entries[5].red = 99;
  ResetProgramStateForTest();
  EXPECT_EQ(ScreenBuffer().modeWidth, 0);
  EXPECT_EQ(ScreenBuffer().modeHeight, 0);
  EXPECT_EQ(ScreenBuffer().windowSurfaceTable, freshTable);
  EXPECT_FALSE(WindowPalette().exists);
  EXPECT_EQ(WindowPalette().creations, 0);
  EXPECT_EQ(WindowPalette().entries[5].red, 0);
}
