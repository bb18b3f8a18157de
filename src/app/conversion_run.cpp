#include "app/conversion_run.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/conversion_settings.h"
#include "database/database_writer.h"
#include "database/table_split.h"
#include "gpx/collection/point_repeats.h"
#include "gpx/collection/walk_report.h"
#include "gpx/collection/waypoint_collection.h"
#include "gpx/scanner/tag_hash.h"
#include "gpx/templates/field_templates.h"
#include "platform/platform.h"
#include "platform/whole_file.h"
#include "support/text_utils.h"
#include "support/worker_pool.h"

const char kProgramCaption[] = "Zendro Create";

void ShowInfoMessage(const char* text) { ShowMessageBox(text, kProgramCaption, kBoxInformation); }

namespace {

void ReportInBoxes(const RunReport& report)
{
    switch (report.kind) {
    case RunReport::kWarning:
    case RunReport::kRefusal:
    case RunReport::kRunFailure: ShowInfoMessage(report.text); break;
    case RunReport::kDetail: break;
    case RunReport::kFileFailure: ShowSystemErrorBox(SystemErrorText(report.code).Text(), report.path); break;
    case RunReport::kWritten: ShowMessageBox(report.text, kProgramCaption, kBoxOk); break;
    }
}

int AskInABox(const char* question, int answered)
{
    return answered != 0 ? answered : ShowMessageBox(question, kProgramCaption, kBoxYesNo);
}

const RunReporter kPlainBoxes = {ReportInBoxes, AskInABox};

}  // namespace

const RunReporter& PlainBoxReporter() { return kPlainBoxes; }

