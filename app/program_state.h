#pragma once
// The one world of the process, and a way back to the state the program starts in.

#include "game/world.h"

extern World world;

// Returns every global of the program (world, frame counters, controls, graphics and input
// objects) to its start value, as a fresh process has them. For tests that run the program more
// than once in one process; the objects must already have been released.
void restoreProgramStart();
