#include "app/conversion_run.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/app_state.h"
#include "database/database_writer.h"
#include "gpx/field_templates.h"
#include "gpx/walk_report.h"
#include "gpx/waypoint_collection.h"
#include "platform/platform.h"
#include "support/text_utils.h"
#include "platform/whole_file.h"

const char kProgramCaption[] = "Zendro Create";

void ShowInfoMessage(const char* text) { ShowMessageBox(text, kProgramCaption, kBoxInformation); }

TextString OutputPathFor(const TextString& inputPath)
{
    TextString output = DirectoryPart(inputPath);
    output.Append(FileTitle(inputPath.Text())).Append(".zdr");
    return output;
}

bool NamesGpxFile(const char* commandLine) { return std::strcmp(PathExtension(commandLine), "gpx") == 0; }

bool NamesGpxFileInAnyCase(const char* path)
{
    const char* extension = PathExtension(path);
    if (std::strlen(extension) != 3) return false;
    for (int k = 0; k < 3; ++k) {
        const char c = extension[k] >= 'A' && extension[k] <= 'Z' ? static_cast<char>(extension[k] - 'A' + 'a') : extension[k];
        if (c != "gpx"[k]) return false;
    }
    return true;
}

// "Tag(s) Not Found: cmt,sym", built in one pass: the list may hold many thousands of tags.
static TextString MissingTagsMessage()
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
static std::string MissingTagCounts(MissingTags& missing)
{
    std::string counts = std::string(InputPath.Text()) + ": ";
    for (int32_t i = 0; i < MissingTagList.Count(); ++i) {
        if (i > 0) counts += "; ";
        counts += MissingTagList.ItemAt(i);
        counts += ": " + std::to_string(WaypointsLackingTag(missing, i)) + " of " +
                  std::to_string(WaypointTable.recordCount) + " waypoints";
    }
    return counts;
}

// "Waypoint(s) Skipped: 2 with an unreadable or out-of-range position", and where the first few
// stand, while the text is still there to count lines in.
static void ShowSkippedWaypoints(const ConversionContext& context, const char* text)
{
    std::string message = "Waypoint(s) Skipped: " + std::to_string(context.skippedCount) +
                          " with an unreadable or out-of-range position";
    ShowMessageWithTerminalNote(message.c_str(), kProgramCaption, nullptr);
    for (const SkippedWaypoint& skipped : context.skipped) {
        const TextPosition at = PositionIn(text, skipped.at);
        ShowLocatedDetail(InputPath.Text(), at.line, at.column, DescribeSkippedWaypoint(skipped).c_str());
    }
}

// A table the file format cannot hold is refused before anything is written.
static bool RefuseTableThatDoesNotFit(const TableLayout& layout)
{
    const char* refusal = nullptr;
    if (!layout.fitsOneWindow) {
        refusal = "Points too far apart for one file: ";
    } else if (layout.blockCount > kMostBlocks) {
        refusal = "Too many points for one file: ";
    }
    if (refusal == nullptr) return false;
    ShowInfoMessage(TextString::Concatenate(TextString(refusal), InputPath).Text());
    return true;
}

// An existing output file with at least one byte is replaced only after a Yes, and anything but a
// regular file (a device, a FIFO, a folder) not at all. The probe does not open the file: one too
// large or not allowed to be read must still count as existing, and never be replaced unasked.
// A dry run asks nothing: only what is not a regular file is refused.
static bool MayWriteOutput(const ConversionChoices& choices)
{
    switch (ProbeFile(OutputPath.Text())) {
    case FileState::kAbsent:
    case FileState::kEmpty:
        return true;
    case FileState::kNotRegular:
        ShowSystemError(OutputPath.Text());
        return false;
    case FileState::kHoldsData:
        if (choices.dryRun) return true;
        break;
    }
    TextString question = TextString::Concatenate(TextString("Overwrite existing file: "), OutputPath);
    if (choices.replaceWithoutAsking) return ShowAnsweredQuestion(question.Text(), kProgramCaption, kAnswerYes) == kAnswerYes;
    return ShowMessageBox(question.Text(), kProgramCaption, kBoxYesNo) == kAnswerYes;
}

// Outputs that must not be written at all, whatever the answer to a question would be: the input
// file itself (named again, or reached through a link), and a link that another user may have
// planted in a shared folder.
static bool OutputMayBeTheTarget()
{
    if (!MayFollowOutputLink(OutputPath.Text())) {
        ShowSystemError(OutputPath.Text());
        return false;
    }
    if (IsSameFile(InputPath.Text(), OutputPath.Text())) {
        SetLastSystemError(SameAsInputError());
        ShowSystemError(OutputPath.Text());
        return false;
    }
    return true;
}

static void ShowCreatedMessage(bool dryRun)
{
    // "Created File (%s - %s Points)": the path takes the first "%s" and the count the first
    // "%s" of the text after the path, so that a "%s" inside the path stays plain text.
    TextString message(dryRun ? "Would create File (" : "Created File (");
    message.Append(OutputPath);
    TextString rest(" - %s Points)");
    rest.FillFirstPlaceholder(TextString(WaypointTable.recordCount));
    message.Append(rest);
    ShowMessageBox(message.Text(), kProgramCaption, kBoxOk);
}

