#pragma once
// One complete frame: clear, pipeline states, camera, the three sprite passes from far to near,
// the score and banner lines, and presentation with a reset when the device has been lost.

#include <windows.h>
#include <d3d8.h>

#include <cstdint>

#include "game/world.h"

inline constexpr D3DCOLOR kClearColour = 0xFF004040;  // opaque dark teal
inline constexpr D3DCOLOR kScoreColour = 0x96FFFFFF;
inline constexpr D3DCOLOR kBannerColour = 0x78FFFFFF;
inline constexpr int32_t kScoreLeft = 10;
inline constexpr int32_t kScoreTop = 10;
inline constexpr int32_t kBannerLeft = 10;
inline constexpr int32_t kBannerTop = 620;
inline constexpr int kTextBufferSize = 100;

// fps is the value the previous frame's count published.
void renderFrame(const World& world, int fps);

// Draws one line with the font from (left, top) inside the back buffer; nothing without a font.
void drawText(const char* text, int32_t left, int32_t top, D3DCOLOR colour);

// The two lines exactly as the frame formats them (bounded to the buffer, always terminated).
void formatScoreLine(char (&buffer)[kTextBufferSize], const World& world);
void formatBannerLine(char (&buffer)[kTextBufferSize], int fps);
