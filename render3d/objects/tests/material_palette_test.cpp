// The palette a display object's colour materials are matched against. The flight loads its
// objects between frames, when no render context is current: matched against nothing, every
// colour material became index 0 and the world view drew the objects black.
#include <gtest/gtest.h>

#include <memory>

#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "render3d/objects/tests/object_fixture.h"
#include "render3d/shapes/tests/palette_bind_cases.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "services/resource_cache.h"

namespace {

using objtest::MakeShape;
using objtest::ObjectTest;
using objtest::PutShape;

constexpr uint8_t kBrick[3] = {150, 60, 40}, kPoplar[3] = {40, 110, 50};

// A one-shape object whose list holds a flat brick wall and a smooth poplar.
class Farm : public TDBaseObject {
 public:
  explicit Farm(uint32_t t) : TDBaseObject(2, 0x09u << 24 | t << 16) {}
};

void PutFarm(uint32_t t) {
  PutShape(9, t, 0, MakeShape(40));
  auto* list = new QVMaterialList(2, 1);
  for (int32_t i = 0; i < 2; ++i) {
    QVMaterial& m = *list->materials[static_cast<size_t>(i)];
    m.type = QVMaterial::kRgb;
    m.shading = i == 0 ? QVMaterial::kFlat : QVMaterial::kSmooth;
    for (int32_t c = 0; c < 3; ++c) m.rgb[c] = (i == 0 ? kBrick : kPoplar)[c];
  }
  char name[16];
  MaterialListFileName(9, t, 0, name);
  ASSERT_TRUE(InsertCachedResource(ResourceType::kMaterialList, name, static_cast<ClassItem*>(list)));
  ReleaseCachedResource(name);
}

const GFXPalette* g_flightPalette = nullptr;

TEST_F(ObjectTest, ColourMaterialsTakeTheFlightPaletteEvenWhenNoContextIsCurrent) {
  const bindtest::TwoPalettes palettes(kBrick, kPoplar);
  ASSERT_NE(palettes.surface, nullptr);
  uint32_t type = 1;
  for (const bindtest::BindCase& c : bindtest::kBindCases) {
    SCOPED_TRACE(c.what);
    ObjectSeams seams = GetObjectSeams();
    g_flightPalette = palettes.HookAnswer(c);
    seams.palette = c.hook ? +[]() { return g_flightPalette; } : nullptr;
    SetObjectSeams(seams);
    PutFarm(type);
    RenderContext rc(palettes.surface.get());
    if (c.contextCurrent) rc.Activate();
    Farm farm(type++);
    ASSERT_EQ(farm.LoadShapes(0), kObjLoaded);
    if (c.contextCurrent) rc.Deactivate();
    QVMaterialList* list = farm.items[0]->materialList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(farm.items[0]->bound, 1);
    EXPECT_EQ(list->materials[0]->colorIndex, bindtest::TwoPalettes::Expected(c.from, 0));
    EXPECT_EQ(list->materials[1]->colorIndex, bindtest::TwoPalettes::Expected(c.from, 1));
    // The raster modes stay those of lit colours, flat and smooth.
    EXPECT_EQ(list->materials[0]->rasterMode, 2);
    EXPECT_EQ(list->materials[1]->rasterMode, 3);
  }
}

}  // namespace
