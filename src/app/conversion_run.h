// The one conversion of a run, from InputPath to OutputPath, with every message.
#pragma once

#include "support/text_string.h"

extern const char kProgramCaption[];  // "Zendro Create"

// Converts InputPath; non-zero exactly when the output file was written.
int RunConversion();
// An owner-less box with the program's caption and the information icon.
void ShowInfoMessage(const char* text);
// The output file for an input: its folder, its file title and ".zdr".
TextString OutputPathFor(const TextString& inputPath);
// Whether a command-line text names a GPX file: its text after the last '.' is exactly "gpx".
bool NamesGpxFile(const char* commandLine);