// The whole conversion of InputPath, up to the last message; the file's text is released as
// soon as the walk is done.
static int ConvertInputFile(const ConversionChoices& choices)
{
    const char* stored = choices.storedInput != nullptr ? choices.storedInput : InputPath.Text();
    auto storeInput = [&] {
        if (!choices.dryRun) WriteSetting("Input", stored);
    };
    // An output that no system call could make is refused before the input is read.
    OutputPath = choices.outputPath != nullptr ? TextString(choices.outputPath) : OutputPathFor(InputPath);
    if (!OutputNameFits(OutputPath.Text())) {
        ShowSystemError(OutputPath.Text());
        return 0;
    }
    int32_t size = 0;
    std::unique_ptr<char, void (*)(void*)> text(ReadWholeFile(InputPath.Text(), &size, 0), std::free);
    if (text == nullptr) {
        // Read silently as nothing, an empty file still gets its answer.
        if (ProbeFile(InputPath.Text()) != FileState::kEmpty) return 0;
        storeInput();
        ShowRefusalWithReason(TextString::Concatenate(TextString("No points processed from file: "), InputPath).Text(),
                              kProgramCaption, InputPath.Text(), 0, 0, "the file is empty");
        return 0;
    }
    storeInput();
    WalkFailure failure;
    const char* end = EndOfFileText(text.get(), static_cast<size_t>(size), &failure);
    // Collecting stops as soon as the table can no longer fit one file, so that memory stays
    // bounded by the largest table a file can hold.
    // The device's text: from the encoding the file declares (UTF-8 when it names none, or one the
    // system does not know) to the code page asked for.
    std::unique_ptr<DeviceTextConverter, void (*)(DeviceTextConverter*)> converter(nullptr, CloseDeviceTextConverter);
    if (choices.deviceCodePage != nullptr && end != nullptr) {
        std::string encoding = DeclaredEncoding(text.get(), end);
        converter.reset(OpenDeviceTextConverter(encoding.empty() ? "UTF-8" : encoding.c_str(), choices.deviceCodePage));
        if (converter == nullptr) converter.reset(OpenDeviceTextConverter("UTF-8", choices.deviceCodePage));
    }
    const TextConversion deviceText{ConvertToDeviceText, EncodeDeviceCharacter, converter.get()};
    // The one place where the program's globals meet the core: the walk and the writer fill them
    // through this context.
    ConversionContext context(FieldTemplates, IconNumber, WaypointTable, MissingTagList, MapBounds);
    context.recordLimit = kMostPointsInOneFile;
    context.symbols = choices.iconSymbols;
    context.conversion = converter != nullptr ? &deviceText : nullptr;
    const bool processed = end != nullptr && CollectWaypoints(text.get(), end, context, &failure) != 0;
    converter.reset();
    if (failure.problem == WalkProblem::kTooManyPoints) {
        text.reset();
        ShowInfoMessage(TextString::Concatenate(TextString("Too many points for one file: "), InputPath).Text());
        return 0;
    }
    // Where and why a walk failed, or what a file without waypoints holds, told beside the message.
    std::string reason;
    TextPosition position{0, 0};
    if (!processed) {
        const char* at = failure.at;
        reason = end != nullptr ? ExplainWalkFailure(text.get(), end, failure, &at) : DescribeWalkFailure(failure);
        if (at != nullptr) position = PositionIn(text.get(), at);
    } else if (WaypointTable.recordCount == 0 && context.skippedCount == 0) {
        reason = DescribeTextWithoutWaypoints(text.get(), end);
    } else if (WaypointTable.recordCount == 0) {
        reason = "every waypoint has an unreadable or out-of-range position";
    }
    if (processed && context.skippedCount > 0) ShowSkippedWaypoints(context, text.get());
    text.reset();
    if (!processed || WaypointTable.recordCount == 0) {
        const char* refusal = !processed ? "Unable to process file: " : "No points processed from file: ";
        ShowRefusalWithReason(TextString::Concatenate(TextString(refusal), InputPath).Text(), kProgramCaption,
                              InputPath.Text(), position.line, position.column, reason.c_str());
        return 0;
    }
    if (MissingTagList.Count() > 0) {
        ShowMessageWithTerminalNote(MissingTagsMessage().Text(), kProgramCaption, MissingTagCounts(context.filler.missing).c_str());
    }
    const TableLayout layout = MeasureTable(WaypointTable.records, WaypointTable.recordCount);
    if (RefuseTableThatDoesNotFit(layout)) return 0;
    if (!OutputMayBeTheTarget() || !MayWriteOutput(choices)) return 0;
    int result = 0;
    if (choices.dryRun) {
        // Everything a write checks, up to the image, but no file.
        int32_t imageSize = 0;
        uint8_t* image = BuildDatabaseImage(WaypointTable.records, WaypointTable.recordCount, OutputPath.Text(),
                                            &imageSize, layout, context.bounds);
        if (image == nullptr) {
            SetLastSystemError(OutOfMemoryError());
            ShowSystemError(OutputPath.Text());
            return 0;
        }
        std::free(image);
        result = 1;
    } else {
        result = WriteDatabase(WaypointTable.records, WaypointTable.recordCount, OutputPath.Text(), layout,
                               context.bounds);
        if (result == 0) return 0;
    }
    try {
        ShowCreatedMessage(choices.dryRun);
    } catch (const std::bad_alloc&) {
        // The file is written; only the message about it could not be put together.
    }
    return result;
}

int RunConversion(const ConversionChoices& choices)
{
    MissingTagList.Clear();
    int result = 0;
    try {
        result = ConvertInputFile(choices);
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
