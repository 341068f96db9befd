#pragma once
// The player's routine of a frame: the frame counter, the ship's move, fan and box, then the stage.

#include "game/heading.h"
#include "game/input.h"
#include "game/world.h"

inline constexpr double kShipStep = 0.3;
inline constexpr float kShotSideOffset = 1.0f;
inline constexpr float kShotSlant = 10.0f * kDegree;  // the slant of the volley's outer shots
static_assert(kShotSlant == 0.17453289f);
inline constexpr float kShipBoxX = 20.0f;
inline constexpr float kShipBoxY = 28.0f;
inline constexpr int32_t kStageFrameCycle = 200;

// Advances stageFrame; while the ship lives, moves it by the controls, fires a volley of four when
// fire is down on a frame with stageFrame % 5 == 1, keeps it in its box and runs the stage step.
void updatePlayerAndStage(World& world, const Controls& controls);
