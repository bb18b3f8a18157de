// The desktop program's forms of what a run reports: everything in the box, since a program
// started from the desktop has no terminal to write details to.
#pragma once

#include <string>

#include "app/conversion_run.h"
#include "platform/platform.h"

// How a run's reports reach the boxes, each with the icon Windows users know: an error for a
// failure (the file named, what was not done, the system's words and a hint), a warning for a
// warning (with the counts or places a terminal shows under it), information for success, and a
// question for the question.
const RunReporter& BoxReporter();
// Quiet: failures only, no success and no warning boxes (-q).
void SetQuietBoxes(bool quiet);
// No program opens .zdr files on this computer: the success box says so, once.
void SetNoOpenProgram(bool none);
// Several files in one command: what each run tells goes into one box at the end, a few lines per
// file, rather than a box for each; only questions are asked on the way.
void BeginBoxSummary();
void BeginSummaryFile(const char* path);
void EndSummaryFile(bool converted);
void EndBoxSummary();
// A box's text begins as a sentence does: "no converter ..." becomes "No converter ...".
std::string AsSentence(std::string text);
// Says in a box why the file was not handed to the shell, so that it can be opened by hand;
// nothing when it was.
void TellShellFailure(const char* file, const ShellOutcome& outcome);
