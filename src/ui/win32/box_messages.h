// The desktop program's forms of what a run reports: everything in the box, since a program
// started from the desktop has no terminal to write details to.
#pragma once

#include "platform/platform.h"

// Puts the boxes' form of a refusal into the services table in use: its reason becomes the box's
// second paragraph. The details and notes meant for a terminal stay left out, as the system's own
// table leaves them.
void InstallBoxMessages();
// Quiet: failures only, no success and no warning boxes (-q).
void SetQuietBoxes(bool quiet);
// Says in a box why the file was not handed to the shell, so that it can be opened by hand;
// nothing when it was.
void TellShellFailure(const char* file, const ShellOutcome& outcome);
