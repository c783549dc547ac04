// The object data table ("OBJDAT.DAT"): per entity class and type the hit points, the far-away
// dot's colour, the bounding box, the detail ranges, the shadow box and kind and whether it
// burns. Loaded once at start, kept sorted by class, type and file position.
#pragma once
#include <bit>
#include <cstdint>

class StreamIO;

struct ObjDatRecord {
  uint32_t entityClass = 0;  // 255: any class
  uint32_t type = 0;         // 255: any type
  uint32_t damage = 0;       // hit points
  uint32_t dotColor = 0;     // palette index in the low byte
  float box[6] = {};         // minimum x, y, z, maximum x, y, z, feet
  // MAXRANGE (the file's base range, scaled by the detail once computed), HIRANGE, MEDRANGE,
  // LOWRANGE and DOTRANGE, feet.
  int32_t ranges[5] = {};
  int32_t baseRange = 0;  // the file's MAXRANGE, kept
  int32_t dist = 0;       // whole feet of the box diagonal
  int32_t multiplier = 0;
  float shadowBox[6] = {};
  uint32_t shadow = 0;
  uint32_t flammable = 0;
  uint32_t fileIndex = 0;  // position in the file
};

// The 100 bytes of a stored record, in file order; the base range and the file index are not
// stored (the file's MAXRANGE is the base range).
template <class Io>
void Layout(Io& io, ObjDatRecord& r) {
  io.Field(r.entityClass);
  io.Field(r.type);
  io.Field(r.damage);
  io.Field(r.dotColor);
  for (float& f : r.box) io.Field(f);
  for (int32_t& v : r.ranges) io.Field(v);
  io.Field(r.dist);
  io.Field(r.multiplier);
  for (float& f : r.shadowBox) io.Field(f);
  io.Field(r.shadow);
  io.Field(r.flammable);
}

constexpr int32_t kObjDatRecordSize = 100;
constexpr uint32_t kObjDatAny = 255;

// Reads "OBJDAT.DAT" through the locator, sorts it and computes the ranges. A missing or
// damaged file leaves an empty table; false then.
bool LoadObjDat();
// The same from an open stream (a record file's header first).
bool LoadObjDat(StreamIO* stream);
void FreeObjDat();
int32_t ObjDatCount();

// The ranges of every record from the detail preferences (3 ground objects, 4 aircraft).
void ComputeObjDatRanges();
void ComputeObjDatRecordRanges(ObjDatRecord& record);

// The first record of exactly (class, type), else of (class, any type), else of (any, any);
// -1 when there is none.
int32_t FindObjDatIndex(uint32_t entityClass, uint32_t type);
// The record FindObjDatIndex gives, or null.
const ObjDatRecord* FindObjDatRecord(uint32_t entityClass, uint32_t type);
// The next record of the same object (the same class and type), or -1.
int32_t NextObjDatIndex(int32_t index);
const ObjDatRecord* GetObjDatRecord(int32_t index);

// 0 (or null) without a record.
uint32_t GetObjDatHitPoints(uint32_t entityClass, uint32_t type);
// Column 0-4: MAXRANGE, HIRANGE, MEDRANGE, LOWRANGE, DOTRANGE (only the low byte counts).
int32_t GetObjDatRange(uint32_t entityClass, uint32_t type, int32_t column);
int32_t GetObjDatRangeWorld(uint32_t entityClass, uint32_t type, int32_t column);
uint8_t GetObjDatDotColor(uint32_t entityClass, uint32_t type);
const float* GetObjDatShadowBox(uint32_t entityClass, uint32_t type);
uint32_t GetObjDatShadow(uint32_t entityClass, uint32_t type);
// Aircraft (class 3): 1 for types 0 and 19, 3 for 10 and 34, else 2; 0 for other classes.
int32_t GetAircraftSizeCategory(uint32_t entityClass, uint32_t type);
