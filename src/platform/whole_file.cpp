#include "platform/whole_file.h"

#include <cstdlib>

#include "platform/platform.h"
#include "support/text_string.h"
#include "support/text_utils.h"

void ShowSystemError(const char* caption)
{
    uint32_t code = LastSystemError();
    ShowSystemErrorBox(SystemErrorText(code).Text(), caption);
}

// Records the failure of an operation on path with the code left by the call that failed.
static void Failed(FileFailure* failure, const char* path, uint32_t code)
{
    failure->path = path;
    failure->code = code;
}

// The file opened for reading, with its size; kNoFile after the failure was recorded.
static FileHandle OpenWithSize(const char* path, uint32_t* fileSize, FileFailure* failure)
{
    FileHandle file = OpenFileForReading(path);
    if (file == kNoFile) {
        Failed(failure, path, LastSystemError());
        return kNoFile;
    }
    if (!FileSize32(file, fileSize)) {
        Failed(failure, path, LastSystemError());
        CloseFile(file);
        return kNoFile;
    }
    return file;
}

// ReadWholeFile's reading, of a file opened with its size; the file is closed.
static char* ReadOpenFile(FileHandle file, uint32_t fileSize, const char* path, int32_t* size, FileFailure* failure)
{
    if (fileSize == 0) {
        CloseFile(file);
        return nullptr;
    }
    // Sizes are signed 32-bit counts, so a larger file is beyond what one buffer may hold;
    // it is said so, in the system's words, rather than passed over as if it were empty.
    char* buffer = fileSize <= 0x7FFFFFFEu ? static_cast<char*>(AllocateBlock(static_cast<size_t>(fileSize) + 1))
                                           : nullptr;
    if (buffer == nullptr) {
        CloseFile(file);
        Failed(failure, path, fileSize <= 0x7FFFFFFEu ? OutOfMemoryError() : FileTooLargeError());
        return nullptr;
    }
    uint32_t delivered = 0;
    if (!ReadFromFile(file, buffer, fileSize, &delivered)) {
        const uint32_t code = LastSystemError();
        std::free(buffer);
        CloseFile(file);
        Failed(failure, path, code);
        return nullptr;
    }
    // A file that shrank while it was read gives what it still held.
    buffer[delivered] = '\0';
    if (size != nullptr) *size = static_cast<int32_t>(delivered);
    CloseFile(file);
    return buffer;
}

char* ReadWholeFile(const char* path, int32_t* size, FileFailure* failure)
{
    if (size != nullptr) *size = 0;
    uint32_t fileSize = 0;
    FileHandle file = OpenWithSize(path, &fileSize, failure);
    return file != kNoFile ? ReadOpenFile(file, fileSize, path, size, failure) : nullptr;
}

void FileText::Release()
{
    if (view.bytes != nullptr) {
        UnmapFile(view);
    } else {
        std::free(const_cast<char*>(text));
    }
    text = nullptr;
    size = 0;
}

void FileText::Adopt(char* block, int32_t length)
{
    Release();
    text = block;
    size = block != nullptr ? length : 0;
}

bool ReadFileText(const char* path, FileText& text, FileFailure* failure)
{
    text.Release();
    uint32_t fileSize = 0;
    FileHandle file = OpenWithSize(path, &fileSize, failure);
    if (file == kNoFile) return false;
    // The mapping stays when the file is closed.
    if (fileSize > 0 && fileSize <= 0x7FFFFFFEu && MapFileForReading(file, fileSize, &text.view)) {
        CloseFile(file);
        text.text = text.view.bytes;
        text.size = static_cast<int32_t>(fileSize);
        return true;
    }
    int32_t size = 0;
    failure->code = 0;
    char* block = ReadOpenFile(file, fileSize, path, &size, failure);
    text.Adopt(block, size);
    return failure->code == 0;
}

