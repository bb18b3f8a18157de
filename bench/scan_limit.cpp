// The limits a conversion is measured against: read the whole file into memory, the same way the
// program reads its input, and pass over it once, counting '<' with memchr. With --write OUT SIZE
// it then writes SIZE bytes to OUT as the program writes its output (a temporary file beside it,
// fsync, rename, fsync of the folder): the least any converter that writes durably must do. With
// --plain it reads into an ordinary buffer instead (fread into a vector), as most programs would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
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
    bool write = argc == 5 && std::strcmp(argv[1], "--write") == 0;
    if (argc != 2 && !plain && !write) {
        std::fprintf(stderr, "usage: scan-limit [--plain | --write OUT SIZE] FILE\n");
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
    FileFailure failure;
    char* buffer = ReadWholeFile(path, &size, &failure);
    if (buffer == nullptr) return 1;
    std::printf("%zu\n", CountOpenings(buffer, buffer + size));
    std::free(buffer);
    if (write) {
        // The output's bytes come from a block as the program's image does.
        const int32_t length = static_cast<int32_t>(std::atol(argv[3]));
        void* image = AllocateZeroedBlock(static_cast<size_t>(length));
        if (image == nullptr || !WriteWholeFile(argv[2], image, length, &failure)) return 1;
        std::free(image);
    }
    return 0;
}
