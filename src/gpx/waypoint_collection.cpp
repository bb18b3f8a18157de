#include "gpx/waypoint_collection.h"

#include <cstring>
#include <new>

#include "app/app_state.h"
#include "gpx/coordinates.h"
#include "gpx/field_templates.h"

namespace {

enum : int { kWalkFailed = 0, kWalkDone = 1 };

int AddWaypoint(const ElementView& element)
{
    WaypointRecord* record = AddZeroedRecord(WaypointTable);
    if (record == nullptr) throw std::bad_alloc();  // as any other growth that runs out of memory
    // The first lon and the first lat, in one pass over the attributes; either one missing
    // fails the walk.
    TextView lon, lat;
    bool hasLon = false, hasLat = false;
    const char* position = nullptr;
    AttributeView attribute;
    while (!(hasLon && hasLat) && element.NextAttribute(position, attribute)) {
        if (!hasLon && attribute.name.EqualsLiteral("lon")) {
            lon = attribute.value;
            hasLon = true;
        } else if (!hasLat && attribute.name.EqualsLiteral("lat")) {
            lat = attribute.value;
            hasLat = true;
        }
    }
    if (!hasLon || !hasLat) return kWalkFailed;
    MapPoint point = ProjectLonLat(lon.begin, lon.end, lat.begin, lat.end);
    record->x = point.x;
    record->y = point.y;
    record->icon = static_cast<uint16_t>(IconNumber);
    record->kind = kWaypointKind;
    ApplyFieldTemplates(*record, element.innerText);
    return kWalkDone;
}

// One level of the walk; the inner texts of non-waypoint elements are walked one level deeper.
int WalkLevel(const char* begin, const char* end, int level)
{
    if (level > kMaximumWalkLevel) return kWalkFailed;
    ElementView element;
    const char* cursor = begin;
    for (;;) {
        int found = ScanNextElement(cursor, end, element);
        if (found == kScanNoElement) return kWalkDone;
        if (found == kScanMalformed) return kWalkFailed;
        if (element.elementName.EqualsLiteral("wpt")) {
            if (AddWaypoint(element) == kWalkFailed) return kWalkFailed;
        } else if (!element.innerText.Empty()) {
            // Text without elements walks to nothing, unless it lies too deep to be walked at all.
            if (element.textOnly && level < kMaximumWalkLevel) continue;
            if (WalkLevel(element.innerText.begin, element.innerText.end, level + 1) == kWalkFailed) {
                return kWalkFailed;
            }
        }
    }
}

}  // namespace

int CollectWaypoints(const char* begin, const char* end)
{
    ScanBuffer index(begin, end);
    ReserveRecordsForText(WaypointTable, static_cast<size_t>(end - begin));
    return WalkLevel(begin, end, 1);
}

int CollectWaypoints(const char* text) { return CollectWaypoints(text, text + std::strlen(text)); }
