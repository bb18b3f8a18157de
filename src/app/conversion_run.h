// A conversion: its inputs into one output file (or the numbered files of a split), told as it
// goes through the front end's reporter and returned as what happened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/output_plan.h"
#include "gpx/collection/conversion_context.h"
#include "gpx/collection/icon_symbols.h"
#include "support/string_list.h"
#include "support/text_string.h"

extern const char kProgramCaption[];  // "Zendro Create"

// One thing a run tells, as it happens, for the front end to show in its own words. The texts are
// the run's; they last for the call that reports them.
struct RunReport {
    enum Kind {
        kWarning,      // text ("Tag(s) Not Found: ...", "Waypoint(s) Skipped: ...") about the input at
                       // path, with a note for a terminal (how many waypoints lacked each tag), or null
        kDetail,       // where a case of the warning before stands: path, line, column and reason
        kRefusal,      // text (the rules' message) refusing a file, with the reason at path, line and
                       // column (line 0: a reason about the whole file)
        kFileFailure,  // an operation on the file at path failed: code is the system's; output tells an
                       // output from an input, and replacing one that held data before
        kRunFailure,   // text: the run stopped for a reason of its own ("Not written: ...")
        kWritten,      // text: "Created File (...)", "Created 3 Files (...)", "Would create File (...)"
    };
    Kind kind;
    const char* text = "";
    const char* path = "";
    int64_t line = 0, column = 0;
    const char* reason = "";
    const char* note = nullptr;
    uint32_t code = 0;
    bool output = false, replacing = false;
};

// How a front end shows what a run tells, and answers its one question.
struct RunReporter {
    void (*report)(const RunReport& report);
    // "Overwrite existing file: PATH": kAnswerYes or kAnswerNo. answered is kAnswerYes where --yes
    // has answered it already (to be shown so, or not at all), 0 where the user is to be asked.
    int (*ask)(const char* question, int answered);
    // The run has told everything (null: nothing to do then): what waits to be shown goes now.
    void (*done)() = nullptr;
    // A way on that the run can take on a Yes, where it would otherwise refuse the file: numbered
    // files for points that no one file holds, or the route and track points of a file without
    // the points asked for. True for Yes. Null (and in a dry run): the file is refused with the
    // option that does it named.
    bool (*offer)(const char* question) = nullptr;
};
// The platform's boxes, plainly: each text in a box of the program's caption, a file's failure in
// the system's words under its path; details and notes have nowhere to go.
const RunReporter& PlainBoxReporter();

// One input of a run: its path as given ("-" for standard input) and what is stored as "Input"
// once it is read (null: the path; never for standard input; a merge stores its last input once,
// after it has written).
struct ConversionInput {
    const char* path;
    const char* stored;
};

// What a run may be told besides its inputs.
struct ConversionChoices {
    const StringList* templates = nullptr;         // the five templates; null: the defaults
    int32_t icon = 9;                              // the icon number of every point (unless by symbol)
    const char* outputPath = nullptr;              // the output file; null: beside the input, named after it
    const char* title = nullptr;                   // the database's title; null: the output's file title
    bool dryRun = false;                           // everything but writing: no question, no file, no setting
    bool replaceWithoutAsking = false;             // an existing output is replaced, the question shown answered
    const IconSymbolTable* iconSymbols = nullptr;  // icons by each waypoint's symbol; null: the icon above
    const char* deviceCodePage = nullptr;          // texts decoded and converted to this code page; null: raw
    uint8_t pointKinds = kWaypointElements;        // PointKind bits: the elements that become points
    bool split = false;        // points no one file holds go into numbered files, NAME-1.zdr, NAME-2.zdr, ...
    PointSelection selection;  // an area, thinning, repeats: which of the points read are kept
    int32_t threads = 1;       // how many threads may read a long input, each a chunk of it
    // The command this run is one of: its outputs are checked against every input of the
    // command and every file its earlier runs wrote, and what it writes is added. Null: the run
    // alone, against its own inputs.
    CommandOutputs* command = nullptr;
    const RunReporter* reporter = nullptr;  // null: PlainBoxReporter
};

struct WrittenFile {
    std::string path;  // as messages name it; "-" for standard output
    int32_t points;
};
struct FailedFile {
    std::string path;
    uint32_t code;  // the system's error code
};

// What a run did.
struct ConversionOutcome {
    bool converted = false;                // every output written (in a dry run: would have been)
    std::vector<WrittenFile> written;      // in order; none in a dry run
    std::vector<FailedFile> failures;      // each file operation that failed
    std::vector<std::string> warnings;     // each warning's text
    std::vector<std::string> missingTags;  // the template tags that matched nothing, each once, in order
};

// Converts the inputs into one output: one input as a run of its own, several as a merge into the
// file choices.outputPath names (which must be given), the points of each in the order of the
// inputs, each input's messages as a run of its own gives them, and one message for what is
// written; a merge writes nothing unless every input gave points.
ConversionOutcome RunConversion(const std::vector<ConversionInput>& inputs, const ConversionChoices& choices);

// An owner-less box with the program's caption and the information icon.
void ShowInfoMessage(const char* text);
