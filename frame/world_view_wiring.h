// The world view's wiring: the face's view set is the real one, the flight's world-view step makes
// the view on the back surface and the leave step destroys it; the view and the sky reach the
// weather, the world generator, the preferences, the cockpit's view mode and the flight palette
// through their hooks.
#pragma once

void WireWorldView();
