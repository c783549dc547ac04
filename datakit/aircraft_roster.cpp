// Figures are rounded values as published for each type's main production version (makers'
// and official test figures as gathered in J. M. Bruce, "British Aeroplanes 1914-18"; P. M.
// Grosz's Windsock Datafiles on the German types; Jane's All the World's Aircraft 1919). Where
// sources differ the rounder, more usual figure is taken. Type numbers follow the game's fixed
// rules: 0-18 German, 19-42 Allied; 0 and 19 monoplanes; 10 and 34 triplanes; 9 and 39 twins
// with their engines on the lower wing; 10, 28 and 36 rotaries; the upper-wing gun of 20 and
// 37; the weak early machines 1, 14, 22, 29 and 31.
#include "datakit/aircraft_roster.h"

#include <filesystem>
#include <string>

#include "services/record_layout.h"
#include "aircraft/fm_harness.h"
#include "datakit/datakit.h"
#include "datakit/flight_models.h"
#include "datakit/record_file_writer.h"
#include "gfx/chunk_file.h"

namespace datakit {
namespace {

// One-letter aliases keep each roster row on a single line. The unnamed namespace confines such
// short names to this file, so they can't clash with other sources.
constexpr Side G = Side::Central, A = Side::Allied;
// FB is a class of its own, not F plus B. FliesFullModel depends on the difference, so changing a
// row from F to FB also changes which flight model its second spec file is built from.
constexpr AircraftClass B = kClassBomber, T = kClassTwoSeater, F = kClassFighter, FB = kClassFighterBomber;
// B and T already stand for bomber and two-seater, hence the longer Bi and Tri here.
constexpr Wings M = Wings::Monoplane, Bi = Wings::Biplane, Tri = Wings::Triplane;
// The engine kind picks the torque class in MakeSpecRecord, where it is tested before horsepower.
constexpr EngineKind R = EngineKind::Rotary, I = EngineKind::Inline, Tw = EngineKind::Twin;

// clang-format off
const std::vector<AircraftType> kRoster = {
  // type name                         side year class wings eng  engine                 hp  weight span   area top climb land ceiling endur range fix flex wing A  B
  { 0, "Fokker E.III",                  G, 1915, F,  M,   R,  "Oberursel U.I",       100, 1400, 31.2f, 172, 87,  500, 45, 11500, 1.5f, 125, 1, 0, -1, 0, 0},
  { 1, "Albatros B.II",                 G, 1915, T,  Bi,  I,  "Mercedes D.II",       120, 2380, 42.0f, 430, 66,  330, 40,  9800, 4.0f, 260, 0, 0, -1, 0, 0},
  { 2, "Albatros C.III",                G, 1916, T,  Bi,  I,  "Mercedes D.III",      160, 2980, 38.3f, 397, 87,  400, 45, 11100, 4.0f, 280, 1, 1, -1, 2, 0},
  { 3, "DFW C.V",                       G, 1917, T,  Bi,  I,  "Benz Bz.IV",          200, 3150, 43.6f, 409, 97,  550, 47, 16400, 3.5f, 280, 1, 1, -1, 2, 0},
  { 4, "Albatros D.II",                 G, 1916, F,  Bi,  I,  "Mercedes D.III",      160, 1960, 27.9f, 263, 109, 830, 50, 17000, 1.5f, 150, 2, 0, -1, 0, 0},
  { 5, "Albatros D.III",                G, 1917, F,  Bi,  I,  "Mercedes D.IIIa",     170, 1950, 29.7f, 221, 109, 850, 50, 18000, 2.0f, 180, 2, 0, -1, 0, 0},
  { 6, "Albatros D.V",                  G, 1917, F,  Bi,  I,  "Mercedes D.IIIa",     180, 2010, 29.7f, 229, 116, 860, 52, 20500, 2.0f, 190, 2, 0, -1, 0, 0},
  { 7, "Halberstadt CL.II",             G, 1917, T,  Bi,  I,  "Mercedes D.III",      160, 2500, 35.3f, 297, 103, 650, 48, 16700, 3.0f, 240, 1, 1, -1, 4, 0},
  { 8, "Fokker D.VII",                  G, 1918, FB, Bi,  I,  "BMW IIIa",            185, 1940, 29.3f, 219, 124, 1150, 50, 22900, 1.5f, 165, 2, 0, -1, 0, 0},
  { 9, "Gotha G.V",                     G, 1917, B,  Bi,  Tw, "Mercedes D.IVa",      260, 8760, 77.8f, 965, 87,  330, 55, 21300, 6.0f, 520, 0, 2, -1, 14, 0},
  {10, "Fokker Dr.I",                   G, 1917, F,  Tri, R,  "Oberursel Ur.II",     110, 1290, 23.6f, 201, 103, 1130, 45, 20000, 1.5f, 185, 2, 0, -1, 0, 0},
  {11, "Hannover CL.IIIa",              G, 1918, T,  Bi,  I,  "Argus As.III",        180, 2380, 38.4f, 364, 103, 600, 48, 24600, 3.0f, 300, 1, 1, -1, 4, 0},
  {12, "Pfalz D.III",                   G, 1917, F,  Bi,  I,  "Mercedes D.IIIa",     160, 2060, 30.9f, 238, 103, 800, 50, 17000, 2.5f, 210, 2, 0, -1, 0, 0},
  {13, "Rumpler C.IV",                  G, 1917, T,  Bi,  I,  "Mercedes D.IVa",      260, 3370, 41.5f, 360, 106, 650, 50, 21000, 3.5f, 330, 1, 1, -1, 4, 0},
  {14, "LVG C.II",                      G, 1915, T,  Bi,  I,  "Mercedes D.III",      160, 3090, 42.2f, 402, 81,  350, 45, 13100, 4.0f, 300, 0, 1, -1, 2, 0},
  {15, "Siemens-Schuckert D.III",       G, 1918, F,  Bi,  R,  "Siemens-Halske Sh.III", 160, 1600, 27.6f, 203, 112, 1600, 50, 26200, 2.0f, 150, 2, 0, -1, 0, 0},
  {16, "Pfalz D.XII",                   G, 1918, F,  Bi,  I,  "BMW IIIa",            180, 1980, 29.5f, 233, 110, 900, 52, 18500, 2.5f, 200, 2, 0, -1, 0, 0},
  {17, "Junkers J.I",                   G, 1918, T,  Bi,  I,  "Benz Bz.IV",          200, 4790, 52.5f, 533, 96,  350, 55, 13100, 2.0f, 190, 2, 1, -1, 0, 0},
  {18, "Roland D.VI",                   G, 1918, F,  Bi,  I,  "Benz Bz.IIIa",        200, 1900, 30.8f, 237, 114, 850, 52, 19700, 2.0f, 180, 2, 0, -1, 0, 0},
  {19, "Morane-Saulnier N",             A, 1915, F,  M,   R,  "Le Rhone 9J",         110, 1120, 26.7f, 118, 102, 690, 55, 13100, 1.5f, 140, 1, 0, -1, 0, 0},
  {20, "RAF S.E.5a",                    A, 1917, FB, Bi,  I,  "Wolseley Viper",      200, 1990, 26.6f, 245, 138, 1000, 55, 19500, 2.5f, 300, 2, 0,  1, 4, 0},
  {21, "Airco D.H.2",                   A, 1916, F,  Bi,  R,  "Gnome Monosoupape",   100, 1440, 28.3f, 249, 93,  550, 45, 14000, 2.8f, 200, 1, 0, -1, 0, 0},
  {22, "RAF B.E.2c",                    A, 1915, T,  Bi,  I,  "RAF 1a",               90, 2140, 37.0f, 371, 72,  300, 40, 10000, 3.3f, 220, 0, 1, -1, 2, 0},
  {23, "SPAD S.VII",                    A, 1916, F,  Bi,  I,  "Hispano-Suiza 8A",    150, 1550, 25.6f, 192, 119, 1000, 55, 18000, 2.3f, 220, 1, 0, -1, 0, 0},
  {24, "SPAD S.XIII",                   A, 1917, FB, Bi,  I,  "Hispano-Suiza 8Be",   220, 1800, 26.3f, 227, 135, 1100, 60, 21800, 2.0f, 250, 2, 0, -1, 0, 0},
  {25, "Sopwith 1 1/2 Strutter",        A, 1916, T,  Bi,  R,  "Clerget 9B",          130, 2150, 33.5f, 346, 100, 600, 50, 15000, 3.8f, 350, 1, 1, -1, 4, 0},
  {26, "Bristol F.2b",                  A, 1917, T,  Bi,  I,  "Rolls-Royce Falcon III", 275, 2780, 39.3f, 405, 123, 900, 50, 18000, 3.0f, 340, 1, 1, -1, 12, 0},
  {27, "Nieuport 11",                   A, 1916, F,  Bi,  R,  "Le Rhone 9C",          80, 1060, 24.8f, 140, 97,  750, 45, 15000, 2.5f, 190, 1, 0, -1, 0, 8},
  {28, "Sopwith Camel",                 A, 1917, FB, Bi,  R,  "Clerget 9B",          130, 1450, 28.0f, 231, 113, 1100, 48, 19000, 2.5f, 300, 2, 0, -1, 4, 0},
  {29, "Farman F.40",                   A, 1915, T,  Bi,  I,  "Renault 12F",         130, 2470, 57.7f, 560, 84,  250, 40, 13100, 2.5f, 210, 0, 1, -1, 4, 0},
  {30, "Nieuport 28",                   A, 1918, F,  Bi,  R,  "Gnome 9N",            160, 1630, 26.3f, 172, 122, 1000, 55, 17000, 1.8f, 180, 2, 0, -1, 0, 0},
  {31, "RAF R.E.8",                     A, 1917, T,  Bi,  I,  "RAF 4a",              150, 2870, 42.6f, 377, 98,  450, 47, 13500, 4.3f, 320, 1, 1, -1, 4, 0},
  {32, "Breguet 14",                    A, 1917, B,  Bi,  I,  "Renault 12Fcx",       300, 3890, 48.7f, 538, 115, 500, 55, 19000, 3.0f, 430, 1, 2, -1, 16, 0},
  {33, "Sopwith Dolphin",               A, 1918, F,  Bi,  I,  "Hispano-Suiza 8B",    200, 2000, 32.5f, 263, 131, 1000, 55, 20000, 2.0f, 280, 2, 0, -1, 4, 0},
  {34, "Sopwith Triplane",              A, 1917, F,  Tri, R,  "Clerget 9B",          130, 1540, 26.5f, 231, 113, 1100, 47, 20500, 2.8f, 300, 1, 0, -1, 0, 0},
  {35, "Airco D.H.9",                   A, 1918, B,  Bi,  I,  "Siddeley Puma",       230, 3670, 42.5f, 434, 112, 600, 55, 15500, 4.5f, 500, 1, 1, -1, 8, 0},
  {36, "Sopwith Pup",                   A, 1916, F,  Bi,  R,  "Le Rhone 9C",          80, 1230, 26.5f, 254, 111, 800, 40, 17500, 3.0f, 270, 1, 0, -1, 0, 0},
  {37, "Nieuport 17",                   A, 1916, F,  Bi,  R,  "Le Rhone 9J",         110, 1240, 26.9f, 160, 110, 900, 50, 17400, 2.0f, 190, 2, 0,  0, 0, 8},
  {38, "RAF F.E.8",                     A, 1916, F,  Bi,  R,  "Gnome Monosoupape",   100, 1350, 31.5f, 218, 94,  600, 45, 14500, 2.5f, 190, 1, 0, -1, 0, 0},
  {39, "Handley Page O/400",            A, 1918, B,  Bi,  Tw, "Rolls-Royce Eagle VIII", 360, 13360, 100.0f, 1650, 97, 300, 55, 8500, 8.0f, 650, 0, 2, -1, 16, 0},
  {40, "Sopwith Snipe",                 A, 1918, F,  Bi,  R,  "Bentley BR.2",        230, 2020, 30.1f, 271, 121, 1200, 50, 19500, 3.0f, 300, 2, 0, -1, 4, 0},
  {41, "Airco D.H.5",                   A, 1917, F,  Bi,  R,  "Le Rhone 9J",         110, 1490, 25.7f, 212, 102, 900, 45, 16000, 2.8f, 250, 1, 0, -1, 4, 0},
  {42, "Voisin III",                    A, 1915, B,  Bi,  I,  "Salmson M9",          120, 2990, 48.4f, 535, 70,  250, 40, 9800, 3.5f, 200, 0, 1, -1, 6, 0},
};
// clang-format on

// Gun types: 0 Vickers (Allied fixed), 1 Lewis (Allied flexible), 2 Spandau (German fixed),
// 3 Parabellum (German flexible), 4 none.
GunStation Gun(int32_t gunType, uint32_t rounds, float x, float y, float z) {
  // Judging by the positions passed in below, x runs across the aircraft, y fore and aft with
  // positive ahead, and z upwards.
  GunStation s;
  s.gunType = gunType;
  s.rounds = rounds;
  s.muzzle[0] = x, s.muzzle[1] = y, s.muzzle[2] = z;
  return s;
}

}  // namespace

// Returns a reference to the one table, with no copy made. The vector is filled during static
// initialization, so code that runs in another source file's static initializers must not rely on
// it being ready.
const std::vector<AircraftType>& AircraftRoster() { return kRoster; }

// Every type takes the full model in the first file. In the second, only the pure fighter class
// drops to the other model: type 5 (F) gives false there, while type 8 (FB), the two-seaters and
// the bombers still give true.
bool FliesFullModel(const AircraftType& t, bool firstFile) {
  return firstFile || t.aircraftClass != kClassFighter;
}

// Builds one record partly from roster figures and partly from speeds measured on the sample
// flight model, so the same type can give different records for the two values of fullModel. In
// the torque class, engine kind outranks power: type 30, a rotary of 160 hp, gets 3, while among
// inline engines 200 hp gets 2 and exactly 180 hp still gets 1.
ACSpecRecord MakeSpecRecord(const AircraftType& t, bool fullModel) {
  ACSpecRecord r;
  // Load limits narrow as the class gets heavier. Fighter-bombers share the fighters' limits, and
  // the default branch is the one that serves the bombers, such as types 9 and 39.
  switch (t.aircraftClass) {
    case kClassFighter:
    case kClassFighterBomber:
      r.gMax = 6.0f, r.gMin = -3.0f;
      break;
    case kClassTwoSeater:
      r.gMax = 5.0f, r.gMin = -2.5f;
      break;
    default:
      r.gMax = 3.5f, r.gMin = -1.5f;
  }
  r.aircraftClass = t.aircraftClass;
  r.rangeMiles = float(t.range);
  // The same fullModel flag must go to this lookup and to both fmh calls below, since it selects
  // the record and also tells them how to treat it.
  const FMParamRecord& model = SampleFMRecord(t.type, fullModel);
  float stall = fmh::StallMph(model, fullModel);
  if (stall <= 0.0f) stall = float(t.landingSpeed);  // no level trim: the published figure
  // Uses the stall speed after the fallback above. If type 0 had no level trim, its landing speed
  // of 45 would give 1.7 * 45 = 76.5 here and 1.15 * 45 = 51.75 for take-off.
  r.speedFigure = 1.7f * stall;
  // Climb comes from the flight model, not from the roster's climb column, so editing that column
  // does not change this figure. Unlike the stall speed, it has no published fallback.
  r.climbFigure = fmh::BestClimbFpm(model, fullModel);
  // A rotary's spinning mass pulls hardest; twin engines cancel each other.
  r.torqueClass = t.engine == EngineKind::Twin ? 0 : t.engine == EngineKind::Rotary ? 3 : t.horsepower > 180 ? 2 : 1;
  r.gains[0] = 0.8f, r.gains[1] = 0.4f, r.gains[2] = 0.2f, r.gains[3] = 60.0f;
  r.takeOffSpeed = 1.15f * stall;
  const bool allied = t.side == Side::Allied;
  // These codes follow the gun type list above Gun: 0 and 1 for Allied aircraft, 2 and 3 for
  // Central ones.
  const int32_t fixedType = allied ? 0 : 2, flexibleType = allied ? 1 : 3;
  // Fixed guns fill stations 0 and 1, and flexible guns start at 2, so a roster row must not list
  // more than two fixed guns. An upperWingGun of -1 matches no index. Type 37 has 0, so its wing
  // gun takes station 0 and its Vickers station 1 at x 0.5; type 20 has 1, which leaves its
  // Vickers in station 0 at x -0.5. A lone gun sits on the centre line.
  for (int32_t i = 0; i < t.fixedGuns; ++i) {
    // A wing gun fires over the propeller from the upper wing's centre section.
    if (i == t.upperWingGun)
      r.stations[i] = Gun(allied ? 1 : fixedType, allied ? 388 : 500, 0.0f, 2.0f, 4.0f);
    else
      r.stations[i] = Gun(fixedType, 500, t.fixedGuns == 2 ? (i == 0 ? -0.5f : 0.5f) : 0.0f, 3.0f, 1.2f);
  }
  // The flexible gun goes to station 2 even when there are no fixed guns: type 14 leaves stations
  // 0 and 1 at the record's defaults and fills only this one.
  if (t.flexibleGuns >= 1) r.stations[2] = Gun(flexibleType, allied ? 388 : 500, 0.0f, -4.0f, 1.5f);
  // A second flexible gun is placed ahead at y 6, opposite the first at y -4. Types 9, 32 and 39
  // have both.
  if (t.flexibleGuns >= 2) r.stations[3] = Gun(flexibleType, allied ? 388 : 500, 0.0f, 6.0f, 1.0f);
  // Both counts are copied as listed, independent of class and model: type 9 gets 14 and 0, type
  // 37 gets 0 and 8.
  r.storeCountA = t.storesA;
  r.storeCountB = t.storesB;
  return r;
}

// Records follow roster order, and MakeSpecRecord does not store the type number in them. Rows
// must therefore stay sorted from 0 to 42 without gaps for a record's position to equal its type.
std::vector<uint8_t> BuildSpecFile(bool firstFile) {
  std::vector<ACSpecRecord> records;
  for (const AircraftType& t : kRoster) records.push_back(MakeSpecRecord(t, FliesFullModel(t, firstFile)));
  return BuildRecordTable(records, kACSpecRecordSize);
}

namespace {
// Writes the two files in turn and stops at the first failure, so a failed second write leaves the
// first file already in place. It does not create the data folder itself.
bool WriteSpecs(const std::filesystem::path& out) {
  // The flag paired with each name becomes firstFile. Deduction turns both literals into const
  // char*, which gives the pairs one common type despite the names' different lengths; the braced
  // list needs that to compile.
  for (const auto& [name, first] : {std::pair{"ACSpecs.dat", true}, std::pair{"ACSpecs2.dat", false}}) {
    const std::vector<uint8_t> bytes = BuildSpecFile(first);
    const std::string path = (out / "data" / name).string();
    if (!chunkio::WriteWholeFile(path.c_str(), bytes)) {
      Fail("cannot write " + path);
      return false;
    }
  }
  return true;
}
}  // namespace

// WriteSpecs is local to this file and nothing else here calls it, so this registration is what
// connects it to the build and has to stay in the same source file.
DATAKIT_BUILD_STEP(220, "aircraft specs", WriteSpecs);

}  // namespace datakit
