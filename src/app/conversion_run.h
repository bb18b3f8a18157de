// The one conversion of a run, from InputPath to OutputPath, with every message.
#pragma once

#include "gpx/icon_symbols.h"
#include "support/text_string.h"

extern const char kProgramCaption[];  // "Zendro Create"

// What a run may be told besides InputPath; the defaults are the Windows program's run.
struct ConversionChoices {
    const char* outputPath = nullptr;   // the output file; null: beside the input, named after it
    const char* storedInput = nullptr;  // what is stored as "Input"; null: InputPath
    bool dryRun = false;                // everything but writing: no question, no file, no setting
    bool replaceWithoutAsking = false;  // an existing output is replaced, the question shown answered
    const IconSymbolTable* iconSymbols = nullptr;  // icons by each waypoint's symbol; null: IconNumber
    const char* deviceCodePage = nullptr;  // texts decoded and converted to this code page; null: raw
};

// Converts InputPath; non-zero exactly when the output file was written (or, in a dry run,
// would have been).
int RunConversion(const ConversionChoices& choices = ConversionChoices());
// An owner-less box with the program's caption and the information icon.
void ShowInfoMessage(const char* text);
// The output file for an input: its folder, its file title and ".zdr".
TextString OutputPathFor(const TextString& inputPath);
// Whether a command-line text names a GPX file: its text after the last '.' is exactly "gpx".
bool NamesGpxFile(const char* commandLine);
// The same, with the extension's letters in any case, as Windows compares names.
bool NamesGpxFileInAnyCase(const char* path);
