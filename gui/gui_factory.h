// The two process-wide type tables behind GUIManager::CreateControl and CreateDialog.
#pragma once

// Back to the rows present from the start.
void ResetGuiTypeTables();
