// The one place where the program wires its subsystems together: which room sits at which index,
// which display the rooms draw on, and every other seam a lower subsystem offers.
#pragma once

struct RoomTable;

// Fills in every seam; the program runs it once before WinMain, frame tests before each case.
void WireProgram();

// The program's room objects by index.
void FillProgramRooms(RoomTable* table);
