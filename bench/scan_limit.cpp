// The limit a conversion is measured against: read the whole file into memory, the
// same way the program reads its input, and pass over it once, counting '<' with memchr.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/whole_file.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan-limit FILE\n");
        return 2;
    }
    int32_t size = 0;
    char* buffer = ReadWholeFile(argv[1], &size, 0);
    if (buffer == nullptr) return 1;
    size_t count = 0;
    const char* p = buffer;
    const char* end = p + size;
    while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
        ++count;
        ++p;
    }
    std::printf("%zu\n", count);
    std::free(buffer);
    return 0;
}
