// The simulation's ground questions answered from the flight's terrain (the terrain scene's).
// Without a terrain, or outside it, the answers are the outside ones: height 0, normal straight up.
#pragma once

void WireGroundQueries();
