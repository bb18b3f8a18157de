// The collection with templates over arbitrary bytes: the first lines are the five templates,
// the rest is the GPX text. The fast collection must give the literal one's records and tags,
// with one thread and with several.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpx/collection/waypoint_collection.h"
#include "literal_gpx.h"
#include "own_context.h"

struct Outcome {
    int result;
    std::string records;
    std::vector<std::string> missing;
};

static Outcome Run(const std::vector<std::string>& templates, const char* text, bool literally, int threads = 1)
{
    OwnContext own(templates, 9);
    // Several threads on chunks of a few bytes, so that chunks begin and end everywhere.
    own.context.threads = threads;
    own.context.leastChunk = 8;
    Outcome outcome;
    outcome.result = literally ? literal::CollectWaypoints(text, {own.templates, 9, own.table, own.missing})
                               : own.Collect(text);
    outcome.records = own.RecordBytes();
    outcome.missing = own.MissingTagNames();
    return outcome;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    input = input.c_str();
    std::vector<std::string> templates;
    size_t at = 0;
    for (int i = 0; i < 5; ++i) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        templates.push_back(input.substr(at, end - at));
        // The literal reader knows the rules of the children only: "<@file>" and "<@number>",
        // which the reader fills from beside them, would count as missing there.
        std::replace(templates.back().begin(), templates.back().end(), '@', '_');
        at = end < input.size() ? end + 1 : end;
    }
    const char* text = input.c_str() + at;
    Outcome slow = Run(templates, text, true);
    for (int threads : {1, 3}) {
        Outcome fast = Run(templates, text, false, threads);
        if (fast.result != slow.result || fast.records != slow.records || fast.missing != slow.missing) std::abort();
    }
    return 0;
}
