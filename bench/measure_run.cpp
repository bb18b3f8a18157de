// Runs one command and reports its wall time and peak resident memory on stderr as
// "SECONDS PEAK_BYTES EXIT_CODE"; the command's own stdout passes through, its stderr is dropped.
//
// The benchmark cannot ask for the peak itself: a child's peak starts from the resident size of
// the process it was forked from, and the Python script's own 14 MB would stand in for the peak
// of every small run. Forked from this small program, the command's figure is its own.
//
// With --prime BYTES it first touches and releases that much memory, outside the time. A virtual
// machine that hands idle free memory back to its host (free page reporting) makes the next
// process that takes it wait for the host, at about 1 GB/s here against 6 to 10 GB/s for memory
// just released; without priming, that cost lands on whichever command of a round needs more
// memory than the one before it gave back.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Takes fresh pages from the kernel, writes one byte in each and gives them back.
static void PrimeMemory(size_t bytes)
{
    if (bytes == 0) return;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
#ifdef MADV_HUGEPAGE
    madvise(block, bytes, MADV_HUGEPAGE);  // the program's large buffers ask for large pages too
#endif
    const long page = sysconf(_SC_PAGESIZE);
    volatile char* bytesOf = static_cast<char*>(block);
    for (size_t i = 0; i < bytes; i += static_cast<size_t>(page)) bytesOf[i] = 1;
    munmap(block, bytes);
}

int main(int argc, char** argv)
{
    size_t prime = 0;
    if (argc >= 3 && std::strcmp(argv[1], "--prime") == 0) {
        prime = std::strtoull(argv[2], nullptr, 10);
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: measure-run [--prime BYTES] COMMAND [ARGUMENT...]\n");
        return 2;
    }
    PrimeMemory(prime);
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
