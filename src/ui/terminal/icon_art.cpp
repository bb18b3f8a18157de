#include "ui/terminal/icon_art.h"

#include "ui/icons/icon_grids.h"

namespace {

// The ANSI colour numbers of the standard palette, in index order (30-37, then the bright 90-97).
const int kAnsiColours[16] = {30, 31, 32, 33, 34, 35, 36, 37, 90, 91, 92, 93, 94, 95, 96, 97};

}  // namespace

void DrawIconArt(std::ostream& out, int image, bool colour, const char* indent)
{
    if (image < 0 || image >= kIconImageCount) return;
    const char* const* grid = kIconGrids[image];
    if (!colour) {
        for (int y = 0; y < kIconSize; ++y) out << indent << grid[y] << "\n";
        return;
    }
    for (int y = 0; y < kIconSize; y += 2) {
        out << indent;
        for (int x = 0; x < kIconSize; ++x) {
            // "▀": the upper pixel in the foreground colour, the lower one in the background colour.
            out << "\x1b[" << kAnsiColours[PaletteIndex(grid[y][x])] << ';'
                << kAnsiColours[PaletteIndex(grid[y + 1][x])] + 10 << "m\xE2\x96\x80";
        }
        out << "\x1b[0m\n";
    }
}
