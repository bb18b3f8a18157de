// The one conversion of a run, from InputPath to OutputPath, with every message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpx/collection/conversion_context.h"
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
};

// The name that stands for standard input as a path ("-"), and how messages call it and standard
// output.
extern const char kStandardStreamPath[];
extern const char kStandardInputName[];   // "(standard input)"
extern const char kStandardOutputName[];  // "(standard output)"
bool NamesStandardStream(const char* path);

// What a command line asks of its inputs and outputs, for the checks both programs make before
// anything runs.
struct OutputChoices {
    size_t files = 0;              // the inputs named, "-" included
    int standardInputs = 0;        // how many of them are "-"
    const char* output = nullptr;  // --output, or null
    bool merge = false, split = false;
};
// The standard streams' rules: "-" is read once, needs an output, and goes with other inputs
// only into a merge; "-o -" takes one database. The problem in words, or the empty text.
std::string StandardStreamProblem(const OutputChoices& choices);
// Where the outputs go: a merge into the one file --output names, several inputs into the
// existing folder it names. The problem in words, or the empty text.
std::string OutputPlaceProblem(const OutputChoices& choices);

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
// The file of part number of a split output: "-number" after the file title ("trip.zdr" gives
// "trip-2.zdr"), so that the database name inside is numbered too.
TextString NumberedOutputPath(const TextString& path, int32_t number);
// An owner-less box with the program's caption and the information icon.
void ShowInfoMessage(const char* text);
// The output file for an input: its folder, its file title and ".zdr".
TextString OutputPathFor(const TextString& inputPath);
// Whether a command-line text names a GPX file: its text after the last '.' is exactly "gpx".
bool NamesGpxFile(const char* commandLine);
// The same, with the extension's letters in any case, as Windows compares names.
bool NamesGpxFileInAnyCase(const char* path);
