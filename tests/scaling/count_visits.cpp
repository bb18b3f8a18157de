// Walks a GPX file as a conversion does and prints how many bytes and remembered entries the
// reader visited: work that can be compared across inputs without a clock.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gpx/scanner/markup_scanner.h"
#include "gpx/collection/waypoint_collection.h"
#include "own_context.h"
#include "platform/whole_file.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: count-visits FILE.gpx\n");
        return 2;
    }
    int32_t size = 0;
    FileFailure unread;
    std::unique_ptr<char, void (*)(void*)> text(ReadWholeFile(argv[1], &size, &unread), std::free);
    if (text == nullptr) return 1;
    OwnContext own;  // the program's default templates and icon
    WalkFailure failure;
    const char* end = EndOfFileText(text.get(), static_cast<size_t>(size), &failure);
    int walked = end != nullptr ? own.Collect(text.get(), end, &failure) : 0;
    std::printf("%llu %d %d\n", static_cast<unsigned long long>(ScannerVisits), walked, own.table.recordCount);
    return 0;
}
