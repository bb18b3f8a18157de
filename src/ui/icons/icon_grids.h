// The 19 icon pictures as letter grids (see icon_strip.txt), made at build time
// from the same source as bitmap 103.
#pragma once

#include <cstdint>

constexpr int kIconImageCount = 19;
constexpr int kIconSize = 16;
// Palette letters in index order of the standard 16-colour palette.
constexpr char kPaletteLetters[] = "kmgonptserlybfa.";
// The palette's colours as 0xRRGGBB, in index order.
constexpr uint32_t kPaletteColours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                          0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                          0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

extern const char* const kIconGrids[kIconImageCount][kIconSize];

// The palette index of a grid letter.
inline int PaletteIndex(char letter)
{
    for (int i = 0; i < 16; ++i) {
        if (kPaletteLetters[i] == letter) return i;
    }
    return 15;
}
