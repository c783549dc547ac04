// The named resource cache shared by shapes, materials, sounds and bitmaps.
#pragma once

// Releases the entries whose delayed release is due; once per frame.
void PurgeResourceCache();
