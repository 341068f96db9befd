#pragma once
// What the game is drawn into: the window's client area, which is also the back buffer, and the
// layout of the sprite atlas that ActorType::cell and BulletKind::cell number.

inline constexpr int kClientWidth = 480;
inline constexpr int kClientHeight = 640;

// The atlas is a square of kAtlasColumns x kAtlasColumns cells, numbered along rows from the top
// left; a cell spans kAtlasCellSpan of the texture on each axis.
inline constexpr int kAtlasColumns = 4;
inline constexpr float kAtlasCellSpan = 1.0f / kAtlasColumns;
static_assert(kAtlasCellSpan == 0.25f);
