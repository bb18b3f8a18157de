// zdr-dump: shows what .zdr files hold and checks their layout; --gpx writes the points as GPX.
// Exit status: 0 when every file is sound, 1 when one breaks a rule, 2 when one cannot be read
// or the command line is wrong.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/text_utils.h"
#include "zdr_decoder.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

const char kUsage[] =
    "Usage: zdr-dump [--json | --gpx] FILE.zdr...   (- reads standard input)\n"
    "Shows what each .zdr file holds and checks every rule of its layout.\n"
    "\n"
    "      --json     the content as JSON (one file)\n"
    "      --gpx      the points as a GPX 1.1 document (one file)\n"
    "      --codepage N  read the texts in code page N (as --device-text wrote them)\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "\n"
    "Exit status: 0 when every file is sound, 1 when one breaks a rule, 2 when one cannot be read.\n";

// A database is never larger than this: 65,533 blocks of 1024 bytes and the records before them.
constexpr long long kLargestDatabase = 80LL << 20;

// A text in code page N as UTF-8, through the system's converter; false when it has none.
bool CodePageToUtf8(const std::string& codePage, std::string& text)
{
#ifdef _WIN32
    const UINT from = static_cast<UINT>(std::strtoul(codePage.c_str(), nullptr, 10));
    if (!IsValidCodePage(from)) return false;
    if (text.empty()) return true;
    const int units = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &utf8[0], bytes, nullptr, nullptr);
    text.swap(utf8);
    return true;
#else
    iconv_t converter = iconv_open("UTF-8", ("CP" + codePage).c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    std::string utf8;
    char* in = const_cast<char*>(text.data());  // iconv's own signature: it reads through it only
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char chunk[1024];
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        const size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
        utf8.append(chunk, static_cast<size_t>(out - chunk));
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            utf8 += "\xEF\xBF\xBD";  // a byte the code page does not read
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    text.swap(utf8);
    return true;
#endif
}

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "zdr-dump: %s\nTry 'zdr-dump --help'.\n", ShownOnTerminal(problem).c_str());
    return 2;
}

// Standard input's bytes, whatever it is (a pipe from zendro-create -o -, a file), up to one more
// than any database holds.
bool ReadStandardInput(std::vector<uint8_t>& bytes, std::string& problem)
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > static_cast<size_t>(kLargestDatabase)) {
            problem = "larger than any .zdr file can be";
            return false;
        }
    }
    if (std::ferror(stdin)) {
        problem = std::strerror(errno);
        return false;
    }
    return true;
}

// The file's bytes, from regular files only: a folder, a FIFO or a device would block, fail
// half-way or never end. "-" is standard input.
bool ReadDatabaseFile(const char* path, std::vector<uint8_t>& bytes, std::string& problem)
{
    if (std::strcmp(path, "-") == 0) return ReadStandardInput(bytes, problem);
    struct stat info;
    if (stat(path, &info) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
        return false;
    }
    if (info.st_size > kLargestDatabase) {
        problem = "larger than any .zdr file can be";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot be read";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool json = false, gpx = false, optionsEnded = false;
    std::string codePage;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            paths.push_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(argument, "--json") == 0) {
            json = true;
        } else if (std::strcmp(argument, "--gpx") == 0) {
            gpx = true;
        } else if (std::strcmp(argument, "--codepage") == 0 || std::strncmp(argument, "--codepage=", 11) == 0) {
            if (argument[10] == '=') {
                codePage = argument + 11;
            } else if (i + 1 < argc) {
                codePage = argv[++i];
            } else {
                return UsageError("--codepage needs a value");
            }
            std::string probe;
            if (codePage.empty() || codePage.find_first_not_of("0123456789") != std::string::npos ||
                !CodePageToUtf8(codePage, probe)) {
                return UsageError("no converter from code page " + codePage + " on this system");
            }
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0) {
            std::printf("zdr-dump %s\n", ZENDRO_VERSION);
            return 0;
        } else {
            return UsageError(std::string("unknown option ") + argument);
        }
    }
    if (paths.empty()) return UsageError("no .zdr file given");
    if (json && gpx) return UsageError("--json and --gpx exclude each other");
    if ((json || gpx) && paths.size() > 1) return UsageError("--json and --gpx take one file");
    int status = 0;
    int standardInputs = 0;
    for (const char* path : paths) standardInputs += std::strcmp(path, "-") == 0 ? 1 : 0;
    if (standardInputs > 1) return UsageError("standard input (-) can be read only once");
    for (const char* given : paths) {
        const char* path = std::strcmp(given, "-") == 0 ? "(standard input)" : given;
        std::vector<uint8_t> bytes;
        std::string problem;
        if (!ReadDatabaseFile(given, bytes, problem)) {
            std::fprintf(stderr, "%s: %s\n", ShownOnTerminal(path).c_str(), problem.c_str());
            status = 2;
            continue;
        }
        DecodedDatabase database = DecodeDatabase(bytes.data(), bytes.size());
        if (database.notADatabase) {
            // Nothing of it is shown: a header read from another kind of file would be made up.
            std::fprintf(stderr, "%s: not a .zdr database\n", ShownOnTerminal(path).c_str());
            status = 2;
            continue;
        }
        if (!codePage.empty()) {
            for (DecodedPoint& point : database.points) {
                for (std::string& line : point.lines) CodePageToUtf8(codePage, line);
            }
        }
        std::string text;
        if (gpx) {
            text = DescribeDatabaseAsGpx(database);
        } else if (json) {
            text = DescribeDatabaseAsJson(database, !codePage.empty());
        } else {
            // For people on a terminal: a database's texts may hold bytes that it would obey. Each
            // line on its own, so that the description's own line ends stay line ends.
            const std::string described = DescribeDatabase(database);
            for (size_t at = 0; at < described.size();) {
                size_t end = described.find('\n', at);
                if (end == std::string::npos) end = described.size();
                text += ShownOnTerminal(described.substr(at, end - at));
                if (end < described.size()) text += '\n';
                at = end + 1;
            }
            if (paths.size() > 1) text.insert(0, "==> " + ShownOnTerminal(path) + " <==\n");
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Each broken rule once, on standard error, named by the file.
        for (const std::string& violation : database.violations) {
            std::fprintf(stderr, "%s: %s\n", ShownOnTerminal(path).c_str(), ShownOnTerminal(violation).c_str());
        }
        for (const std::string& warning : database.warnings) {
            std::fprintf(stderr, "%s: warning: %s\n", ShownOnTerminal(path).c_str(), ShownOnTerminal(warning).c_str());
        }
        if (!database.violations.empty() && status == 0) status = 1;
    }
    return status;
}
