// The walk, the template filling and the writer over the program's globals, tied together as a
// conversion run ties them: for tests and fuzz targets that drive the core directly.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/app_state.h"
#include "database/database_writer.h"
#include "gpx/collection/conversion_context.h"
#include "gpx/templates/field_templates.h"
#include "gpx/collection/waypoint_collection.h"

// Kept for the whole process, as the run's context is for its run: tests read its missing-tag
// counts after a walk. Its icon number follows IconNumber at every call.
inline ConversionContext& GlobalsContext()
{
    static ConversionContext context(FieldTemplates, IconNumber, WaypointTable, MissingTagList, MapBounds);
    context.iconNumber = IconNumber;
    return context;
}

inline int CollectIntoGlobals(const char* begin, const char* end, WalkFailure* failure = nullptr,
                              int32_t recordLimit = INT32_MAX)
{
    ConversionContext& context = GlobalsContext();
    context.recordLimit = recordLimit;
    return CollectWaypoints(begin, end, context, failure);
}

inline int CollectIntoGlobals(const char* text) { return CollectIntoGlobals(text, text + std::strlen(text)); }

// One wpt element's inner text into a zero-filled record, as the walk fills the table's last record.
inline int FillFromGlobals(WaypointRecord& record, const char* innerText)
{
    const char* end = innerText + std::strlen(innerText);
    TextIndexCache buffer(innerText, end);
    return ApplyFieldTemplates(GlobalsContext().filler, record, WaypointTable.recordCount, TextView{innerText, end},
                               buffer);
}

inline int32_t WaypointsLackingTag(int32_t entry) { return WaypointsLackingTag(GlobalsContext().filler.missing, entry); }

// The image of a table as the writer builds it; MapBounds receives its window.
inline uint8_t* ImageOfTable(const WaypointRecord* records, int32_t count, const char* path, int32_t* size)
{
    return BuildDatabaseImage(records, count, path, size, MeasureTable(records, count), MapBounds);
}

inline int WriteTable(const WaypointRecord* records, int32_t count, const char* path)
{
    return WriteDatabase(records, count, path, MeasureTable(records, count), MapBounds);
}
