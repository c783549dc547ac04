// The world's part of the program's start and shutdown.
#pragma once

// Registers the world: its object data and plane-squadron tables load in the start sequence and
// are freed in the shutdown.
void RegisterWorldSubsystem();
