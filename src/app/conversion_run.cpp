#include "app/conversion_run.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "app/app_state.h"
#include "database/database_writer.h"
#include "database/table_split.h"
#include "gpx/scanner/tag_hash.h"
#include "gpx/templates/field_templates.h"
#include "gpx/collection/walk_report.h"
#include "gpx/collection/waypoint_collection.h"
#include "platform/platform.h"
#include "support/text_utils.h"
#include "platform/whole_file.h"

const char kProgramCaption[] = "Zendro Create";

void ShowInfoMessage(const char* text) { ShowMessageBox(text, kProgramCaption, kBoxInformation); }

namespace {

// "Tag(s) Not Found: cmt,sym", built in one pass: the list may hold many thousands of tags.
TextString MissingTagsMessage()
{
    std::string message = "Tag(s) Not Found: ";
    for (int32_t i = 0; i < MissingTagList.Count(); ++i) {
        if (i > 0) message += ',';
        message += MissingTagList.ItemAt(i);
    }
    return TextString(message.c_str());
}

// "trip.gpx: type: 38 of 40 waypoints; name: 7 of 40 waypoints", for the terminal under the
// message: in a run of several files, each detail line says which one it is about.
std::string MissingTagCounts(MissingTags& missing, int32_t points)
{
    std::string counts = std::string(InputPath.Text()) + ": ";
    for (int32_t i = 0; i < MissingTagList.Count(); ++i) {
        if (i > 0) counts += "; ";
        counts += MissingTagList.ItemAt(i);
        counts += ": " + std::to_string(WaypointsLackingTag(missing, i)) + " of " + std::to_string(points) + " waypoints";
    }
    return counts;
}

// "Waypoint(s) Skipped: 2 with an unreadable or out-of-range position", and where the first few
// stand, while the text is still there to count lines in.
void ShowSkippedWaypoints(const ConversionContext& context, const char* text)
{
    std::string message = "Waypoint(s) Skipped: " + std::to_string(context.skippedCount) +
                          " with an unreadable or out-of-range position";
    ShowMessageWithTerminalNote(message.c_str(), kProgramCaption, nullptr);
    for (const SkippedWaypoint& skipped : context.skipped) {
        const TextPosition at = PositionIn(text, skipped.at);
        ShowLocatedDetail(InputPath.Text(), at.line, at.column, DescribeSkippedWaypoint(skipped).c_str());
    }
}

// The tail of a refusal for a table that no one file holds: what it would take, and the way out.
const char kSplitHint[] = "--split writes several";

// The message refusing a table that the file format cannot hold, or null when it fits one file.
std::string RefusalOfTableThatDoesNotFit(const TableLayout& layout, const TextString& named)
{
    if (!layout.fitsOneWindow) {
        const int64_t spanX = static_cast<int64_t>(layout.extent.maxX) - layout.extent.minX;
        const int64_t spanY = static_cast<int64_t>(layout.extent.maxY) - layout.extent.minY;
        return std::string("Points too far apart for one file: ") + named.Text() + " (they span " +
               WithThousands(spanX > spanY ? spanX : spanY) + " map units; one file holds " + WithThousands(kWindowSpan) +
               "; " + kSplitHint + ")";
    }
    if (layout.blockCount > kMostBlocks) {
        return std::string("Too many points for one file: ") + named.Text() + " (their entries fill " +
               WithThousands(layout.blockCount) + " blocks; one file holds " + WithThousands(kMostBlocks) + "; " +
               kSplitHint + ")";
    }
    return std::string();
}

// An existing output file with at least one byte is replaced only after a Yes, and anything but a
// regular file (a device, a FIFO, a folder) not at all. The probe does not open the file: one too
// large or not allowed to be read must still count as existing, and never be replaced unasked.
// A dry run asks nothing: only what is not a regular file is refused.
bool MayWriteOutput(const ConversionChoices& choices, const char* output)
{
    switch (ProbeFile(output)) {
    case FileState::kAbsent:
    case FileState::kEmpty:
        return true;
    case FileState::kNotRegular:
        ShowSystemError(output);
        return false;
    case FileState::kHoldsData:
        if (choices.dryRun) return true;
        break;
    }
    TextString question = TextString::Concatenate(TextString("Overwrite existing file: "), TextString(output));
    if (choices.replaceWithoutAsking) return ShowAnsweredQuestion(question.Text(), kProgramCaption, kAnswerYes) == kAnswerYes;
    return ShowMessageBox(question.Text(), kProgramCaption, kBoxYesNo) == kAnswerYes;
}

// Where the inputs of the run came from, to keep an output from replacing one of them.
struct InputSource {
    std::string path;     // empty for standard input
    bool standardInput;
};

// Outputs that must not be written at all, whatever the answer to a question would be: an input
// file itself (named again, or reached through a link), of this run or of any other run of the
// command, and a link that another user may have planted in a shared folder.
bool OutputMayBeTheTarget(const char* output, const std::vector<InputSource>& sources, const CommandOutputs* command)
{
    if (!MayFollowOutputLink(output)) {
        ShowSystemError(output);
        return false;
    }
    bool same = false;
    for (const InputSource& source : sources) {
        same = same || (source.standardInput ? StandardInputFile() != kNoFile && IsSameOpenFile(StandardInputFile(), output)
                                             : IsSameFile(source.path.c_str(), output));
    }
    if (command != nullptr) {
        for (const std::string& input : command->inputs) same = same || IsSameFile(input.c_str(), output);
    }
    if (same) {
        SetLastSystemError(SameAsInputError());
        ShowSystemError(output);
        return false;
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

// One file of the output: where it goes, how messages name it, and the run of the table it holds.
struct OutputFile {
    TextString path;
    TablePart part;
    TextString title;  // of the database inside
};

// Every point of the table into one file, or (with split) into as many as it takes; each output
// is checked before the first is written, and a single No leaves them all unwritten.
// The title of the database of part number of a split: the output's with "-number", cut before
// the number where the name ("Zendro-" and the title) would be longer than the shortest field
// that holds it (the info record's), so that the databases keep their numbers.
TextString NumberedTitle(const TextString& title, int32_t number)
{
    constexpr int32_t kLongestTitle = kInfoNameSize - 1 - kDatabaseNamePrefixLength;
    const std::string tail = "-" + std::to_string(number);
    const int32_t room = kLongestTitle - static_cast<int32_t>(tail.size());
    TextString numbered = title.Length() > room ? TextString::Left(title, room) : title;
    numbered.Append(tail.c_str());
    return numbered;
}

// The outputs of a run are as many files as they have names, and none of them is a file that an
// earlier run of the command wrote: a link among the numbered files of a split, or to a file
// written before, would have one file written twice and the points written first lost.
bool OutputsAreDistinctFiles(const std::vector<OutputFile>& outputs, const CommandOutputs* command)
{
    std::unordered_map<std::string, size_t> seen;
    for (size_t k = 0; k < outputs.size(); ++k) {
        const std::string identity = OutputIdentity(outputs[k].path.Text());
        const auto placed = seen.emplace(identity, k);
        if (!placed.second) {
            ShowInfoMessage((std::string("Not written: ") + outputs[placed.first->second].path.Text() + " and " +
                             outputs[k].path.Text() + " are one file")
                                .c_str());
            return false;
        }
        if (command == nullptr) continue;
        const auto earlier = command->written.find(identity);
        if (earlier != command->written.end()) {
            ShowInfoMessage((std::string("Not written: ") + outputs[k].path.Text() + " is " + earlier->second +
                             ", which this command has written already")
                                .c_str());
            return false;
        }
    }
    return true;
}

// A file the run has written, for whoever asked to know, and for the later runs of the command.
void NoteWritten(const char* path, const ConversionChoices& choices)
{
    if (choices.written != nullptr) choices.written->push_back(path);
    if (choices.command != nullptr && !NamesStandardStream(path)) choices.command->written.emplace(OutputIdentity(path), path);
}

// One file of a run, or in a dry run everything a write checks, up to the image.
bool WriteOneOutput(const OutputFile& output, const TableLayout& layout, const ConversionChoices& choices,
                    bool toStandardOutput)
{
    const WaypointRecord* records = WaypointTable.records + output.part.first;
    if (!choices.dryRun && !toStandardOutput) {
        if (WriteDatabase(records, output.part.count, output.path.Text(), layout, MapBounds, output.title.Text()) == 0) {
            return false;
        }
    } else {
        int32_t imageSize = 0;
        std::unique_ptr<uint8_t, void (*)(void*)> image(BuildDatabaseImage(records, output.part.count, output.path.Text(),
                                                                           &imageSize, layout, MapBounds,
                                                                           output.title.Text()),
                                                        std::free);
        if (image == nullptr) {
            SetLastSystemError(OutOfMemoryError());
            ShowSystemError(toStandardOutput ? kStandardOutputName : output.path.Text());
            return false;
        }
        if (!choices.dryRun && WriteWholeStream(StandardOutputFile(), kStandardOutputName, image.get(), imageSize) == 0) {
            return false;
        }
    }
    if (!choices.dryRun) NoteWritten(output.path.Text(), choices);
    return true;
}

// The parts of a split: each written to a new file beside its own and onto the disk first, and
// only once all of them are there put in place of the old ones, one after another, so that a
// failure on the way leaves the old set whole and nothing beside it.
bool WriteSplitParts(const std::vector<OutputFile>& outputs, const ConversionChoices& choices)
{
    std::vector<PendingFile> pending(outputs.size());
    if (choices.written != nullptr) choices.written->reserve(choices.written->size() + outputs.size());
    auto tellFailedPart = [&](size_t failed, size_t replaced) {
        const std::string part = "part " + std::to_string(failed + 1) + " of " + std::to_string(outputs.size()) + " (" +
                                 outputs[failed].path.Text() + ")";
        const std::string message = replaced == 0 ? "Nothing was replaced: " + part + " could not be written"
                                                  : "Only parts 1 to " + std::to_string(replaced) + " of " +
                                                        std::to_string(outputs.size()) + " were replaced: " + part +
                                                        " could not be written";
        ShowInfoMessage(message.c_str());
    };
    try {
        for (size_t k = 0; k < outputs.size(); ++k) {
            const OutputFile& output = outputs[k];
            const WaypointRecord* records = WaypointTable.records + output.part.first;
            const TableLayout layout = MeasureTable(records, output.part.count);
            if (!PrepareDatabase(records, output.part.count, output.path.Text(), layout, MapBounds, output.title.Text(),
                                 pending[k])) {
                for (PendingFile& file : pending) DiscardWholeFile(file);
                tellFailedPart(k, 0);
                return false;
            }
        }
        for (size_t k = 0; k < outputs.size(); ++k) {
            if (!CommitWholeFile(pending[k])) {
                for (PendingFile& file : pending) DiscardWholeFile(file);
                tellFailedPart(k, k);
                return false;
            }
            NoteWritten(outputs[k].path.Text(), choices);
        }
    } catch (...) {
        for (PendingFile& file : pending) DiscardWholeFile(file);
        throw;
    }
    return true;
}

// named is what refusals name; nameFrom is the title of the database (a split numbers it).
int WriteCollectedTable(const ConversionChoices& choices, const std::vector<InputSource>& sources, const TextString& named,
                        const TextString& nameFrom)
{
    const int32_t total = WaypointTable.recordCount;
    const TableLayout whole = MeasureTable(WaypointTable.records, total);
    const bool toStandardOutput = NamesStandardStream(OutputPath.Text());
    std::vector<OutputFile> outputs;
    const std::string refusal = RefusalOfTableThatDoesNotFit(whole, named);
    if (refusal.empty()) {
        outputs.push_back({OutputPath, TablePart{0, total}, nameFrom});
    } else if (!choices.split || toStandardOutput) {
        ShowInfoMessage(refusal.c_str());
        return 0;
    } else {
        const std::vector<TablePart> parts = SplitTable(WaypointTable.records, total);
        for (size_t k = 0; k < parts.size(); ++k) {
            outputs.push_back({NumberedOutputPath(OutputPath, static_cast<int32_t>(k + 1)), parts[k],
                               NumberedTitle(nameFrom, static_cast<int32_t>(k + 1))});
        }
    }
    if (!toStandardOutput) {
        for (const OutputFile& output : outputs) {
            if (!OutputNameFits(output.path.Text())) {
                ShowSystemError(output.path.Text());
                return 0;
            }
            if (!OutputMayBeTheTarget(output.path.Text(), sources, choices.command)) return 0;
        }
        if (!OutputsAreDistinctFiles(outputs, choices.command)) return 0;
        for (const OutputFile& output : outputs) {
            if (!MayWriteOutput(choices, output.path.Text())) return 0;
        }
    }
    if (!choices.dryRun && !toStandardOutput && outputs.size() > 1) {
        if (!WriteSplitParts(outputs, choices)) return 0;
    } else {
        for (const OutputFile& output : outputs) {
            const WaypointRecord* records = WaypointTable.records + output.part.first;
            const TableLayout layout = outputs.size() == 1 ? whole : MeasureTable(records, output.part.count);
            if (!WriteOneOutput(output, layout, choices, toStandardOutput)) return 0;
        }
    }
    try {
        if (outputs.size() == 1) {
            const char* shown = toStandardOutput ? kStandardOutputName : outputs[0].path.Text();
            ShowMessageBox(CreatedFileMessage(choices.dryRun, shown, total).Text(), kProgramCaption, kBoxOk);
        } else {
            // "Created 3 Files (alps-1.zdr - 120 Points, alps-2.zdr - 40 Points, alps-3.zdr - 2 Points)"
            std::string message = std::string(choices.dryRun ? "Would create " : "Created ") +
                                  std::to_string(outputs.size()) + " Files (";
            for (size_t k = 0; k < outputs.size(); ++k) {
                if (k > 0) message += ", ";
                message += std::string(outputs[k].path.Text()) + " - " + std::to_string(outputs[k].part.count) + " Points";
            }
            ShowMessageBox((message + ")").c_str(), kProgramCaption, kBoxOk);
        }
    } catch (const std::bad_alloc&) {
        // The files are written; only the message about them could not be put together.
    }
    return 1;
}

// Reads InputPath (standard input for "-") and adds a record for each of its points to the
// table, with every message about the input; true when it gave at least one point. For standard
// input, InputPath becomes the name messages give it. storedInput is stored as "Input" once the
// file is read, unless null (a merge stores its last input once, at its end).
bool CollectInputFile(const ConversionChoices& choices, const char* storedInput, ConversionContext& context,
                      std::vector<InputSource>& sources)
{
    const bool standardInput = NamesStandardStream(InputPath.Text());
    if (standardInput) InputPath.Assign(kStandardInputName);
    sources.push_back({standardInput ? std::string() : std::string(InputPath.Text()), standardInput});
    auto storeInput = [&] {
        if (!choices.dryRun && !standardInput && storedInput != nullptr) WriteSetting("Input", storedInput);
    };
    int32_t size = 0;
    std::unique_ptr<char, void (*)(void*)> text(nullptr, std::free);
    if (standardInput) {
        if (StandardInputFile() == kNoFile) {
            SetLastSystemError(NotRegularFileError());
            ShowSystemError(InputPath.Text());
            return false;
        }
        text.reset(ReadWholeStream(StandardInputFile(), InputPath.Text(), &size));
        if (text == nullptr && size < 0) return false;
    } else {
        text.reset(ReadWholeFile(InputPath.Text(), &size, 0));
    }
    if (text == nullptr) {
        // Read silently as nothing, an empty file still gets its answer.
        if (!standardInput && ProbeFile(InputPath.Text()) != FileState::kEmpty) return false;
        storeInput();
        ShowRefusalWithReason(TextString::Concatenate(TextString("No points processed from file: "), InputPath).Text(),
                              kProgramCaption, InputPath.Text(), 0, 0, "the file is empty");
        return false;
    }
    storeInput();
    WalkFailure failure;
    const char* end = EndOfFileText(text.get(), static_cast<size_t>(size), &failure);
    // The device's text: from the encoding the file declares (UTF-8 when it names none, or one the
    // system does not know) to the code page asked for.
    std::unique_ptr<DeviceTextConverter, void (*)(DeviceTextConverter*)> converter(nullptr, CloseDeviceTextConverter);
    if (choices.deviceCodePage != nullptr && end != nullptr) {
        std::string encoding = DeclaredEncoding(text.get(), end);
        converter.reset(OpenDeviceTextConverter(encoding.empty() ? "UTF-8" : encoding.c_str(), choices.deviceCodePage));
        if (converter == nullptr) converter.reset(OpenDeviceTextConverter("UTF-8", choices.deviceCodePage));
    }
    // The table's own functions, so that each text costs one call rather than two.
    const PlatformServices& services = InstalledServices();
    const TextConversion deviceText{services.convertToDeviceText, services.encodeDeviceCharacter, converter.get()};
    context.conversion = converter != nullptr ? &deviceText : nullptr;
    const int32_t before = WaypointTable.recordCount;
    const bool processed = end != nullptr && CollectWaypoints(text.get(), end, context, &failure) != 0;
    context.conversion = nullptr;
    converter.reset();
    const int32_t points = WaypointTable.recordCount - before;
    const int64_t skipped = context.skippedCount;
    if (failure.problem == WalkProblem::kTooManyPoints) {
        text.reset();
        ShowInfoMessage((std::string("Too many points for one file: ") + InputPath.Text() + " (more than one file holds; " +
                         kSplitHint + ")").c_str());
        return false;
    }
    // Where and why a walk failed, or what a file without waypoints holds, told beside the message.
    std::string reason;
    TextPosition position{0, 0};
    if (!processed) {
        const char* at = failure.at;
        reason = end != nullptr ? ExplainWalkFailure(text.get(), end, failure, &at) : DescribeWalkFailure(failure);
        if (at != nullptr) position = PositionIn(text.get(), at);
    } else if (points == 0 && skipped == 0) {
        reason = DescribeTextWithoutWaypoints(text.get(), end, context.pointKinds);
    } else if (points == 0) {
        reason = "every waypoint has an unreadable or out-of-range position";
    }
    if (processed && skipped > 0) ShowSkippedWaypoints(context, text.get());
    text.reset();
    if (!processed || points == 0) {
        const char* refusal = !processed ? "Unable to process file: " : "No points processed from file: ";
        ShowRefusalWithReason(TextString::Concatenate(TextString(refusal), InputPath).Text(), kProgramCaption,
                              InputPath.Text(), position.line, position.column, reason.c_str());
        return false;
    }
    if (MissingTagList.Count() > 0) {
        ShowMessageWithTerminalNote(MissingTagsMessage().Text(), kProgramCaption,
                                    MissingTagCounts(context.filler.missing, points).c_str());
    }
    return true;
}

// Whether standard output leads to one of the inputs ("-o - trip.gpx >> trip.gpx"), or to the file
// standard input reads: the database would be written into the text being read.
bool StandardOutputIsAnInput(const ConversionInput* inputs, size_t inputCount, const ConversionChoices& choices)
{
    const FileHandle out = StandardOutputFile();
    if (out == kNoFile) return false;
    for (size_t i = 0; i < inputCount; ++i) {
        const char* path = inputs[i].path != nullptr ? inputs[i].path : InputPath.Text();
        const bool same = NamesStandardStream(path) ? StandardInputFile() != kNoFile && AreSameOpenFiles(StandardInputFile(), out)
                                                    : IsSameOpenFile(out, path);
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
int ConvertInputs(const ConversionInput* inputs, size_t inputCount, const ConversionChoices& choices)
{
    // An output that no system call could make is refused before any input is read.
    const bool fromStandardInput = NamesStandardStream(InputPath.Text());
    if (choices.outputPath == nullptr && fromStandardInput) {
        ShowInfoMessage("Standard input has no name to name the output after: give the output file");
        return 0;
    }
    OutputPath = choices.outputPath != nullptr ? TextString(choices.outputPath) : OutputPathFor(InputPath);
    if (!NamesStandardStream(OutputPath.Text()) && !OutputNameFits(OutputPath.Text())) {
        ShowSystemError(OutputPath.Text());
        return 0;
    }
    if (NamesStandardStream(OutputPath.Text()) && StandardOutputIsAnInput(inputs, inputCount, choices)) {
        SetLastSystemError(SameAsInputError());
        ShowSystemError(kStandardOutputName);
        return 0;
    }
    std::vector<InputSource> sources;
    std::string lastStored;
    for (size_t i = 0; i < inputCount; ++i) {
        const ConversionInput& input = inputs[i];
        if (input.path != nullptr) InputPath.Assign(input.path);
        MissingTagList.Clear();
        // The one place where the program's globals meet the core: the walk fills them through
        // this context, one per input, whose filler counts that input's missing tags. Collecting
        // stops as soon as the table can no longer fit one file, so that memory stays bounded by
        // the largest table a file can hold; a split has no such bound.
        ConversionContext context(FieldTemplates, IconNumber, WaypointTable, MissingTagList, MapBounds,
                                  ProcessTagHashBase());
        context.recordLimit = choices.split ? INT32_MAX : kMostPointsInOneFile;
        context.symbols = choices.iconSymbols;
        context.pointKinds = choices.pointKinds;
        // What is stored as the last input: the path as given unless told otherwise.
        std::string stored = input.stored != nullptr ? input.stored : InputPath.Text();
        if (!NamesStandardStream(InputPath.Text())) lastStored.swap(stored);
        if (!CollectInputFile(choices, inputCount == 1 ? lastStored.c_str() : nullptr, context, sources)) return 0;
    }
    // Refusals of a merged table name what it was to become; of a single one, its input.
    const TextString named = inputCount == 1 ? InputPath : OutputPath;
    // Standard output has no file title: its database is named after the one input file, if any.
    TextString title = FileTitle(OutputPath.Text());
    if (NamesStandardStream(OutputPath.Text())) {
        title = inputCount == 1 && !sources[0].standardInput ? FileTitle(InputPath.Text()) : TextString("");
    }
    const int written = WriteCollectedTable(choices, sources, named, title);
    // A merge keeps its last input file, once, when it has written: one store, not one per input.
    if (written != 0 && inputCount > 1 && !choices.dryRun && !lastStored.empty()) WriteSetting("Input", lastStored.c_str());
    return written;
}

int GuardedConversion(const ConversionInput* inputs, size_t inputCount, const ConversionChoices& choices)
{
    MissingTagList.Clear();
    int result = 0;
    try {
        result = ConvertInputs(inputs, inputCount, choices);
    } catch (const std::bad_alloc&) {
        // A file that needs more memory than there is ends with the system's words, as one too
        // large to read does; the output, if it was to be replaced, is untouched. What the run
        // holds goes first, so that the message can be put together.
        ReleaseRecords(WaypointTable);
        MissingTagList.Clear();
        SetLastSystemError(OutOfMemoryError());
        ShowSystemError(InputPath.Text());
    }
    ReleaseRecords(WaypointTable);
    return result;
}

}  // namespace

int RunConversion(const ConversionChoices& choices)
{
    const ConversionInput input{nullptr, choices.storedInput};  // InputPath as it stands
    return GuardedConversion(&input, 1, choices);
}

int RunMergedConversion(const std::vector<ConversionInput>& inputs, const ConversionChoices& choices)
{
    if (inputs.empty() || choices.outputPath == nullptr) return 0;
    InputPath.Assign(inputs[0].path);
    return GuardedConversion(inputs.data(), inputs.size(), choices);
}
