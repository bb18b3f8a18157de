// Where the outputs of one command go, checked before anything is read or written: the standard
// streams' rules, the folder or file --output names, and that no two inputs write one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The name that stands for standard input as a path ("-"), and how messages call it and standard
// output.
extern const char kStandardStreamPath[];
extern const char kStandardInputName[];   // "(standard input)"
extern const char kStandardOutputName[];  // "(standard output)"
bool NamesStandardStream(const char* path);

#include "support/text_string.h"

// The output file for an input: its folder, its file title and ".zdr".
TextString OutputPathFor(const TextString& inputPath);
// The file of part number of a split output: "-number" after the file title ("trip.zdr" gives
// "trip-2.zdr"), so that the database name inside is numbered too.
TextString NumberedOutputPath(const TextString& path, int32_t number);
// Whether a path names a GPX file: its text after the last '.' is "gpx", in any case ("TRIP.GPX"
// from a camera or a card), as Windows compares names.
bool NamesGpxFile(const char* path);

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
// existing folder it names, and never a database in place of a GPX file. The problem in words,
// or the empty text.
std::string OutputPlaceProblem(const OutputChoices& choices);

// The output file of each input as --output asks (empty: beside the input, named after it; a
// merge has the one), after the checks above and one more: no two inputs write one file, told
// apart by the file each output is (links and second names of folders found too). With --split
// an input may write NAME-1.zdr, NAME-2.zdr, ... as well, so another input's output that is one of
// those, by its name or (through a link) by an existing file, is the same problem. The problem
// in words, or the empty text.
std::string PlanOutputs(const std::vector<const char*>& files, const OutputChoices& choices,
                        std::vector<std::string>& outputs);

// What the runs of one command share, so that none writes what another has written or is to read:
// every input of the command, and the file each output written so far is.
struct CommandOutputs {
    std::vector<std::string> inputs;                       // as given; standard input is not among them
    std::unordered_map<std::string, std::string> written;  // OutputIdentity -> the path written
};