namespace {

// Where the inputs of the run came from, to keep an output from replacing one of them.
struct InputSource {
    std::string path;  // empty for standard input
    bool standardInput;
};

// One file of the output: where it goes, and the run of the table it holds.
struct OutputFile {
    TextString path;
    TablePart part;
    TextString title;  // of the database inside
};

// One run: what it was given, the table it fills, and what it tells and returns.
struct Run {
    Run(const ConversionChoices& given, const StringList& defaults)
        : choices(given),
          reporter(given.reporter != nullptr ? *given.reporter : PlainBoxReporter()),
          templates(given.templates != nullptr ? *given.templates : defaults),
          workers(given.threads)
    {
        workers.onStart = KeepInterruptsFromThisThread;
    }
    ~Run() { ReleaseRecords(table); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    const ConversionChoices& choices;
    const RunReporter& reporter;
    const StringList& templates;
    ConversionOutcome outcome;
    WaypointTableData table;
    std::vector<InputSource> sources;
    std::string inputName;                             // the input as messages name it now
    std::string outputPath;                            // the output file (or "-"), as messages name it
    std::unordered_set<std::string> missingTagsKnown;  // those in outcome.missingTags
    std::unique_ptr<PointRepeats> repeats;             // the points kept, with dedupe: across a merge's inputs
    WorkerPool workers;                                // for the long texts' searches, as they need them

    std::unordered_set<std::string> replacing;  // the outputs that hold data, as the question found them

    // Whether a file the rules refuse may be offered a way on instead.
    bool MayOffer() const { return reporter.offer != nullptr && !choices.dryRun; }

    void Tell(RunReport report)
    {
        if (report.kind == RunReport::kWarning) {
            outcome.warnings.push_back(report.text);
            report.path = inputName.c_str();
        }
        if (report.kind == RunReport::kFileFailure) outcome.failures.push_back({report.path, report.code});
        reporter.report(report);
    }
    void TellText(RunReport::Kind kind, const std::string& text)
    {
        RunReport report{kind};
        report.text = text.c_str();
        Tell(report);
    }
    void TellFailure(const char* path, uint32_t code)
    {
        RunReport report{RunReport::kFileFailure};
        report.path = path;
        report.code = code;
        report.output = inputName != path;
        for (const InputSource& source : sources) report.output = report.output && source.path != path;
        report.replacing = report.output && replacing.count(path) > 0;
        Tell(report);
    }
    void TellFailure(const FileFailure& failure) { TellFailure(failure.path.c_str(), failure.code); }
    // The system's code left by the call that failed just now.
    void TellLastFailure(const char* path) { TellFailure(path, LastSystemError()); }
    void TellRefusal(const std::string& text, const char* path, TextPosition at, const std::string& reason)
    {
        RunReport report{RunReport::kRefusal};
        report.text = text.c_str();
        report.path = path;
        report.line = at.line;
        report.column = at.column;
        report.reason = reason.c_str();
        Tell(report);
    }
};

// Metres as they were given: "25", "2.5".
std::string FormattedMetres(double metres)
{
    std::string text = std::to_string(metres);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// "Tag(s) Not Found: cmt,sym", built in one pass: the list may hold many thousands of tags.
std::string MissingTagsMessage(const StringList& missing)
{
    std::string message = "Tag(s) Not Found: ";
    for (int32_t i = 0; i < missing.Count(); ++i) {
        if (i > 0) message += ',';
        message += missing.ItemAt(i);
    }
    return message;
}

// What a run's points are called: by their one kind, or points where it takes several.
struct PointWords {
    const char* singular;  // "track point"
    const char* plural;    // "track points"
    const char* heading;   // "Track Point(s)"
};
PointWords WordsFor(uint8_t kinds)
{
    switch (kinds) {
    case kWaypointElements: return {"waypoint", "waypoints", "Waypoint(s)"};
    case kRoutePointElements: return {"route point", "route points", "Route Point(s)"};
    case kTrackPointElements: return {"track point", "track points", "Track Point(s)"};
    default: return {"point", "points", "Point(s)"};
    }
}

// "trip.gpx: type: 38 of 40 waypoints; name: 7 of 40 waypoints", for the terminal under the
// message: in a run of several files, each detail line says which one it is about.
std::string MissingTagCounts(const std::string& input, const StringList& list, MissingTags& missing, int32_t points,
                             const PointWords& words)
{
    std::string counts = input + ": ";
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (i > 0) counts += "; ";
        counts += list.ItemAt(i);
        counts += ": " + WithThousands(WaypointsLackingTag(missing, i)) + " of " + WithThousands(points) + " " +
                  words.plural;
    }
    return counts;
}

// "Waypoint(s) Skipped: 2 with an unreadable or out-of-range position", and where the first few
// stand, while the text is still there to count lines in.
void TellSkippedWaypoints(Run& run, const ConversionContext& context, const char* text)
{
    run.TellText(RunReport::kWarning, std::string(WordsFor(context.pointKinds).heading) +
                                          " Skipped: " + WithThousands(context.skippedCount) +
                                          " with an unreadable or out-of-range position");
    for (const SkippedWaypoint& skipped : context.skipped) {
        const TextPosition at = PositionIn(text, skipped.at);
        const std::string reason = DescribeSkippedWaypoint(skipped);
        RunReport detail{RunReport::kDetail};
        detail.path = run.inputName.c_str();
        detail.line = at.line;
        detail.column = at.column;
        detail.reason = reason.c_str();
        run.Tell(detail);
    }
}

// The options that chose an area, as given: "--within 45,5,48,11, --near 46,7,20".
std::string AreaOptions(const PointSelection& selection)
{
    std::string area = selection.within ? selection.withinShown : std::string();
    if (selection.nearby) area += (area.empty() ? "" : ", ") + selection.nearShown;
    return area;
}

// "Outside the Area: 12 of 40 waypoints (--within 45,5,48,11)", "Thinned Out: 37,024 of 41,138
// track points (--every 10)", "Duplicates Left Out: 3 of 40 waypoints (--dedupe)": what the
// selection left out of the points read, each step of the points the steps before it left.
void TellLeftOut(Run& run, const ConversionContext& context)
{
    const PointSelection& selection = context.selection;
    std::string thinnedBy;
    if (selection.keepEvery > 1) thinnedBy = "--every " + std::to_string(selection.keepEvery);
    if (selection.keepSpacing > 0) {
        thinnedBy += std::string(thinnedBy.empty() ? "" : ", ") + "--spacing " + FormattedMetres(selection.keepSpacing);
    }
    for (int kind = 0; kind < kPointKindCount; ++kind) {
        const int64_t repeated = context.repeated[kind], thinned = context.thinnedOut[kind];
        const int64_t outside = context.outside[kind];
        const int64_t made = context.points[kind] + repeated, inside = made + thinned;
        auto tell = [&](const char* heading, int64_t left, int64_t of, const std::string& by) {
            if (left == 0) return;
            run.TellText(RunReport::kWarning, std::string(heading) + ": " + WithThousands(left) + " of " +
                                                  WithThousands(of) + " " + kPointNounsPlural[kind] + " (" + by + ")");
        };
        tell("Outside the Area", outside, inside + outside, AreaOptions(selection));
        tell("Thinned Out", thinned, inside, thinnedBy);
        tell("Duplicates Left Out", repeated, made, "--dedupe");
    }
}

// The tail of a refusal for a table that no one file holds: what it would take, and the way out.
const char kSplitHint[] = "--split writes several";

// The longer side of the points' extent, in map units.
int64_t LongestSpan(const TableLayout& layout)
{
    const int64_t spanX = static_cast<int64_t>(layout.extent.maxX) - layout.extent.minX;
    const int64_t spanY = static_cast<int64_t>(layout.extent.maxY) - layout.extent.minY;
    return spanX > spanY ? spanX : spanY;
}

// The message refusing a table that the file format cannot hold, or empty when it fits one file.
std::string RefusalOfTableThatDoesNotFit(const TableLayout& layout, const std::string& named)
{
    if (!layout.fitsOneWindow) {
        return "Points too far apart for one file: " + named + " (they span " + WithThousands(LongestSpan(layout)) +
               " map units; one file holds " + WithThousands(kWindowSpan) + "; " + kSplitHint + ")";
    }
    if (layout.blockCount > kMostBlocks) {
        return "Too many points for one file: " + named + " (their entries fill " + WithThousands(layout.blockCount) +
               " blocks; one file holds " + WithThousands(kMostBlocks) + "; " + kSplitHint + ")";
    }
    return std::string();
}

// "trip-1.zdr, trip-2.zdr, trip-3.zdr", or with more parts "trip-1.zdr, trip-2.zdr, ..., trip-9.zdr".
std::string NumberedFileNames(const TextString& output, size_t parts)
{
    auto name = [&](size_t k) {
        const std::string path = NumberedOutputPath(output, static_cast<int32_t>(k)).Text();
        return path.substr(path.find_last_of("/\\") + 1);
    };
    std::string names;
    for (size_t k = 1; k <= parts; ++k) {
        if (parts > 3 && k == 3) {
            names += "..., ";
            k = parts;
        }
        names += name(k) + (k < parts ? ", " : "");
    }
    return names;
}

// The question in place of the refusal of a table that no one file holds: in kilometres and
// points, since map units and blocks mean nothing to the user. A map unit is about a metre.
std::string SplitQuestion(const TableLayout& layout, const std::string& named, const TextString& output, size_t parts)
{
    const std::string files = "Write " + std::to_string(parts) + " files (" + NumberedFileNames(output, parts) + ")?";
    if (!layout.fitsOneWindow) {
        return "The points of " + named + " are too far apart for one database: they spread over " +
               WithThousands(LongestSpan(layout) / 1000) + " km, one database covers " +
               WithThousands(kWindowSpan / 1000) + " km.\n\n" + files;
    }
    return named + " has more points than one database holds.\n\n" + files;
}

// Whether an output may be written as things stand: an existing one with at least one byte only
// after a Yes, and anything but a regular file (a device, a FIFO, a folder) not at all. The probe
// does not open the file: one too large or not allowed to be read must still count as existing,
// and never be replaced unasked. A dry run asks nothing: only what is not a regular file is refused.
bool ConfirmOutput(Run& run, const char* output)
{
    switch (ProbeFile(output)) {
    case FileState::kAbsent:
    case FileState::kEmpty: return true;
    case FileState::kNotRegular: run.TellLastFailure(output); return false;
    case FileState::kHoldsData:
        run.replacing.insert(output);
        if (run.choices.dryRun) return true;
        break;
    }
    const std::string question = std::string("Overwrite existing file: ") + output;
    return run.reporter.ask(question.c_str(), run.choices.replaceWithoutAsking ? kAnswerYes : 0) == kAnswerYes;
}

// Outputs that must not be written at all, whatever the answer to a question would be: an input
// file itself (named again, or reached through a link), of this run or of any other run of the
// command, and a link that another user may have planted in a shared folder.
bool OutputMayBeTheTarget(Run& run, const char* output)
{
    if (!MayFollowOutputLink(output)) {
        run.TellLastFailure(output);
        return false;
    }
    bool same = false;
    for (const InputSource& source : run.sources) {
        same = same ||
               (source.standardInput ? StandardInputFile() != kNoFile && IsSameOpenFile(StandardInputFile(), output)
                                     : IsSameFile(source.path.c_str(), output));
    }
    if (run.choices.command != nullptr) {
        for (const std::string& input : run.choices.command->inputs) same = same || IsSameFile(input.c_str(), output);
    }
    if (same) run.TellFailure(output, SameAsInputError());
    return !same;
}

// The outputs of a run are as many files as they have names, and none of them is a file that an
// earlier run of the command wrote: a link among the numbered files of a split, or to a file
// written before, would have one file written twice and the points written first lost.
bool OutputsAreDistinctFiles(Run& run, const std::vector<OutputFile>& outputs)
{
    std::unordered_map<std::string, size_t> seen;
    for (size_t k = 0; k < outputs.size(); ++k) {
        const std::string identity = OutputIdentity(outputs[k].path.Text());
        const auto placed = seen.emplace(identity, k);
        if (!placed.second) {
            run.TellText(RunReport::kRunFailure, std::string("Not written: ") +
                                                     outputs[placed.first->second].path.Text() + " and " +
                                                     outputs[k].path.Text() + " are one file");
            return false;
        }
        if (run.choices.command == nullptr) continue;
        const auto earlier = run.choices.command->written.find(identity);
        if (earlier != run.choices.command->written.end()) {
            run.TellText(RunReport::kRunFailure, std::string("Not written: ") + outputs[k].path.Text() + " is " +
                                                     earlier->second + ", which this command has written already");
            return false;
        }
    }
    return true;
}

// "Created File (%s - %s Points)": the path takes the first "%s" and the count the first "%s" of
// the text after the path, so that a "%s" inside the path stays plain text.
TextString CreatedFileMessage(bool dryRun, const char* shownPath, int32_t points)
{
    TextString message(dryRun ? "Would create File (" : "Created File (");
    message.Append(shownPath);
    TextString rest(" - %s Points)");
    rest.FillFirstPlaceholder(TextString(points));
    message.Append(rest);
    return message;
}

// The title of the database of part number of a split: the output's with "-number", cut before
// the number where the name ("Zendro-" and the title) would be longer than the shortest field
// that holds it (the info record's), so that the databases keep their numbers.
TextString NumberedTitle(const TextString& title, int32_t number)
{
    constexpr int32_t kLongestTitle = kInfoNameSize - 1 - kDatabaseNamePrefixLength;
    const std::string tail = "-" + std::to_string(number);
    const int32_t room = kLongestTitle - static_cast<int32_t>(tail.size());
    const int32_t kept = CharacterCut(title.Text(), title.Length(), room);
    TextString numbered = kept < title.Length() ? TextString::Left(title, kept) : title;
    numbered.Append(tail.c_str());
    return numbered;
}

// A file the run has written, for the outcome (its entry made, and room for it, before the file
// was written, so that nothing can fail once it is) and for the later runs of the command.
void NoteWritten(Run& run, WrittenFile& entry)
{
    run.outcome.written.push_back(std::move(entry));
    if (run.choices.command == nullptr || NamesStandardStream(run.outcome.written.back().path.c_str())) return;
    try {
        const std::string& path = run.outcome.written.back().path;
        run.choices.command->written.emplace(OutputIdentity(path.c_str()), path);
    } catch (const std::bad_alloc&) {
        // Only the later runs' check loses this file; the file itself is written.
    }
}

// The mapped input's pages that the walk is done with, given back.
void ReleaseTextPages(const void* view, const char* from, const char* to)
{
    ReleaseMappedPages(*static_cast<const MappedFile*>(view), from, to);
}

// One file of a run, or in a dry run everything a write checks, up to the image.
bool WriteOneOutput(Run& run, const OutputFile& output, const TableLayout& layout, bool toStandardOutput)
{
    const PackedPoint* const* records = run.table.records + output.part.first;
    FileFailure failure;
    WrittenFile entry{output.path.Text(), output.part.count};
    run.outcome.written.reserve(run.outcome.written.size() + 1);
    if (!run.choices.dryRun && !toStandardOutput) {
        if (!WriteDatabase(records, output.part.count, output.path.Text(), layout, &failure, output.title.Text())) {
            if (failure.code != 0) run.TellFailure(failure);
            return false;
        }
    } else {
        int32_t imageSize = 0;
        std::unique_ptr<uint8_t, void (*)(void*)> image(
            BuildDatabaseImage(records, output.part.count, output.path.Text(), &imageSize, layout, output.title.Text()),
            std::free);
        if (image == nullptr) {
            run.TellFailure(toStandardOutput ? kStandardOutputName : output.path.Text(), OutOfMemoryError());
            return false;
        }
        if (!run.choices.dryRun &&
            !WriteWholeStream(StandardOutputFile(), kStandardOutputName, image.get(), imageSize, &failure)) {
            run.TellFailure(failure);
            return false;
        }
    }
    if (!run.choices.dryRun) NoteWritten(run, entry);
    return true;
}

// The parts of a split: each written to a new file beside its own and onto the disk first, and
// only once all of them are there put in place of the old ones, one after another, so that a
// failure on the way leaves the old set whole and nothing beside it.
bool WriteSplitParts(Run& run, const std::vector<OutputFile>& outputs)
{
    std::vector<PendingFile> pending(outputs.size());
    std::vector<WrittenFile> entries;
    entries.reserve(outputs.size());
    for (const OutputFile& output : outputs) entries.push_back({output.path.Text(), output.part.count});
    run.outcome.written.reserve(run.outcome.written.size() + outputs.size());
    auto tellFailedPart = [&](size_t failed, size_t replaced, const FileFailure& failure) {
        if (failure.code != 0) run.TellFailure(failure);
        const std::string part = "part " + std::to_string(failed + 1) + " of " + std::to_string(outputs.size()) + " (" +
                                 outputs[failed].path.Text() + ")";
        run.TellText(RunReport::kRunFailure, replaced == 0 ? "Nothing was replaced: " + part + " could not be written"
                                                           : "Only parts 1 to " + std::to_string(replaced) + " of " +
                                                                 std::to_string(outputs.size()) +
                                                                 " were replaced: " + part + " could not be written");
    };
    try {
        for (size_t k = 0; k < outputs.size(); ++k) {
            const OutputFile& output = outputs[k];
            const PackedPoint* const* records = run.table.records + output.part.first;
            const TableLayout layout = MeasureTable(records, output.part.count);
            FileFailure failure;
            if (!PrepareDatabase(records, output.part.count, output.path.Text(), layout, output.title.Text(),
                                 pending[k], &failure)) {
                for (PendingFile& file : pending) DiscardWholeFile(file);
                tellFailedPart(k, 0, failure);
                return false;
            }
        }
        for (size_t k = 0; k < outputs.size(); ++k) {
            FileFailure failure;
            if (!CommitWholeFile(pending[k], &failure)) {
                for (PendingFile& file : pending) DiscardWholeFile(file);
                tellFailedPart(k, k, failure);
                return false;
            }
            NoteWritten(run, entries[k]);
        }
    } catch (...) {
        for (PendingFile& file : pending) DiscardWholeFile(file);
        throw;
    }
    return true;
}

// The files the table goes into: one, or (with split, when no one file holds it) the numbered
// parts. False after the refusal of a table that does not fit.
bool PlanOutputFiles(Run& run, const std::string& named, const TextString& title, const TableLayout& whole,
                     std::vector<OutputFile>& outputs)
{
    const int32_t total = run.table.recordCount;
    const TextString output(run.outputPath.c_str());
    const std::string refusal = RefusalOfTableThatDoesNotFit(whole, named);
    if (refusal.empty()) {
        outputs.push_back({output, TablePart{0, total}, title});
        return true;
    }
    const bool toStandardOutput = NamesStandardStream(run.outputPath.c_str());
    const bool offered = !run.choices.split && !toStandardOutput && run.MayOffer();
    if ((!run.choices.split || toStandardOutput) && !offered) {
        run.TellText(RunReport::kRunFailure, refusal);
        return false;
    }
    const std::vector<TablePart> parts = SplitTable(run.table.records, total);
    // A No is the user's own answer: nothing more to say.
    if (offered && !run.reporter.offer(SplitQuestion(whole, named, output, parts.size()).c_str())) return false;
    for (size_t k = 0; k < parts.size(); ++k) {
        outputs.push_back({NumberedOutputPath(output, static_cast<int32_t>(k + 1)), parts[k],
                           NumberedTitle(title, static_cast<int32_t>(k + 1))});
    }
    return true;
}

// Every output checked before the first is written: a name no file can have, an input of the
// command, two that are one file, and then the question for each one that holds data, so that a
// single No leaves them all unwritten.
bool CheckOutputFiles(Run& run, const std::vector<OutputFile>& outputs)
{
    if (NamesStandardStream(run.outputPath.c_str())) return true;
    for (const OutputFile& output : outputs) {
        if (!OutputNameFits(output.path.Text())) {
            run.TellLastFailure(output.path.Text());
            return false;
        }
        if (!OutputMayBeTheTarget(run, output.path.Text())) return false;
    }
    if (!OutputsAreDistinctFiles(run, outputs)) return false;
    for (const OutputFile& output : outputs) {
        if (!ConfirmOutput(run, output.path.Text())) return false;
    }
    return true;
}

// "Created File (...)", or for a split "Created 3 Files (alps-1.zdr - 120 Points, alps-2.zdr -
// 40 Points, alps-3.zdr - 2 Points)".
void TellWritten(Run& run, const std::vector<OutputFile>& outputs)
{
    const bool dryRun = run.choices.dryRun;
    try {
        if (outputs.size() == 1) {
            const char* shown = NamesStandardStream(run.outputPath.c_str()) ? kStandardOutputName
                                                                            : outputs[0].path.Text();
            run.TellText(RunReport::kWritten, CreatedFileMessage(dryRun, shown, run.table.recordCount).Text());
            return;
        }
        std::string message = std::string(dryRun ? "Would create " : "Created ") + std::to_string(outputs.size()) +
                              " Files (";
        for (size_t k = 0; k < outputs.size(); ++k) {
            if (k > 0) message += ", ";
            message += std::string(outputs[k].path.Text()) + " - " + std::to_string(outputs[k].part.count) + " Points";
        }
        run.TellText(RunReport::kWritten, message + ")");
    } catch (const std::bad_alloc&) {
        // The files are written; only the message about them could not be put together.
    }
}

// Every point of the table into one file, or (with split) into as many as it takes. named is what
// refusals name; title is the database's (a split numbers it).
bool WriteCollectedTable(Run& run, const std::string& named, const TextString& title)
{
    const TableLayout whole = MeasureTable(run.table.records, run.table.recordCount);
    const bool toStandardOutput = NamesStandardStream(run.outputPath.c_str());
    std::vector<OutputFile> outputs;
    if (!PlanOutputFiles(run, named, title, whole, outputs) || !CheckOutputFiles(run, outputs)) return false;
    if (!run.choices.dryRun && !toStandardOutput && outputs.size() > 1) {
        if (!WriteSplitParts(run, outputs)) return false;
    } else {
        for (const OutputFile& output : outputs) {
            const PackedPoint* const* records = run.table.records + output.part.first;
            const TableLayout layout = outputs.size() == 1 ? whole : MeasureTable(records, output.part.count);
            if (!WriteOneOutput(run, output, layout, toStandardOutput)) return false;
        }
    }
    TellWritten(run, outputs);
    return true;
}

// The text of an input, whole: false after the failure was told; an empty text for an empty file.
bool ReadInputText(Run& run, bool standardInput, FileText& text)
{
    FileFailure failure;
    if (standardInput) {
        if (StandardInputFile() == kNoFile) {
            run.TellFailure(run.inputName.c_str(), NotRegularFileError());
            return false;
        }
        int32_t size = 0;
        char* block = ReadWholeStream(StandardInputFile(), run.inputName.c_str(), &size, &failure);
        text.Adopt(block, size);
    } else {
        ReadFileText(run.inputName.c_str(), text, &failure);
    }
    if (text.text == nullptr && failure.code != 0) {
        run.TellFailure(failure);
        return false;
    }
    return true;
}

// The device's text: from the encoding the file declares (UTF-8 when it names none, or one the
// system does not know) to the code page asked for; null for the raw text.
DeviceTextConverter* OpenConverterFor(const ConversionChoices& choices, const char* text, const char* end)
{
    if (choices.deviceCodePage == nullptr || end == nullptr) return nullptr;
    const std::string encoding = DeclaredEncoding(text, end);
    DeviceTextConverter* converter = OpenDeviceTextConverter(encoding.empty() ? "UTF-8" : encoding.c_str(),
                                                             choices.deviceCodePage);
    return converter != nullptr ? converter : OpenDeviceTextConverter("UTF-8", choices.deviceCodePage);
}

// What the walk of one input's text found.
struct InputWalk {
    bool processed = false;  // the walk ended normally
    int32_t points = 0;      // the records it added
    WalkFailure failure;
    const char* end = nullptr;  // where the text ends (null: it holds a NUL inside, say)
};

// Walks one input's text, adding a record for each of its points to the run's table. The context
// is where the run's choices meet the walk: it fills the table through it, and its filler counts
// this input's missing tags. Collecting stops as soon as the table can no longer fit one file, so
// that memory stays bounded by the largest table a file can hold; a split has no such bound.
InputWalk WalkInputText(Run& run, const char* text, const char* end, const WalkFailure& failure,
                        ConversionContext& context, uint8_t kinds)
{
    InputWalk walk;
    walk.end = end;
    walk.failure = failure;
    // Where a split may be offered, the table may grow past one file as it may with split.
    context.recordLimit = run.choices.split || run.MayOffer() ? INT32_MAX : kMostPointsInOneFile;
    context.symbols = run.choices.iconSymbols;
    context.pointKinds = kinds;
    context.threads = run.choices.threads;
    context.workers = &run.workers;
    context.selection = run.choices.selection;
    if (context.selection.dedupe) {
        if (run.repeats == nullptr) run.repeats.reset(new PointRepeats(run.table, ProcessTagHashBase()));
        context.repeats = run.repeats.get();
    }
    context.fileTitle = run.sources.back().standardInput ? std::string()
                                                         : FileTitle(run.sources.back().path.c_str()).Text();
    const int32_t before = run.table.recordCount;
    walk.processed = walk.end != nullptr && CollectWaypoints(text, walk.end, context, &walk.failure) != 0;
    walk.points = run.table.recordCount - before;
    return walk;
}

// "has no waypoints but 2 tracks with 6 track points. Convert the track points?", for a text walked
// whole without a point of the kinds asked for but with points of others; empty when it has none.
std::string OtherPointsQuestion(const Run& run, const char* text, const char* end, uint8_t asked, uint8_t* offered)
{
    const ElementCounts counts = CountElements(text, end);
    auto counted = [](int64_t n, const char* one, const char* several) {
        return WithThousands(n) + " " + (n == 1 ? one : several);
    };
    std::vector<std::string> held;
    *offered = 0;
    if ((asked & kWaypointElements) == 0 && counts.waypoints > 0) {
        *offered |= kWaypointElements;
        held.push_back(counted(counts.waypoints, "waypoint", "waypoints"));
    }
    if ((asked & kRoutePointElements) == 0 && counts.routePoints > 0) {
        *offered |= kRoutePointElements;
        held.push_back(counted(counts.routes, "route", "routes") + " with " +
                       counted(counts.routePoints, "route point", "route points"));
    }
    if ((asked & kTrackPointElements) == 0 && counts.trackPoints > 0) {
        *offered |= kTrackPointElements;
        held.push_back(counted(counts.tracks, "track", "tracks") + " with " +
                       counted(counts.trackPoints, "track point", "track points"));
    }
    if (*offered == 0) return std::string();
    const char* convert = *offered == (kRoutePointElements | kTrackPointElements) ? "route and track points"
                                                                                  : WordsFor(*offered).plural;
    return run.inputName + " has no " + WordsFor(asked).plural + " but " + JoinedList(held, " and ") +
           ".\n\nConvert the " + convert + "?";
}

// What the walk found that refuses the input, or its skipped points; false when it is refused.
bool TellWhatTheWalkFound(Run& run, const char* text, const InputWalk& walk, const ConversionContext& context)
{
    const char* name = run.inputName.c_str();
    if (walk.failure.problem == WalkProblem::kTooManyPoints) {
        run.TellText(RunReport::kRunFailure, std::string("Too many points for one file: ") + name +
                                                 " (more than one file holds; " + kSplitHint + ")");
        return false;
    }
    // Where and why a walk failed, or what a file without waypoints holds, told beside the message.
    // An input whose every point repeats one of an earlier input has given its points all the same.
    bool gavePoints = false;
    for (int64_t count : context.repeated) gavePoints = gavePoints || count > 0;
    std::string reason;
    TextPosition position{0, 0};
    if (!walk.processed) {
        const char* at = walk.failure.at;
        reason = walk.end != nullptr ? ExplainWalkFailure(text, walk.end, walk.failure, &at)
                                     : DescribeWalkFailure(walk.failure);
        if (at != nullptr) position = PositionIn(text, at);
    } else if (walk.points == 0 && !gavePoints) {
        int64_t outside = 0;
        for (int64_t count : context.outside) outside += count;
        const char* noun = WordsFor(context.pointKinds).singular;
        if (outside > 0) {
            reason = std::string("every ") + noun + " with a readable position lies outside the area (" +
                     AreaOptions(context.selection) + ")";
        } else if (context.skippedCount > 0) {
            reason = std::string("every ") + noun + " has an unreadable or out-of-range position";
        } else {
            reason = DescribeTextWithoutWaypoints(text, walk.end, context.pointKinds);
        }
    }
    if (walk.processed && context.skippedCount > 0) TellSkippedWaypoints(run, context, text);
    if (walk.processed) TellLeftOut(run, context);
    if (walk.processed && (walk.points > 0 || gavePoints)) return true;
    run.TellRefusal(
        std::string(!walk.processed ? "Unable to process file: " : "No points processed from file: ") + name, name,
        position, reason);
    return false;
}

// "Tag(s) Not Found: ..." with its counts, and the tags into the outcome.
void TellMissingTags(Run& run, StringList& missing, MissingTags& counted, int32_t points, const PointWords& words)
{
    if (missing.Count() == 0) return;
    const std::string message = MissingTagsMessage(missing);
    const std::string note = MissingTagCounts(run.inputName, missing, counted, points, words);
    RunReport warning{RunReport::kWarning};
    warning.text = message.c_str();
    warning.note = note.c_str();
    run.Tell(warning);
    for (int32_t i = 0; i < missing.Count(); ++i) {
        if (run.missingTagsKnown.insert(missing.ItemAt(i)).second) run.outcome.missingTags.push_back(missing.ItemAt(i));
    }
}

// Reads one input (standard input for "-") and adds a record for each of its points to the table,
// with every message about the input; true when it gave at least one point. stored is stored as
// "Input" once the file is read, unless null.
bool CollectInputFile(Run& run, const char* path, const char* stored, StringList& missing)
{
    const bool standardInput = NamesStandardStream(path);
    run.inputName = standardInput ? kStandardInputName : path;
    run.sources.push_back({standardInput ? std::string() : std::string(path), standardInput});
    FileText text;
    if (!ReadInputText(run, standardInput, text)) return false;
    if (!run.choices.dryRun && !standardInput && stored != nullptr) WriteSetting("Input", stored);
    if (text.text == nullptr) {
        // An empty file still gets its answer.
        const char* name = run.inputName.c_str();
        run.TellRefusal(std::string("No points processed from file: ") + name, name, TextPosition{0, 0},
                        "the file is empty");
        return false;
    }
    WalkFailure failure;
    const char* end = EndOfFileText(text.text, static_cast<size_t>(text.size), &failure, &run.workers);
    // With the device's text, the children's texts and the templates' own go into its code page:
    // the table's own functions, so that each text costs one call rather than two.
    std::unique_ptr<DeviceTextConverter, void (*)(DeviceTextConverter*)> converter(
        OpenConverterFor(run.choices, text.text, end), CloseDeviceTextConverter);
    const PlatformServices& services = InstalledServices();
    TextConversion deviceText{services.convertToDeviceText, services.encodeDeviceCharacter, converter.get()};
    StringList templatesInCodePage;
    if (converter != nullptr) {
        const char* number = std::strpbrk(run.choices.deviceCodePage, "0123456789");  // "CP932"
        deviceText.leadBytes = DoubleByteLeadBytes(number != nullptr ? std::atoi(number) : 0);
        for (int32_t k = 0; k < run.templates.Count(); ++k) {
            templatesInCodePage.Add(TemplateTextInCodePage(run.templates.ItemAt(k), deviceText).c_str());
        }
    }
    auto walkFor = [&](uint8_t kinds, InputWalk& walk) {
        std::unique_ptr<ConversionContext> context(
            new ConversionContext(converter != nullptr ? templatesInCodePage : run.templates, run.choices.icon,
                                  run.table, missing, ProcessTagHashBase()));
        context->conversion = converter != nullptr ? &deviceText : nullptr;
        if (text.view.bytes != nullptr) context->doneWith = TextDoneWith{ReleaseTextPages, &text.view};
        walk = WalkInputText(run, text.text, end, failure, *context, kinds);
        return context;
    };
    // A mapped file cut short meanwhile read as blanks from there on: what the walk made of it is
    // not the file's, and nothing of it is told or kept.
    auto readWhole = [&]() {
        if (!TakeMappedFileFault(text.view)) return true;
        run.TellFailure(run.inputName.c_str(), MappedFileFaultError());
        return false;
    };
    InputWalk walk;
    std::unique_ptr<ConversionContext> context = walkFor(run.choices.pointKinds, walk);
    if (!readWhole()) return false;
    // A file of route or track points alone, read for waypoints: the user may take them instead.
    if (walk.processed && walk.points == 0 && context->skippedCount == 0 && run.MayOffer()) {
        int64_t kept = 0;
        for (int kind = 0; kind < kPointKindCount; ++kind) kept += context->outside[kind] + context->repeated[kind];
        uint8_t offered = 0;
        const std::string question = kept == 0 ? OtherPointsQuestion(run, text.text, end, context->pointKinds, &offered)
                                               : std::string();
        if (!readWhole()) return false;
        if (!question.empty()) {
            if (!run.reporter.offer(question.c_str())) return false;
            context = walkFor(offered, walk);
            if (!readWhole()) return false;
        }
    }
    if (!TellWhatTheWalkFound(run, text.text, walk, *context)) return false;
    if (!readWhole()) return false;
    text.Release();
    TellMissingTags(run, missing, context->filler.missing, context->made, WordsFor(context->pointKinds));
    return true;
}

// Whether standard output leads to one of the inputs ("-o - trip.gpx >> trip.gpx"), or to the file
// standard input reads: the database would be written into the text being read.
bool StandardOutputIsAnInput(const std::vector<ConversionInput>& inputs, const ConversionChoices& choices)
{
    const FileHandle out = StandardOutputFile();
    if (out == kNoFile) return false;
    for (const ConversionInput& input : inputs) {
        const bool same = NamesStandardStream(input.path)
                              ? StandardInputFile() != kNoFile && AreSameOpenFiles(StandardInputFile(), out)
                              : IsSameOpenFile(out, input.path);
        if (same) return true;
    }
    if (choices.command != nullptr) {
        for (const std::string& input : choices.command->inputs) {
            if (IsSameOpenFile(out, input.c_str())) return true;
        }
    }
    return false;
}

// The whole conversion of the inputs, up to the last message; each file's text is released as
// soon as its walk is done.
bool ConvertInputs(Run& run, const std::vector<ConversionInput>& inputs)
{
    const ConversionChoices& choices = run.choices;
    // An output that no system call could make is refused before any input is read.
    const bool fromStandardInput = NamesStandardStream(inputs[0].path);
    if (choices.outputPath == nullptr && fromStandardInput) {
        run.TellText(RunReport::kRunFailure,
                     "Standard input has no name to name the output after: give the output file");
        return false;
    }
    run.outputPath = choices.outputPath != nullptr ? choices.outputPath
                                                   : OutputPathFor(TextString(inputs[0].path)).Text();
    const bool toStandardOutput = NamesStandardStream(run.outputPath.c_str());
    if (!toStandardOutput && !OutputNameFits(run.outputPath.c_str())) {
        run.TellLastFailure(run.outputPath.c_str());
        return false;
    }
    if (toStandardOutput && StandardOutputIsAnInput(inputs, choices)) {
        run.TellFailure(kStandardOutputName, SameAsInputError());
        return false;
    }
    std::string lastStored;
    for (const ConversionInput& input : inputs) {
        // What is stored as the last input: the path as given unless told otherwise.
        if (!NamesStandardStream(input.path)) lastStored = input.stored != nullptr ? input.stored : input.path;
        StringList missing;
        if (!CollectInputFile(run, input.path, inputs.size() == 1 ? lastStored.c_str() : nullptr, missing))
            return false;
    }
    // Refusals of a merged table name what it was to become; of a single one, its input.
    const std::string named = inputs.size() == 1 ? run.inputName : run.outputPath;
    // Standard output has no file title: its database is named after the one input file, if any.
    TextString title = FileTitle(run.outputPath.c_str());
    if (toStandardOutput) title = inputs.size() == 1 && !fromStandardInput ? FileTitle(inputs[0].path) : TextString("");
    if (choices.title != nullptr) title = TextString(choices.title);
    const bool written = WriteCollectedTable(run, named, title);
    // A merge keeps its last input file, once, when it has written: one store, not one per input.
    if (written && inputs.size() > 1 && !choices.dryRun && !lastStored.empty())
        WriteSetting("Input", lastStored.c_str());
    return written;
}

}  // namespace

ConversionOutcome RunConversion(const std::vector<ConversionInput>& inputs, const ConversionChoices& choices)
{
    static const StringList* defaults = [] {
        auto* list = new StringList;
        for (const char* text : kDefaultTemplates) list->Add(text);
        return list;
    }();
    Run run(choices, *defaults);
    if (inputs.empty() || (inputs.size() > 1 && choices.outputPath == nullptr)) return std::move(run.outcome);
    try {
        run.outcome.converted = ConvertInputs(run, inputs);
    } catch (const std::bad_alloc&) {
        // A file that needs more memory than there is ends with the system's words, as one too
        // large to read does; the output, if it was to be replaced, is untouched. What the run
        // holds goes first, so that the message can be put together.
        ReleaseRecords(run.table);
        run.outcome.converted = false;
        run.TellFailure(run.inputName.empty() ? inputs[0].path : run.inputName.c_str(), OutOfMemoryError());
    }
    if (run.reporter.done != nullptr) run.reporter.done();
    return std::move(run.outcome);
}
