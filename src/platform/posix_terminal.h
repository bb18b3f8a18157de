// What the terminal's parts of the POSIX platform share: the messages and the desktop's opener.
#pragma once

#include <cstdio>

// Writes text to the stream with every control byte a terminal would obey shown as \xHH.
void PutShown(const char* text, FILE* stream);