char* ReadWholeStream(FileHandle stream, const char* name, int32_t* size, FileFailure* failure)
{
    if (size != nullptr) *size = 0;
    // Grown as the text comes, by halves of what it holds, up to the largest buffer a file gets.
    constexpr size_t kLargest = 0x7FFFFFFEu;
    size_t capacity = size_t(1) << 16, length = 0;
    // A file given as standard input tells its size: one too large is refused at once, as a
    // named one is, and one that fits is read into a buffer of its size.
    uint64_t left = 0;
    if (BytesLeftInRegularFile(stream, &left)) {
        if (left > kLargest) {
            Failed(failure, name, FileTooLargeError());
            return nullptr;
        }
        // One byte more than it holds, so that the read that ends it comes short and stops.
        if (left >= capacity) capacity = left < kLargest ? static_cast<size_t>(left) + 1 : kLargest;
    }
    char* buffer = static_cast<char*>(AllocateBlock(capacity + 1));
    for (;;) {
        if (buffer == nullptr) {
            Failed(failure, name, OutOfMemoryError());
            return nullptr;
        }
        if (length == capacity) {
            if (capacity == kLargest) {
                // One byte more than a file may hold tells that it is too large.
                char probe;
                uint32_t got = 0;
                if (ReadFromFile(stream, &probe, 1, &got) && got == 0) break;
                std::free(buffer);
                Failed(failure, name, FileTooLargeError());
                return nullptr;
            }
            const size_t grown = capacity > kLargest - capacity / 2 ? kLargest : capacity + capacity / 2;
            char* larger = static_cast<char*>(ResizeBlock(buffer, grown + 1));
            if (larger == nullptr) std::free(buffer);
            buffer = larger;
            capacity = grown;
            continue;
        }
        uint32_t got = 0;
        const uint32_t asked = static_cast<uint32_t>(capacity - length);
        if (!ReadFromFile(stream, buffer + length, asked, &got)) {
            const uint32_t code = LastSystemError();
            std::free(buffer);
            Failed(failure, name, code);
            return nullptr;
        }
        length += got;
        // Short of what was asked, the stream has ended: a terminal would wait for more after Ctrl-D.
        if (got < asked) break;
    }
    if (length == 0) {
        std::free(buffer);
        return nullptr;
    }
    buffer[length] = '\0';
    if (size != nullptr) *size = static_cast<int32_t>(length);
    return buffer;
}

