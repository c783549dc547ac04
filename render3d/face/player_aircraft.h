// The player's aircraft display, registered by whoever flies the player's aircraft and cleared
// when it goes (none outside a flight). The aircraft displays ask it whether they are the
// player's, whose every change also goes to the cockpit.
#pragma once

class PlaneDisplay;

void SetPlayerAircraftDisplay(PlaneDisplay* plane);
PlaneDisplay* GetPlayerAircraftDisplay();
