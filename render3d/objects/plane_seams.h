// What the aircraft displays need from the world and the shell, through hooks the program frame
// fills: the aircraft's size category, the side of a squadron, the paint assignments of the
// player and the second table, and the ground shadow. Unset hooks answer as a world without
// squadrons, assignments or shadows would (size category from the type, nation 4).
#pragma once
#include <cstdint>

class ObjShadow;
struct PaintScheme;

// A plane's ground shadow: a 64 x 64 picture that loses pieces as wings go.
class PlaneShadow {
 public:
  virtual ~PlaneShadow() = default;
  // Places the shadow on the ground under the object for this frame.
  virtual void Update(const float position[3], const float angles[3]) = 0;
  virtual bool Visible() const = 0;
  // Clears a rectangle (inclusive pixels) of the shadow picture.
  virtual void ClearRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // The whole picture again.
  virtual void Restore() = 0;
  // The render item the view files into the terrain grid; null when the shadow draws itself.
  virtual ObjShadow* Ground() { return nullptr; }
};

struct PlaneSeams {
  // 1 monoplane, 2 biplane, 3 triplane (0 for other classes).
  int32_t (*sizeCategory)(uint32_t entityClass, uint32_t type) = nullptr;
  // The side byte of the first entity whose id is the squadron; -1 when there is none.
  int32_t (*squadronSide)(uint32_t squadron) = nullptr;
  // The scheme of a paint assignment (table 0 the player's, 1 the second); null for none.
  const PaintScheme* (*paintAssignment)(int32_t table, int32_t type, int32_t squadron) = nullptr;
  // A shadow of the size (world units) and the object table's shadow kind; null for none.
  PlaneShadow* (*makeShadow)(int32_t size, uint32_t kind) = nullptr;
};

void SetPlaneSeams(const PlaneSeams& seams);
const PlaneSeams& GetPlaneSeams();

int32_t PlaneSizeCategory(uint32_t entityClass, uint32_t type);
// The nation of an art id's squadron byte: the squadron's side, 4 when there is none or the
// byte is above 190.
uint32_t PlaneNationOf(uint32_t squadron);
// The player's assignment, else the second table's.
const PaintScheme* AssignedPaintScheme(int32_t type, int32_t squadron);
PlaneShadow* MakePlaneShadow(int32_t size, uint32_t kind);
// The shadow the flight gives its aircraft: the "sp%02x.bmp" outline of the kind thrown along the
// active light set's sun onto the terrain (through the object seams' ground answers). Null when
// the bitmap is missing.
PlaneShadow* MakeGroundPlaneShadow(int32_t size, uint32_t kind);
