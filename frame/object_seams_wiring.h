// The display objects' hooks into the object table, the world's rectangles and random values,
// and the preferences.
#pragma once

void WireDisplayObjectSeams();
