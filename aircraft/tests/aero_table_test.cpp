// The aerodynamic tables: the file and its refusals, the curves, the post-stall model and the
// force element.
#include "aircraft/aero_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "datakit/aero_tables.h"
#include "gfx/chunk_file.h"
#include "platform/tests/temp_folder.h"

namespace {

class AeroTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramStateForTest(); }
  void TearDown() override { ResetProgramStateForTest(); }

  // Lift -10..10 through (0, 0.2) with a stall at 8, post-stall h2 = 0, h3 = 1; drag h4 = 1,
  // h6 = 0.01; moment one point with h5 = 0.5.
  static AeroTable Small() {
    AeroTable t;
    const float h[7] = {8, -8, 0, 1, 1, 0.5f, 0.01f};
    std::memcpy(t.h, h, sizeof h);
    t.lift = {{-10, -0.6f, 0}, {0, 0.2f, 0}, {10, 0.9f, 0}};
    t.moment = {{0, -0.1f, 0}};
    ComputeAeroSlopes(t.lift);
    return t;
  }
  static float Rad(float deg) { return deg * 3.14159265f / 180.0f; }
};

TEST_F(AeroTest, TheFileReadsBackAndBadFilesAreRefused) {
  const AeroTable t = Small();
  const std::vector<uint8_t> good = BuildAeroTableFile(t);
  EXPECT_EQ(good.size(), 100u + 28 + 4 + 36 + 4 + 12);
  AeroTable back;
  ASSERT_EQ(ParseAeroTable(good.data(), good.size(), back), AeroTableProblem::None);
  EXPECT_EQ(back.h[6], 0.01f);
  ASSERT_EQ(back.lift.size(), 3u);
  EXPECT_FLOAT_EQ(back.lift[2].slope, 0.07f);
  EXPECT_EQ(back.moment[0].y, -0.1f);

  auto patched = [&](size_t at, const void* value, size_t n) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, value, n);
    return b;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const int32_t zero = 0, negative = 0x80, highOnly = 0x100, lowTwo = 0x302;
  struct Case {
    std::vector<uint8_t> bytes;
    AeroTableProblem problem;
  } cases[] = {
      {std::vector<uint8_t>(good.begin(), good.end() - 1), AeroTableProblem::Short},
      {std::vector<uint8_t>(good.begin(), good.begin() + 130), AeroTableProblem::Short},
      {patched(128, &zero, 4), AeroTableProblem::Count},
      {patched(128, &negative, 4), AeroTableProblem::Count},  // a signed byte: -128
      {patched(128, &highOnly, 4), AeroTableProblem::Count},  // only the low byte counts
      {patched(168, &zero, 4), AeroTableProblem::Count},      // the moment curve's count
      {{}, AeroTableProblem::Order},  // filled below
      {patched(100, &nan, 4), AeroTableProblem::Value},
      {patched(140, &inf, 4), AeroTableProblem::Value},
  };
  // x of the second lift point lies at 132 + 12; make it equal to the first (-10).
  const float minusTen = -10;
  cases[6].bytes = patched(144, &minusTen, 4);
  for (size_t i = 0; i < std::size(cases); ++i) {
    AeroTable out = Small();
    EXPECT_EQ(ParseAeroTable(cases[i].bytes.data(), cases[i].bytes.size(), out), cases[i].problem) << "case " << i;
    EXPECT_TRUE(out.lift.empty() && out.moment.empty() && out.h[0] == 0) << "case " << i;
  }
  // A count whose high bytes are set still counts its low byte.
  std::vector<uint8_t> high = patched(128, &lowTwo, 4);
  std::vector<uint8_t> two(high.begin(), high.begin() + 132 + 24);
  const int32_t one = 1;
  two.insert(two.end(), reinterpret_cast<const uint8_t*>(&one), reinterpret_cast<const uint8_t*>(&one) + 4);
  two.insert(two.end(), good.end() - 12, good.end());
  ASSERT_EQ(ParseAeroTable(two.data(), two.size(), back), AeroTableProblem::None);
  EXPECT_EQ(back.lift.size(), 2u);
}