bool WriteWholeStream(FileHandle stream, const char* name, const void* data, int32_t length, FileFailure* failure)
{
    // A pipe may take less than the whole at a time.
    const char* next = static_cast<const char*>(data);
    uint32_t left = static_cast<uint32_t>(length);
    while (left > 0) {
        uint32_t written = 0;
        const bool ok = WriteToFile(stream, next, left, &written);
        if (written == 0) {
            Failed(failure, name, ok ? FileTooLargeError() : LastSystemError());
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

// A name beside the target that no other file has yet, created for writing: ".zdr-" and six
// letters or digits, short, so that an output name of up to 255 bytes can still be written.
static FileHandle CreateTemporaryBeside(const char* path, TextString& temporaryPath)
{
    const TextString folder = DirectoryPart(TextString(path));
    LocalDateTime now;
    ReadLocalDateTime(&now);
    uint32_t seed = CurrentProcessNumber() * 2654435761u ^ (now.second * 1000u + now.milliseconds);
    for (int32_t attempt = 0;; ++attempt) {
        char name[12] = ".zdr-";
        uint32_t value = seed + static_cast<uint32_t>(attempt) * 40503u;
        for (int k = 5; k < 11; ++k, value /= 36) name[k] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
        temporaryPath = TextString::Concatenate(folder, name);
        FileHandle file = CreateNewFileForWriting(temporaryPath.Text());
        if (file != kNoFile || attempt == 99) return file;
        // Only a name already taken is worth another try; a missing folder or a full disk is not.
        if (!IsAlreadyExistsError(LastSystemError())) return kNoFile;
    }
}

// The pieces into the temporary file and onto the disk; the temporary file is gone on failure.
static bool WriteTemporary(FileHandle file, const TextString& temporaryPath, const char* path, FilePieces pieces,
                           FileFailure* failure)
{
    bool complete = false;
    uint32_t code = 0;
    for (;;) {
        const void* data = nullptr;
        uint32_t length = 0, written = 0;
        if (!pieces.next(pieces.context, &data, &length)) {
            code = OutOfMemoryError();
            break;
        }
        if (length == 0) {
            complete = FlushFileToDisk(file);
            if (!complete) code = LastSystemError();
            break;
        }
        if (!WriteToFile(file, data, length, &written) || written != length) {
            code = LastSystemError();
            break;
        }
    }
    CloseFile(file);
    if (complete) return true;
    // The temporary file goes before the failure is told, which needs memory of its own.
    DeleteFileAt(temporaryPath.Text());
    KeepOnInterrupt(temporaryPath.Text());
    Failed(failure, path, code);
    return false;
}

bool PrepareFileInPieces(const char* path, FilePieces pieces, PendingFile& pending, FileFailure* failure)
{
    pending.temporaryPath.Clear();
    if (!MayFollowOutputLink(path)) {
        Failed(failure, path, LastSystemError());
        return false;
    }
    // Messages name the path as given; the new file goes where writing to it would land. What the
    // pending file needs is had before the new file is made, so that nothing can fail between.
    pending.path.Assign(path);
    pending.target = WriteTargetOf(path);
    // Until it is in place or gone, a signal that ends the program removes the temporary file; none
    // may come between its making and its naming.
    FileHandle file = kNoFile;
    uint32_t code = 0;
    {
        const InterruptsHeld held;
        file = CreateTemporaryBeside(pending.target.Text(), pending.temporaryPath);
        code = LastSystemError();
        if (file != kNoFile) RemoveOnInterrupt(pending.temporaryPath.Text());
    }
    if (file == kNoFile) {
        pending.temporaryPath.Clear();
        Failed(failure, path, code);
        return false;
    }
    bool written = false;
    try {
        written = WriteTemporary(file, pending.temporaryPath, path, pieces, failure);
    } catch (...) {
        DiscardWholeFile(pending);
        throw;
    }
    if (!written) pending.temporaryPath.Clear();
    return written;
}

namespace {

// One piece: the whole data, then the end.
struct WholePiece {
    const void* data;
    uint32_t length;
};

bool NextWholePiece(void* context, const void** data, uint32_t* length)
{
    WholePiece& piece = *static_cast<WholePiece*>(context);
    *data = piece.data;
    *length = piece.length;
    piece.length = 0;
    return true;
}

}  // namespace

bool PrepareWholeFile(const char* path, const void* data, int32_t length, PendingFile& pending, FileFailure* failure)
{
    WholePiece piece{data, static_cast<uint32_t>(length)};
    return PrepareFileInPieces(path, FilePieces{NextWholePiece, &piece}, pending, failure);
}

bool CommitWholeFile(PendingFile& pending, FileFailure* failure)
{
    if (pending.temporaryPath.Length() == 0) return false;
    bool replaced = false;
    try {
        replaced = ReplaceFileWith(pending.temporaryPath.Text(), pending.target.Text());
    } catch (...) {
        DiscardWholeFile(pending);  // whatever stopped the replace, no stray file stays
        throw;
    }
    if (!replaced) {
        const uint32_t code = LastSystemError();
        DiscardWholeFile(pending);
        Failed(failure, pending.path.Text(), code);
        return false;
    }
    KeepOnInterrupt(pending.temporaryPath.Text());
    pending.temporaryPath.Clear();
    return true;
}

void DiscardWholeFile(PendingFile& pending)
{
    if (pending.temporaryPath.Length() == 0) return;
    DeleteFileAt(pending.temporaryPath.Text());
    KeepOnInterrupt(pending.temporaryPath.Text());
    pending.temporaryPath.Clear();
}

bool WriteWholeFile(const char* path, const void* data, int32_t length, FileFailure* failure)
{
    PendingFile pending;
    return PrepareWholeFile(path, data, length, pending, failure) && CommitWholeFile(pending, failure);
}
