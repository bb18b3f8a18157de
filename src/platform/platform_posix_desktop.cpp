// POSIX systems (Linux): the desktop's opener.
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/platform.h"
// ---- Desktop ---------------------------------------------------------------------------------

const char* ShellOpenerName()
{
#ifdef __APPLE__
    return "open";
#else
    return "xdg-open";
#endif
}

// Waits for the opener, so that its failure can be told.
ShellOutcome NativeOpenWithShell(const char* file, const char* folder)
{
    const char* opener = ShellOpenerName();
    // A relative path names the file from where we stand, not from folder, where the opener
    // starts; made absolute it also cannot be taken for one of the opener's options.
    TextString path(file);
    if (file[0] != '/') {
        std::unique_ptr<char, void (*)(void*)> here(getcwd(nullptr, 0), std::free);
        if (here == nullptr) return {ShellOutcome::kSystemError, static_cast<uint32_t>(errno)};
        path = TextString::Concatenate(TextString::Concatenate(TextString(here.get()), "/"), path);
    }
    // The child tells through a pipe why it could not start the opener; a pipe that closes
    // without a word means the opener runs (the pipe closes on exec).
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {ShellOutcome::kSystemError, static_cast<uint32_t>(errno)};
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        int failure = 0;
        if (folder[0] != '\0' && chdir(folder) != 0) {
            failure = errno;
        } else {
            // An argument vector, never a shell: the path reaches the opener as one word.
            char* const arguments[] = {const_cast<char*>(opener), const_cast<char*>(path.Text()), nullptr};
            execvp(opener, arguments);
            failure = errno;
        }
        ssize_t written = write(report[1], &failure, sizeof failure);
        (void)written;
        _exit(127);
    }
    close(report[1]);
    if (child < 0) {
        const int code = errno;
        close(report[0]);
        return {ShellOutcome::kSystemError, static_cast<uint32_t>(code)};
    }
    int failure = 0;
    ssize_t got;
    while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {}
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (got == static_cast<ssize_t>(sizeof failure))
        return {ShellOutcome::kOpenerNotStarted, static_cast<uint32_t>(failure)};
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        return {ShellOutcome::kOpenerExited, static_cast<uint32_t>(WEXITSTATUS(status))};
    }
    if (WIFSIGNALED(status)) return {ShellOutcome::kOpenerSignalled, static_cast<uint32_t>(WTERMSIG(status))};
    return {ShellOutcome::kOpened, 0};
}
