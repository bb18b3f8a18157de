// The desktop program's forms of what a run reports: everything in the box, since a program
// started from the desktop has no terminal to write details to.
#pragma once

#include "app/conversion_run.h"
#include "platform/platform.h"

// How a run's reports reach the boxes: a refusal's reason becomes the box's second paragraph.
const RunReporter& BoxReporter();
// Quiet: failures only, no success and no warning boxes (-q).
void SetQuietBoxes(bool quiet);
// Says in a box why the file was not handed to the shell, so that it can be opened by hand;
// nothing when it was.
void TellShellFailure(const char* file, const ShellOutcome& outcome);
