// The limits a conversion is measured against: have the whole file in memory the way the program
// has its input (mapped where the system maps it), and pass over it once, counting '<' with
// memchr. With --write OUT SIZE it then writes SIZE bytes to OUT as the program writes its output
// (a temporary file beside it, fsync, rename, fsync of the folder): the least any converter that
// writes durably must do. --read reads the file into a heap block instead of mapping it, as the
// program did before; --plain reads into an ordinary buffer (fread into a vector), as most
// programs would.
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
    int next = 1;
    const bool plain = argc == 3 && std::strcmp(argv[1], "--plain") == 0;
    const bool read = argc > next + 1 && std::strcmp(argv[next], "--read") == 0;
    if (read) ++next;
    const bool write = argc == next + 4 && std::strcmp(argv[next], "--write") == 0;
    if (argc != next + 1 && !plain && !write) {
        std::fprintf(stderr, "usage: scan-limit [--plain | [--read] [--write OUT SIZE]] FILE\n");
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
    FileFailure failure;
    if (read) {
        int32_t size = 0;
        char* buffer = ReadWholeFile(path, &size, &failure);
        if (buffer == nullptr) return 1;
        std::printf("%zu\n", CountOpenings(buffer, buffer + size));
        std::free(buffer);
    } else {
        FileText text;
        if (!ReadFileText(path, text, &failure) || text.text == nullptr) return 1;
        std::printf("%zu\n", CountOpenings(text.text, text.text + text.size));
    }
    if (write) {
        // The output's bytes come from a block as the program's image does.
        const int32_t length = static_cast<int32_t>(std::atol(argv[next + 2]));
        void* image = AllocateZeroedBlock(static_cast<size_t>(length));
        if (image == nullptr || !WriteWholeFile(argv[next + 1], image, length, &failure)) return 1;
        std::free(image);
    }
    return 0;
}
