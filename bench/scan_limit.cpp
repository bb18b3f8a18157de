// The limit a conversion is measured against: read the whole file into memory, the
// same way the program reads its input, and pass over it once, counting '<' with memchr.
// With --plain it reads into an ordinary buffer instead (fread into a vector), as most
// programs would: the table shows both, so that what the reading itself gains is visible.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/whole_file.h"

static size_t CountOpenings(const char* p, const char* end)
{
    size_t count = 0;
    while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
        ++count;
        ++p;
    }
    return count;
}

int main(int argc, char** argv)
{
    bool plain = argc == 3 && std::strcmp(argv[1], "--plain") == 0;
    if (argc != 2 && !plain) {
        std::fprintf(stderr, "usage: scan-limit [--plain] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    if (plain) {
        std::FILE* file = std::fopen(path, "rb");
        if (file == nullptr) return 1;
        std::fseek(file, 0, SEEK_END);
        long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        if (std::fread(buffer.data(), 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) return 1;
        std::fclose(file);
        std::printf("%zu\n", CountOpenings(buffer.data(), buffer.data() + size));
        return 0;
    }
    int32_t size = 0;
    char* buffer = ReadWholeFile(path, &size, 0);
    if (buffer == nullptr) return 1;
    std::printf("%zu\n", CountOpenings(buffer, buffer + size));
    std::free(buffer);
    return 0;
}
