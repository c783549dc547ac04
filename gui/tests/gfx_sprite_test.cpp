/*
 * Checks how a sprite answers hit tests relative to an origin, how resizing and moving save the
 * rectangle they replace, and how velocity, flags and step count decide an update.
 */
#include "gui/gfx_sprite.h"

#include <gtest/gtest.h>

#include "gui/gui_types.h"

namespace {

TEST(GFXSpriteTest, HitTestCountsBothEdges) {
  // A sprite 10 pixels wide answers for 11 columns.
  GFXSprite s(ScreenRect{10, 20, 20, 30});
  const ScreenRect origin{100, 200, 0, 0};
  int hits = 0;
  // The sprite's columns 10 to 20 shifted by the origin's 100 become 110 to 120, and both ends
  // count: 11 hits.
  for (int x = 100; x < 140; ++x) {
    const IntPoint p{x, 225};
    hits += s.HitTest(&origin, &p);
  }
  EXPECT_EQ(hits, 11);
  struct Case {
    IntPoint p;
    int32_t hit;
  };
  for (const Case& c : {Case{{110, 220}, 1}, Case{{120, 230}, 1}, Case{{109, 225}, 0}, Case{{121, 225}, 0},
                        Case{{115, 219}, 0}, Case{{115, 231}, 0}}) {
    EXPECT_EQ(s.HitTest(&origin, &c.p), c.hit) << c.p.x << "," << c.p.y;
  }
}

TEST(GFXSpriteTest, SizeAndMoveKeepTheOtherHalfAndRememberTheRectangle) {
  GFXSprite s(ScreenRect{10, 20, 30, 60});
  s.SetSize({5, 6});
  EXPECT_EQ(s.rect.left, 10);
  EXPECT_EQ(s.rect.right, 15);
  EXPECT_EQ(s.rect.bottom, 26);
  EXPECT_EQ(s.previousRect.right, 30);
  EXPECT_EQ(s.drawnRect.right, 15);
  s.MoveTo({100, 200});
  EXPECT_EQ(s.rect.left, 100);
  EXPECT_EQ(s.rect.right, 105);
  EXPECT_EQ(s.rect.bottom, 206);
  EXPECT_EQ(s.previousRect.left, 10);
  EXPECT_EQ(s.previousDrawnRect.right, 15);
  EXPECT_EQ(s.GetSize().x, 5);
  EXPECT_EQ(s.GetPosition().y, 200);
}

TEST(GFXSpriteTest, UpdateStepsByVelocityUnlessFrozen) {
  const IntPoint v{2, -1};
  GFXSprite s(ScreenRect{0, 10, 4, 14}, &v);
  // One step of the velocity: left goes 0 to 2 and top 10 to 9; the 5 is not used.
  s.Update(nullptr, 5);  // steps come from the argument only with flag 0x10000
  EXPECT_EQ(s.rect.left, 2);
  EXPECT_EQ(s.drawnRect.top, 9);
  s.flags |= kGuiHeld;
  // Held, the argument counts: left is 2 + 3 * 2 = 8, bottom 13 - 3 = 10.
  s.Update(nullptr, 3);
  EXPECT_EQ(s.rect.left, 8);
  EXPECT_EQ(s.rect.bottom, 10);
  s.flags |= kGuiFrozen;
  s.Update(nullptr, 3);
  EXPECT_EQ(s.rect.left, 8);
}

}  // namespace
