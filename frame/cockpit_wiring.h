// The aircraft displays' and the cockpit's hooks into the world and the shell (size category,
// squadron sides, paint assignments, ground shadows, the cockpit state, the frame time, the
// flight palette) and the renderer face's cockpit: the real cockpit display object in place of
// the null twin's, once the face is installed.
#pragma once

void WireCockpit();
