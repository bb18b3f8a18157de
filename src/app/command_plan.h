// What both programs make of their options before anything is read or written: where each output
// goes, the icon map, the device's code page; every problem found here is a usage error.
#pragma once

#include <string>
#include <vector>

#include "app/command_options.h"
#include "gpx/collection/icon_symbols.h"

// The choices the parameters dialog or screen stored; the options turn them on, never off.
struct StoredChoices {
    bool iconBySymbol = false;
    bool deviceText = false;
    int32_t codePage = 1252;
    bool split = false;                      // numbered files when no one file holds the points
    uint8_t pointKinds = kWaypointElements;  // unless --points says otherwise
};

struct CommandPlan {
    std::vector<std::string> outputs;  // per file: its output (empty: beside it); a merge's one
    bool toStandardOutput = false;     // -o -
    bool iconBySymbol = false;
    IconSymbolTable iconMap;  // the user's or the built-in one, when icons come by symbol
    bool deviceText = false;
    std::string codePageNumber;  // "1252": given, else stored
    std::string codePage;        // "CP1252", as the converter names it
    bool split = false;
    uint8_t pointKinds = kWaypointElements;
};

// The icon map of FILE (empty: the built-in one) into table; false with the problem: the file as
// the system tells it, or each bad line as "FILE:LINE: ...".
bool LoadIconMap(const std::string& file, IconSymbolTable& table, std::string& problem);

// Checks the options and the files together and makes the plan: the standard streams' rules,
// where the outputs go and that no two are one file, a code page the system can convert to, and
// the icon map. The problem in words, or the empty text.
std::string PlanCommand(const CommandOptions& options, const std::vector<std::string>& files,
                        const StoredChoices& stored, CommandPlan& plan);

// The command line's own settings for this run: its templates and icon number, and with --save
// the choices of icons and texts too, stored (unless a dry run); false when the store took nothing
// (the system's error code left).
bool TakeRunSettings(const CommandOptions& options, const CommandPlan& plan);
