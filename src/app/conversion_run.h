// The one conversion of a run, from InputPath to OutputPath, with every message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpx/collection/conversion_context.h"
#include "app/output_plan.h"
#include "gpx/collection/icon_symbols.h"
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
    uint8_t pointKinds = kWaypointElements;  // PointKind bits: the elements that become points
    bool split = false;  // points no one file holds go into numbered files, NAME-1.zdr, NAME-2.zdr, ...
    std::vector<std::string>* written = nullptr;  // receives the path of every file written, when given
    // The command this run is one of: its outputs are checked against every input of the
    // command and every file its earlier runs wrote, and what it writes is added. Null: the run
    // alone, against its own inputs.
    CommandOutputs* command = nullptr;
};

// One input of a merged run: its path as given ("-" for standard input; null: InputPath as it
// stands) and what is stored as "Input" (null: the path; never for standard input).
struct ConversionInput {
    const char* path;
    const char* stored;
};

// Converts InputPath; non-zero exactly when the output file was written (or, in a dry run,
// would have been).
int RunConversion(const ConversionChoices& choices = ConversionChoices());
// Converts every input into the one output choices.outputPath names (which must be given): the
// points of each in the order of the inputs, each input's messages as a run of its own gives
// them, and one message for what is written. Nothing is written unless every input gave points.
int RunMergedConversion(const std::vector<ConversionInput>& inputs, const ConversionChoices& choices);
// An owner-less box with the program's caption and the information icon.
void ShowInfoMessage(const char* text);
