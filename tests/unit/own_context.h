// A conversion context of the test's own: templates, a record table, missing tags and a map
// window that no global of the program holds, for tests of the reader that need no run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpx/collection/conversion_context.h"
#include "gpx/collection/waypoint_collection.h"

struct OwnContext {
    // The program's default templates unless others are given.
    explicit OwnContext(const std::vector<std::string>& templateTexts = {"<type>", "<name>", "<desc>", "", ""},
                        int32_t icon = 9)
        : context(Templates(templateTexts), icon, table, missing, window)
    {
    }
    ~OwnContext() { ReleaseRecords(table); }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;

    int Collect(const std::string& text, WalkFailure* failure = nullptr)
    {
        return CollectWaypoints(text.data(), text.data() + text.size(), context, failure);
    }

    StringList templates, missing;
    WaypointTableData table;
    MapWindow window{};
    ConversionContext context;

private:
    const StringList& Templates(const std::vector<std::string>& texts)
    {
        for (const std::string& text : texts) templates.Add(text.c_str());
        return templates;
    }
};
