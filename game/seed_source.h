#pragma once
// Where resetWorld takes its seed from. By default the calendar time in whole seconds; tools that
// need a repeatable run install their own source. Nothing else in game/ reads the clock.

#include <cstdint>

using SeedSource = uint32_t (*)();

// The calendar time in whole seconds, cut to 32 bits.
uint32_t calendarSeconds();

// Installs the source resetWorld asks; nullptr restores calendarSeconds.
void setSeedSource(SeedSource source);

// The seed for a reset, from the installed source.
uint32_t currentSeed();