TEST_F(AeroTest, CurvesAndThePostStallModel) {
  ASSERT_TRUE(SetAeroTable(0, Small()));
  const AeroTable& t = GetAeroTable(0);
  EXPECT_EQ(InterpolateAeroCurve(t.lift, -10), -0.6f);
  EXPECT_EQ(InterpolateAeroCurve(t.lift, -30), -0.6f);
  EXPECT_EQ(InterpolateAeroCurve(t.lift, 30), 0.9f);
  EXPECT_FLOAT_EQ(InterpolateAeroCurve(t.lift, 5), 0.55f);
  EXPECT_FLOAT_EQ(InterpolateAeroCurve(t.lift, -5), -0.2f);
  EXPECT_EQ(InterpolateAeroCurve({}, 3), 0.0f);

  // At x1 the curve; just below it the full model leaves the curve, the simple keeps y1.
  EXPECT_EQ(LiftCoefficient(0, -10, true), -0.6f);
  EXPECT_NEAR(LiftCoefficient(0, -10.01f, true), std::sin(Rad(-20.02f)), 1e-5f);
  EXPECT_EQ(LiftCoefficient(0, -10.01f, false), -0.6f);
  EXPECT_EQ(LiftCoefficient(0, -90, false), -0.6f);
  EXPECT_NEAR(LiftCoefficient(0, 100, false), std::sin(Rad(200)), 1e-5f);
  // Moment: h5 sin α beyond the curve (full), h5 sin(α + 90) beyond ±90 (simple).
  EXPECT_EQ(MomentCoefficient(0, 0, true), -0.1f);
  EXPECT_NEAR(MomentCoefficient(0, 30, true), 0.25f, 1e-6f);
  EXPECT_EQ(MomentCoefficient(0, 80, false), -0.1f);
  EXPECT_NEAR(MomentCoefficient(0, 120, false), 0.5f * std::sin(Rad(210)), 1e-6f);
  // The mode decides when not asked: 2 at start (simple), 1 full.
  EXPECT_EQ(FlightModelTestMode(), 2);
  EXPECT_EQ(LiftCoefficient(0, -10.01f), -0.6f);
  FlightModelTestMode() = 1;
  EXPECT_NEAR(LiftCoefficient(0, -10.01f), std::sin(Rad(-20.02f)), 1e-5f);

  // A one-point curve holds from -90 to 90 in the simple model.
  AeroTable one = Small();
  one.lift = {{3, 0.4f, 0}};
  SetAeroTable(1, one);
  for (float a : {-90.0f, -45.0f, 0.0f, 3.0f, 89.0f, 90.0f}) EXPECT_EQ(LiftCoefficient(1, a, false), 0.4f) << a;

  // Drag due to lift, unstalled and stalled; a span of 0 adds no induced term.
  EXPECT_NEAR(InducedDrag(0, 0.5f, 10, 100, 4), 0.01f + 0.25f * 100 / (3.14159265f * 100), 1e-6f);
  EXPECT_EQ(InducedDrag(0, 0.5f, 0, 100, 4), 0.01f);
  EXPECT_NEAR(InducedDrag(0, 0.5f, 10, 100, 30), 0.01f + 0.5f, 1e-6f);
  EXPECT_EQ(GetAeroStallHigh(0), 8.0f);
  EXPECT_EQ(GetAeroStallLow(0), -8.0f);
  EXPECT_EQ(GetAeroStallHigh(20), 0.0f);
  EXPECT_FALSE(SetAeroTable(20, one));
}

TEST_F(AeroTest, TheForceElement) {
  SetAeroTable(0, Small());
  FlightModelTestMode() = 1;
  float n = 1, x = 1;
  // Still air and no motion: no forces.
  EXPECT_EQ(EvaluateAeroElement(0, 0.001f, 0.002377f, 30, 200, 50, 0, 0, 5, false, n, x), 0.0f);
  EXPECT_EQ(n, 0.0f);
  EXPECT_EQ(x, 0.0f);
  // Incidence 170 with the flow at -30 degrees: α = 200, taken as -160, beyond the curve.
  // ρ 0.002 at 100 ft/s and an area of 2: q·S = 20.
  const float fwd = 100 * std::cos(Rad(-30)), up = 100 * std::sin(Rad(-30));
  const float m = EvaluateAeroElement(0, 0, 0.002f, 30, 200, 2, fwd, up, 170, false, n, x);
  EXPECT_NEAR(m, -3.4202014f, 1e-4f);
  EXPECT_NEAR(n, 14.653609f, 1e-3f);
  EXPECT_NEAR(x, -0.3307084f, 1e-3f);
  // The simple model resolves only the drag through the flow angle, unless told to rotate.
  FlightModelTestMode() = 2;
  EvaluateAeroElement(0, 0, 0.002f, 30, 200, 2, fwd, up, 170, false, n, x);
  EXPECT_NEAR(n, 16.375954f, 1e-3f);
  EXPECT_NEAR(x, 6.0971677f, 1e-3f);
  EvaluateAeroElement(0, 0, 0.002f, 30, 200, 2, fwd, up, 170, true, n, x);
  EXPECT_NEAR(n, 14.653609f, 1e-3f);

  // The flow straight down: α = 90, no lift (sin 180°), drag 0.01 + 1 all along the normal.
  FlightModelTestMode() = 1;
  EvaluateAeroElement(0, 0, 0.002f, 30, 200, 2, 0, -100, 0, true, n, x);
  EXPECT_NEAR(n, 20.2f, 1e-3f);
  EXPECT_NEAR(x, 0.0f, 1e-3f);
  // Straight back the flow angle is taken as 0, as the arctangent's rule has it: as straight on.
  float n2 = 0, x2 = 0;
  EvaluateAeroElement(0, 0, 0.002f, 30, 200, 2, -100, 0, 4, true, n, x);
  EvaluateAeroElement(0, 0, 0.002f, 30, 200, 2, 100, 0, 4, true, n2, x2);
  EXPECT_EQ(n, n2);
  EXPECT_EQ(x, x2);

  EXPECT_FLOAT_EQ(ReduceByPercent(50, 20), 40.0f);
  EXPECT_FLOAT_EQ(ControlDeflection(50, 10, 30, 20), 13.5f);
  EXPECT_FLOAT_EQ(ControlDeflection(-50, 0, 30, 20), -10.0f);
}

