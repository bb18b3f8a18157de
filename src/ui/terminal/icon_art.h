// The icon pictures drawn in a terminal: two pixel rows per line with half blocks in the
// 16 ANSI colours, or as palette letters where colour is not wanted.
#pragma once

#include <ostream>

void DrawIconArt(std::ostream& out, int image, bool colour, const char* indent);
