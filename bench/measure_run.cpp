// Runs one command and reports its wall time and peak resident memory on stderr as
// "SECONDS PEAK_BYTES EXIT_CODE"; the command's own stdout passes through, its stderr is dropped.
//
// The benchmark cannot ask for the peak itself: a child's peak starts from the resident size of
// the process it was forked from, and the Python script's own 14 MB would stand in for the peak
// of every small run. Forked from this small program, the command's figure is its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

static double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: measure-run COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("measure-run: fork");
        return 2;
    }
    if (child == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("measure-run: wait4");
        return 2;
    }
    const double elapsed = Now() - start;
#ifdef __APPLE__
    const long long peak = static_cast<long long>(usage.ru_maxrss);  // bytes there
#else
    const long long peak = static_cast<long long>(usage.ru_maxrss) * 1024;
#endif
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::fprintf(stderr, "%.6f %lld %d\n", elapsed, peak, code);
    return 0;
}
