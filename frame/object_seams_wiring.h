// The display objects' hooks into the object table, the world's rectangles and random values,
// and the preferences; and their factory as the renderer face's.
#pragma once

void WireDisplayObjectSeams();
void WireDisplayObjectFactory();
