// A conversion context of the test's own: templates, a record table and missing tags that no
// global of the program holds, for tests and fuzz targets of the reader and the
// writer that need no run.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gpx/collection/conversion_context.h"
#include "gpx/collection/waypoint_collection.h"

struct OwnContext {
    // The program's default templates (for none given) and icon unless others are given; tags
    // hashed under the process's base unless another is given (1 makes tags of the same bytes in
    // another order collide).
    explicit OwnContext(const std::vector<std::string>& templateTexts = {}, int32_t icon = 9,
                        uint64_t tagHashBase = ProcessTagHashBase())
        : context(Templates(templateTexts), icon, table, missing, tagHashBase)
    {
    }
    ~OwnContext() { ReleaseRecords(table); }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;

    int Collect(const std::string& text, WalkFailure* failure = nullptr)
    {
        return CollectWaypoints(text.data(), text.data() + text.size(), context, failure);
    }
    int Collect(const char* begin, const char* end, WalkFailure* failure = nullptr)
    {
        return CollectWaypoints(begin, end, context, failure);
    }

    // One wpt element's inner text into a zero-filled record, as the walk fills the table's last record.
    int Fill(WaypointRecord& record, const char* innerText)
    {
        const char* end = innerText + std::strlen(innerText);
        TextIndexCache cache(innerText, end, context.filler.tagHashBase);
        return ApplyFieldTemplates(context.filler, record, table.recordCount, TextView{innerText, end}, cache);
    }

    std::vector<std::string> MissingTagNames() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < missing.Count(); ++i) names.push_back(missing.ItemAt(i));
        return names;
    }

    // The table's records as filled, byte for byte.
    std::string RecordBytes() const
    {
        std::string bytes;
        for (int32_t i = 0; i < table.recordCount; ++i) {
            const WaypointRecord record = UnpackRecord(*table.records[i]);
            bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
        }
        return bytes;
    }

    StringList templates, missing;
    WaypointTableData table;
    ConversionContext context;

private:
    const StringList& Templates(const std::vector<std::string>& texts)
    {
        static const std::vector<std::string> kProgramDefaults = {"<type>", "<name>", "<desc>", "", ""};
        for (const std::string& text : texts.empty() ? kProgramDefaults : texts) templates.Add(text.c_str());
        return templates;
    }
};
