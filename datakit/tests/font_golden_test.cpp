// A paragraph set in the game's body face and in its typewriter face, through the text layout
// and the drawing table, compared with the stored pictures.
#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>

#include "datakit/font_maker.h"
#include "gfx/gfx_font.h"
#include "gfx/tests/surface_fixture.h"
#include "gfx/text_layout.h"

namespace {

using namespace surface_fixture;

const char* kParagraph =
    "Orders for the 14th: the squadron will patrol the line from Ypres to Armenti\xe8res at 9,000 feet. "
    "Watch for the Albatros scouts over the wood.\r\nReport at the hangars by six o'clock.";

struct Case {
  const char* name;
  const datakit::FontFace* face;
  int size;
  bool fixed;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FontGolden : public ::testing::TestWithParam<Case> {};

TEST_P(FontGolden, ParagraphMatchesTheStoredPicture) {
  const Case& c = GetParam();
  datakit::FontOptions o;
  o.pixelSize = c.size;
  o.fixed = c.fixed;
  o.textColour = 9;
  o.threshold = c.face->threshold;
  std::string error;
  std::unique_ptr<GFXFont> font = datakit::RasteriseFont(c.face->path, o, &error);
  ASSERT_TRUE(font) << error;
  constexpr int32_t kW = 200, kH = 120;
  SurfacePtr s = MakeSurface(kW, kH);
  ClearSurface(s.get(), 0);
  const ScreenRect r{4, 4, kW - 5, kH - 5};
  const char* rest = DrawTextInRect(s.get(), &r, font.get(), kParagraph);
  EXPECT_TRUE(MatchesGolden(c.name, Dump(s.get(), 0, 0, kW, kH)));
  // The layout and the drawing agree on where the text ends.
  EXPECT_EQ(rest, TextFitInRect(&r, font.get(), kParagraph));
}

INSTANTIATE_TEST_SUITE_P(Faces, FontGolden,
                         ::testing::Values(Case{"paragraph_body", &datakit::kBodyFace, 13, false},
                                           Case{"paragraph_typewriter", &datakit::kFixedFace, 13, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
