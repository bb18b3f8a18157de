// The terminal's forms of what a run reports: its boxes as lines on standard output and standard
// error, and where a reason, a detail or a note points into the file, the "PATH:LINE:COLUMN:
// reason" lines that compilers write, which editors and scripts can follow.
#pragma once

#include "platform/platform.h"

#include "app/conversion_run.h"

// Puts the terminal's form of a system error ("PATH: system text") into the services table in use.
void InstallTerminalMessages();
// How a run's reports reach the terminal.
const RunReporter& TerminalReporter();
// -q: from here on only failures are told; success messages, answered questions, warnings and
// their details are not.
void SetQuietTerminal(bool quiet);
// Says on standard error why the file was not handed to the desktop ("PATH: could not be opened:
// xdg-open exited with status 3"); nothing when it was.
void TellShellFailure(const char* file, const ShellOutcome& outcome);
