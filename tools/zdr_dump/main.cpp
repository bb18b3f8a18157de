// zdr-dump: shows what a .zdr file holds and checks its layout; --gpx writes its points as GPX.
// Exit status: 0 for a sound file, 1 when a rule is broken, 2 when the file cannot be read.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zdr_decoder.h"

int main(int argc, char** argv)
{
    bool json = false, gpx = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--gpx") == 0) {
            gpx = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: zdr-dump [--json | --gpx] FILE.zdr\n");
            return 0;
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "usage: zdr-dump [--json | --gpx] FILE.zdr\n");
            return 2;
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr, "usage: zdr-dump [--json | --gpx] FILE.zdr\n");
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", path);
        return 2;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DecodedDatabase database = DecodeDatabase(bytes.data(), bytes.size());
    std::string text = gpx ? DescribeDatabaseAsGpx(database) : json ? DescribeDatabaseAsJson(database)
                                                                    : DescribeDatabase(database);
    std::fwrite(text.data(), 1, text.size(), stdout);
    for (const std::string& violation : database.violations) std::fprintf(stderr, "%s: %s\n", path, violation.c_str());
    for (const std::string& warning : database.warnings) std::fprintf(stderr, "%s: warning: %s\n", path, warning.c_str());
    return database.violations.empty() ? 0 : 1;
}
