// The limit a conversion is measured against: read the whole file into memory and
// pass over it once, counting '<' with memchr.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan-limit FILE\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) return 1;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    if (std::fread(buffer.data(), 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) return 1;
    std::fclose(file);
    size_t count = 0;
    const char* p = buffer.data();
    const char* end = p + size;
    while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
        ++count;
        ++p;
    }
    std::printf("%zu\n", count);
    return 0;
}
