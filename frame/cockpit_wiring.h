// The aircraft displays' and the cockpit's hooks into the world (size category, squadron sides,
// the cockpit state) and the renderer face's cockpit: the real cockpit display object in place
// of the null twin's, once the face is installed.
#pragma once

void WireCockpit();
