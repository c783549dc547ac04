// The shell's own dialog and control classes in the GUI type tables.
#pragma once

// Registers the bitmap dialogs and the shell controls, in their fixed order, create function
// only. Registering a bit again replaces its row with the same one, so a second call changes
// nothing.
void RegisterShellGuiTypes();
