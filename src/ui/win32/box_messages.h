// The desktop program's forms of what a run reports: everything in the box, since a program
// started from the desktop has no terminal to write details to.
#pragma once

#include "platform/platform.h"

// Puts the boxes' forms of the messages into the services table in use: a refusal's reason
// becomes the box's second paragraph, and the details and notes meant for a terminal are left out.
void InstallBoxMessages();
// Says in a box why the file was not handed to the shell, so that it can be opened by hand;
// nothing when it was.
void TellShellFailure(const char* file, const ShellOutcome& outcome);
