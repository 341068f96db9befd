#pragma once
// The program's Japanese texts, kept as code page 932 (Shift-JIS) bytes because they go unchanged
// to the 8-bit Windows and font calls. Each comment shows the text the bytes spell.

// "Direct3D の作成に失敗しました。"
inline constexpr char direct3dFailedText[] =
    "Direct3D \x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    "\x81\x42";
inline constexpr char direct3dFailedCaption[] = "Base";

// "Direct3D の初期化に失敗しました。"
inline constexpr char deviceFailedText[] =
    "Direct3D \x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5"
    "\x82\xbd\x81\x42";
inline constexpr char deviceFailedCaption[] = "Zantoria";

// "ＭＳ ゴシック": full-width ＭＳ, one ASCII space, four katakana; 13 bytes.
inline constexpr char fontFaceName[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";

// "SCORE %d  ヽ(´%d`)ノ": the score times ten, then the ship's hit points in the face.
inline constexpr char scoreFormat[] = "SCORE %d  \x81\x52(\x81\x4c%d`)\x83\x6d";

inline constexpr char bannerFormat[] = "Zantoria / ver %s / by Kestamir / FPS %d";
inline constexpr char versionText[] = "0.5";
