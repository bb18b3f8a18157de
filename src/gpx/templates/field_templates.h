// Filling the five text templates of a waypoint from its child elements.
//
// A template mixes constant text and placeholders (see placeholders.h), whose tag names a child
// element. A child fills the first placeholder of its name in each template, raw: CDATA markers
// go, '|' becomes a blank, entity references stay. Placeholders left unfilled are removed and
// their tags noted as missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpx/templates/device_line.h"
#include "gpx/scanner/markup_scanner.h"
#include "gpx/templates/missing_tags.h"
#include "model/waypoint_record.h"
#include "support/string_list.h"
#include "support/text_string.h"

// Category, Name, Additional Info Lines 1 to 3: one template per text field.
constexpr int kTemplateCount = kTextFieldCount;

// What filling needs between waypoints. It fills a waypoint in one of three ways:
// - From plans, nearly always: the templates are taken apart once (again whenever their list's
//   revision changes) into constant text and placeholders, and a waypoint's children are only
//   matched against the planned tags and copied into the fields. No template is copied.
// - From texts, when a child's prepared text still holds a '<' (it can then form a placeholder
//   with what follows it), or a template has more than kMostPlannedPlaceholders placeholders:
//   the templates are copied and each child replaces the first placeholder of its name, as the
//   rule reads.
// - As pieces (template_pieces.h), within the texts way, once a template grows to
//   kPiecesFromLength bytes: filling it as one text would read all of it for every child.
struct TemplateFiller {
    // Tags are hashed under tagHashBase (ProcessTagHashBase() but in tests).
    TemplateFiller(const StringList& fieldTemplates, StringList& missingTagList, uint64_t hashBase)
        : templates(fieldTemplates), tagHashBase(hashBase), missing(missingTagList, hashBase)
    {
    }
    TemplateFiller(const TemplateFiller&) = delete;
    TemplateFiller& operator=(const TemplateFiller&) = delete;

    static constexpr int32_t kMostPlannedPlaceholders = 64;
    static constexpr size_t kPiecesFromLength = 512;

    const StringList& templates;
    const uint64_t tagHashBase;
    MissingTags missing;

    // The plans: per template its text and its pieces, and every placeholder of the five, template
    // by template, each in order: what a child's name is compared with.
    struct PlanPiece {
        bool placeholder;
        int32_t begin, length;  // in the template's text: the constant text, or the tag
    };
    struct Plan {
        std::string text;
        std::vector<PlanPiece> pieces;
        int32_t placeholders = 0;
    };
    struct PlannedTag {
        const char* tag;
        int32_t length;
        int32_t templateIndex, slot;
    };
    Plan plans[kTemplateCount];
    std::vector<PlannedTag> plannedTags;
    uint64_t plannedRevision = 0;  // of templates; 0 before the first plan
    bool plansUsable = false;

    // Scratch space of one waypoint, kept between waypoints so that filling allocates nothing.
    struct ChildView {
        TextView name;
        TextView inner;
    };
    struct FilledText {
        const char* begin;   // the child's inner text, or null when prepared
        int32_t preparedAt;  // else its offset in prepared
        int32_t length;
    };
    std::vector<ChildView> children;
    std::string prepared;        // the children's texts that needed preparing, end to end
    std::vector<TextView> line;  // a field's pieces, for the device's line
    // A slot is filled when it carries this waypoint's stamp, so nothing needs clearing per waypoint.
    uint32_t stamp = 0;
    uint32_t filledIn[kTemplateCount][kMostPlannedPlaceholders] = {};
    FilledText fills[kTemplateCount][kMostPlannedPlaceholders] = {};
};

// Fills category, pointName and info1..info3 of a zero-filled record from the filler's templates
// and the inner text of its wpt element, read through the text's index cache. recordNumber tells
// waypoints apart in the missing tags' counts. 1 when the walk over the children ended normally, 0 when malformed
// markup cut it short. With a text conversion, every child text goes through it, and each field
// is written as the device shows it (device_line.h).
// The children named before the element's own: texts the templates may name beside them
// ("@number", "@trk:name"), which fill placeholders as children do; no XML name starts with '@'.
int ApplyFieldTemplates(TemplateFiller& filler, WaypointRecord& record, int32_t recordNumber, TextView innerText,
                        TextIndexCache& cache, const TextConversion* conversion = nullptr,
                        const TemplateFiller::ChildView* before = nullptr, size_t beforeCount = 0);

// Every '|' becomes a blank, in place.
void ReplacePipes(TextString& text);
