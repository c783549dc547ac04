#include "world/world_subsystem.h"

#include "services/startup_services.h"
#include "world/entity_families.h"
#include "world/obj_dat.h"
#include "world/plane_squadron_table.h"

namespace {
void FillWorldSteps(StartupServices& s) {
  // A table that cannot be read stays empty; the reader has said why.
  s.loadObjDat = [] { LoadObjDat(); };
  s.loadPlaneSquadronTable = [] { LoadPlaneSquadronTable(); };
  s.freeObjDat = FreeObjDat;
  s.freePlaneSquadronTable = FreePlaneSquadronTable;
  // The entity families take the world's registry in the start sequence; the quit room frees
  // the two queries they made.
  RegisterWorldStartup(s.bindRegistry, s.freeBrigadeQuery, s.freeMissionAircraftQuery);
}
}  // namespace

void RegisterWorldSubsystem() {
  // Both tables register their own test resets beside them.
  RegisterSubsystem({"world", FillWorldSteps, nullptr});
}
