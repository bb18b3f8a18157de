// Moving a whole file in one piece. A failure is returned, with the file and the system's error
// code, for the caller to tell; nothing here shows a message.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// A file operation that failed: the file it was about (as given, or the name of a stream) and the
// system's error code.
struct FileFailure {
    std::string path;
    uint32_t code = 0;
};

// A new heap buffer (release with std::free) holding the whole file and one NUL after it, or
// null: when the file cannot be opened, is too large to hold (2 GiB or more, or more than memory
// allows) or cannot be read (*failure filled), or is empty (*failure untouched). *size, when
// given, receives the byte count, 0 on every failure.
char* ReadWholeFile(const char* path, int32_t* size, FileFailure* failure);

// A file's whole text followed by NULs, mapped where the system maps the file, else in a heap
// block; released when it goes. A mapped text's pages are read as the walk reaches them, so a file
// cut short meanwhile is only known afterwards: ask TakeMappedFileFault before using what it gave.
struct FileText {
    const char* text = nullptr;
    int32_t size = 0;
    MappedFile view;  // bytes null for a text read into a heap block
    FileText() = default;
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    ~FileText() { Release(); }
    void Release();
    // Takes over a heap block of ReadWholeFile's or ReadWholeStream's.
    void Adopt(char* block, int32_t length);
};

// ReadWholeFile's answers, the text mapped rather than read where the system allows it: false
// with *failure filled when the file cannot be opened, is too large or cannot be read; true with
// an empty text for an empty file.
bool ReadFileText(const char* path, FileText& text, FileFailure* failure);

// The same for an open stream (standard input: a pipe, a terminal or a file), read to its end;
// name is what a failure names. Up to the same 2 GiB: a regular file's size is known at once, a
// pipe's only once it has got there. Null with *size 0 for a stream that ended at once.
char* ReadWholeStream(FileHandle stream, const char* name, int32_t* size, FileFailure* failure);

// Writes the data to an open stream (standard output), whole.
bool WriteWholeStream(FileHandle stream, const char* name, const void* data, int32_t length, FileFailure* failure);

// Writes the data as the whole file at path. The data goes to a new file in the same folder first
// and replaces the old file only once it is complete and on disk, so a failure part-way leaves
// whatever was at path untouched and no other file behind.
bool WriteWholeFile(const char* path, const void* data, int32_t length, FileFailure* failure);

// The same in two steps, so that several files are replaced only once all of them are written:
// PrepareWholeFile writes the data to its new file beside the target and onto the disk (nothing
// left behind on failure); CommitWholeFile puts it in place of the old one (the new file removed
// on failure); DiscardWholeFile removes a prepared file unused.
struct PendingFile {
    TextString path;           // as given, for messages
    TextString temporaryPath;  // the new file; empty once committed or discarded
    TextString target;         // what it replaces: where writing to path lands
};
bool PrepareWholeFile(const char* path, const void* data, int32_t length, PendingFile& pending, FileFailure* failure);

// A file handed over in pieces, so that it need not be whole in memory: next gives the piece that
// follows (*length 0 once the file is complete), or false when it cannot (memory ran out: the write
// fails with the system's code for that).
struct FilePieces {
    bool (*next)(void* context, const void** data, uint32_t* length);
    void* context;
};
// PrepareWholeFile for a file given in pieces.
bool PrepareFileInPieces(const char* path, FilePieces pieces, PendingFile& pending, FileFailure* failure);
bool CommitWholeFile(PendingFile& pending, FileFailure* failure);
void DiscardWholeFile(PendingFile& pending);

// The system's text for the last error code, in a box captioned with caption.
void ShowSystemError(const char* caption);
