#include "gui/start_room.h"

#include <cstdlib>

#include "app/room_table.h"
#include "platform/clock.h"
#include "world/sim_world.h"

void RMStart::Tick() {
  RMMenuRoomBase::Tick();
  // Seeded from the clock; VOREL_SEED makes a run repeat exactly.
  unsigned seed = platform::TickCount();
  if (const char* s = std::getenv("VOREL_SEED"); s && *s) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  std::srand(seed);
  SimWorld& world = SimWorld::Get();
  const int a = std::rand(), b = std::rand(), c = std::rand();
  world.SeedRandom(a, b, c);
  GoToRoom(kRoomMainMenu);
}

namespace {
// A static object, so the room table can take its address before it is built.
RMStart g_room;
}  // namespace

RMStart& StartRoom() { return g_room; }
