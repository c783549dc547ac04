#include "shell/paint_assign_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

PaintScheme Named(const char* name, uint32_t aircraft) {
  PaintScheme s;
  std::strncpy(s.name, name, sizeof s.name - 1);
  s.aircraftId = aircraft;
  return s;
}

TEST(PaintAssignTable, FindsAssignsAndClearsPairs) {
  PaintAssignTable t(1);
  EXPECT_EQ(t.flagWord, 1);
  // Free slots carry -1 ids: the free pair itself is never found nor stored.
  EXPECT_EQ(t.Find(-1, -1), -1);
  EXPECT_NE(t.Assign(-1, -1, Named("none", 0)), 0);
  EXPECT_EQ(t.Find(-1, -1), -1);

  EXPECT_EQ(t.Assign(36, 0x60, Named("rednose", 36)), 0);
  EXPECT_EQ(t.Assign(13, 0x21, Named("lozenge", 13)), 0);
  EXPECT_EQ(t.Find(36, 0x60), 0);
  EXPECT_EQ(t.Find(13, 0x21), 1);
  // Type and squadron both key the slot.
  EXPECT_EQ(t.Find(36, 0x21), -1);
  EXPECT_EQ(t.Find(13, 0x60), -1);
  ASSERT_NE(t.SchemeFor(13, 0x21), nullptr);
  EXPECT_STREQ(t.SchemeFor(13, 0x21)->name, "lozenge");

  // The pair's slot is replaced in place.
  EXPECT_EQ(t.Assign(36, 0x60, Named("silver", 36)), 0);
  EXPECT_EQ(t.Find(36, 0x60), 0);
  EXPECT_STREQ(t.SchemeAt(0)->name, "silver");

  // Cleared: not found, its scheme gone, and the lowest free slot is taken next.
  t.Clear(36, 0x60);
  EXPECT_EQ(t.Find(36, 0x60), -1);
  EXPECT_EQ(t.SchemeAt(0), nullptr);
  EXPECT_EQ(t.schemes[0].magic, kPaintSchemeMagic);
  EXPECT_EQ(t.schemes[0].name[0], '\0');
  EXPECT_EQ(t.Assign(20, 0x10, Named("olive", 20)), 0);
  EXPECT_EQ(t.Find(20, 0x10), 0);
  t.Clear(99, 99);  // no slot: nothing changes
  EXPECT_EQ(t.Find(13, 0x21), 1);
}

TEST(PaintAssignTable, AFullTableRefusesANewPairAndChangesNothing) {
  PaintAssignTable t;
  for (int32_t s = 0; s < PaintAssignTable::kSlots; ++s) ASSERT_EQ(t.Assign(s + 1, 7, Named("x", 0)), 0);
  EXPECT_NE(t.Assign(40, 7, Named("late", 40)), 0);
  EXPECT_EQ(t.Find(40, 7), -1);
  for (int32_t s = 0; s < PaintAssignTable::kSlots; ++s) {
    EXPECT_EQ(t.Find(s + 1, 7), s);
    EXPECT_STREQ(t.SchemeAt(s)->name, "x");
  }
  // A pair already present is still replaced.
  EXPECT_EQ(t.Assign(3, 7, Named("y", 3)), 0);
  EXPECT_STREQ(t.SchemeAt(2)->name, "y");
  EXPECT_EQ(t.SchemeAt(-1), nullptr);
  EXPECT_EQ(t.SchemeAt(PaintAssignTable::kSlots), nullptr);
}

TEST(PaintAssignTable, TheTwoTablesOfTheRunKeepTheirFlagWords) {
  EXPECT_EQ(PlayerPaintTable().flagWord, 1);
  EXPECT_EQ(SquadronPaintTable().flagWord, 0);
  EXPECT_NE(&PlayerPaintTable(), &SquadronPaintTable());
}

}  // namespace
