#pragma once
// The fixed list of enemy arrivals and the step that plays it, one entry per beat of stageFrame.

#include <array>
#include <cstdint>

#include "game/world.h"

inline constexpr int kStageScriptLength = 283;
inline constexpr int16_t kScriptRest = 0;
inline constexpr int16_t kScriptHold = -1;
inline constexpr int16_t kScriptLoop = -2;

// Entries above 0 are actor types to place; 0 a rest; the last two the hold and loop markers.
extern const std::array<int16_t, kStageScriptLength> stageScript;

// Beats fall where stageFrame % 80 == 1; the extra enemies of later passes where % 160 == 1.
inline constexpr int32_t kBeatPeriod = 80;
inline constexpr int32_t kExtraEnemyPeriod = 160;
inline constexpr float kEntryY = 35.0f;

// Places an enemy of the type at the top of the field: heading 170..189 degrees drawn first,
// then x in -15..14. A full pool loses it.
void placeEnemy(World& world, int32_t type);

// The stage step of one frame; the caller runs it only while the ship lives.
void stageStep(World& world);
