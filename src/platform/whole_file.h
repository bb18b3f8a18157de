// Moving a whole file in one piece, and telling the user when that fails.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// A new heap buffer (release with std::free) holding the whole file and one NUL
// after it, or null: when the file cannot be opened, is too large to hold (2 GiB
// or more, or more than memory allows) (a system error box unless quiet), cannot
// be read (a box even when quiet), or is empty (no box). *size, when given,
// receives the byte count, 0 on every failure.
char* ReadWholeFile(const char* path, int32_t* size, int quiet);

// The same for an open stream (standard input: a pipe, a terminal or a file), read to its end;
// name captions the boxes. Up to the same 2 GiB, which it may only tell once it has got there.
// *size is 0 for a stream that ended at once, -1 after a box.
char* ReadWholeStream(FileHandle stream, const char* name, int32_t* size);

// Writes the data to an open stream (standard output), whole; non-zero on success, 0 after a
// system error box captioned with name.
int WriteWholeStream(FileHandle stream, const char* name, const void* data, int32_t length);

// Writes the data as the whole file at path. The data goes to a new file in the
// same folder first and replaces the old file only once it is complete and on
// disk, so a failure part-way leaves whatever was at path untouched and no
// other file behind. Non-zero on success; 0 after a system error box captioned
// with the path.
int WriteWholeFile(const char* path, const void* data, int32_t length);

// The same in two steps, so that several files are replaced only once all of them are written:
// PrepareWholeFile writes the data to its new file beside the target and onto the disk (false
// after a system error box, nothing left behind); CommitWholeFile puts it in place of the old one
// (false after a box, the new file removed); DiscardWholeFile removes a prepared file unused.
struct PendingFile {
    TextString path;           // as given, for messages
    TextString temporaryPath;  // the new file; empty once committed or discarded
    TextString target;         // what it replaces: where writing to path lands
};
bool PrepareWholeFile(const char* path, const void* data, int32_t length, PendingFile& pending);
bool CommitWholeFile(PendingFile& pending);
void DiscardWholeFile(PendingFile& pending);

// The system's text for the last error code, in a box captioned with caption.
void ShowSystemError(const char* caption);