// The element's float arctangent keeps Atan2Degrees180's rules and lies within 3e-5 degrees of
// the exact angle in every quadrant and at every size.
TEST(AeroAtan, FollowsTheExactAngleClosely) {
  EXPECT_EQ(AeroAtan2Degrees(0, -5), 0.0f);
  EXPECT_EQ(AeroAtan2Degrees(3, 0), 90.0f);
  EXPECT_EQ(AeroAtan2Degrees(-3, 0), -90.0f);
  double worst = 0;
  for (int i = 0; i < 20000; ++i) {
    const double a = -179.99 + 359.98 * i / 19999.0;
    for (double r : {1e-3, 1.0, 250.0, 1e5}) {
      const float y = float(r * std::sin(a * M_PI / 180)), x = float(r * std::cos(a * M_PI / 180));
      const double exact = std::atan2(double(y), double(x)) * 180 / M_PI;
      worst = std::max(worst, std::fabs(AeroAtan2Degrees(y, x) - exact));
    }
  }
  EXPECT_LT(worst, 3e-5);
}

TEST_F(AeroTest, TheSampleTablesLoadThroughTheLocator) {
  TempFolder folder("vorel_aero");
  ResetResourceLocatorForTest();
  SetExtraSearchDir(folder.path().string().c_str());
  for (int32_t n = 0; n < kAeroTableCount; ++n) {
    AeroTable t;
    std::string error;
    ASSERT_TRUE(datakit::SampleAeroTable(n, t, &error)) << error;
    const std::string name = AeroTableFileName(n);
    if (n != 19) {  // the last one stays missing
      ASSERT_TRUE(chunkio::WriteWholeFile((folder.path() / name).string().c_str(), BuildAeroTableFile(t)));
    }
    SCOPED_TRACE(name);
    ASSERT_FALSE(t.lift.empty());
    if (name.rfind("WINGJ", 0) == 0 && name < "WINGJ006") {
      // Full-model wings: the curve's ends meet the post-stall lift.
      for (const AeroPoint& p : {t.lift.front(), t.lift.back()})
        EXPECT_NEAR(p.y, t.h[3] * std::sin(Rad(2 * (p.x - t.h[2]))), 0.01f) << p.x;
    } else if (name.rfind("WINGJ", 0) == 0) {
      EXPECT_EQ(t.lift.front().x, -90.0f);
      EXPECT_EQ(t.lift.back().x, 90.0f);
      EXPECT_EQ(t.lift.front().y, 0.0f);
      EXPECT_EQ(t.lift.back().y, 0.0f);
    } else {
      EXPECT_EQ(t.h[5], 0.0f);
      for (const AeroPoint& p : t.moment) EXPECT_EQ(p.y, 0.0f);
    }
  }
  testing::internal::CaptureStderr();
  LoadAeroTables();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("FOILJ005.DAT is missing"), std::string::npos);
  AeroTable first;
  std::string error;
  ASSERT_TRUE(datakit::SampleAeroTable(0, first, &error));
  EXPECT_EQ(BuildAeroTableFile(GetAeroTable(0)), BuildAeroTableFile(first));  // read back whole
  EXPECT_TRUE(GetAeroTable(19).lift.empty());
  FreeAeroTables();
  EXPECT_TRUE(GetAeroTable(0).lift.empty());
  SetExtraSearchDir("");
}

TEST(AeroSource, LinesThatCannotBeReadAreNamed) {
  AeroTable t;
  std::string error;
  struct Case {
    const char* text;
    const char* said;
  } cases[] = {
      {"lift 0 1\nmoment 0 0\n", "no h line"},
      {"h 1 2 3\n", "line 1: expected h"},
      {"h 1 2 3 4 5 6 7\nlift 0\n", "line 2: expected lift x y"},
      {"h 1 2 3 4 5 6 7\nlift 0 1 2\n", "line 2: more than"},
      {"h 1 2 3 4 5 6 7\ndrag 0 1\n", "unknown line"},
      {"h 1 2 3 4 5 6 7\nlift 0 1\n", "1 to 127 points"},
      {"h 1 2 3 4 5 6 7\nlift 1 1\nlift 0 1\nmoment 0 0\n", "refuse it: order"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(datakit::ParseAeroSource(c.text, t, &error)) << c.text;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
  ASSERT_TRUE(datakit::ParseAeroSource("# a flat plate\nh 10 -10 0 1 1 0 0.01\nlift -10 -0.5\nlift 10 0.5\nmoment 0 0\n", t, &error));
  EXPECT_FLOAT_EQ(t.lift[1].slope, 0.05f);
}

}  // namespace
