#include "ui/win32/box_messages.h"

#include <windows.h>

#include <string>
#include <vector>

#include "app/conversion_run.h"
#include "support/text_string.h"
#include "support/text_utils.h"

namespace {

bool quietBoxes = false;
bool noOpenProgram = false;

// A warning waits for its detail lines, which follow it, before it is shown.
struct PendingWarning {
    bool waiting = false;
    std::string text, input;
    std::vector<std::string> lines;  // what lacked each tag, or where each case stands
};
PendingWarning pending;

// Several files at once: what each run told, for one box at the end.
struct SummaryFile {
    std::string path;
    std::vector<std::string> lines;
    bool converted = false, warned = false;
};
bool summarizing = false;
std::vector<SummaryFile> summary;

// "trip.gpx: type: 38 of 40 waypoints; desc: 40 of 40 waypoints" as its counts, a line each.
std::vector<std::string> CountsOfNote(const char* note, const std::string& input)
{
    std::string rest = note;
    if (rest.compare(0, input.size() + 2, input + ": ") == 0) rest.erase(0, input.size() + 2);
    std::vector<std::string> counts;
    for (size_t at = 0; at <= rest.size();) {
        size_t end = rest.find("; ", at);
        if (end == std::string::npos) end = rest.size();
        counts.push_back(rest.substr(at, end - at));
        at = end + 2;
    }
    return counts;
}

// What the user can do about a failed file operation, in the terms of Windows.
std::string HintFor(uint32_t code, bool output)
{
    switch (code) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "Another program has the file open (a map program, an editor, a copy to a card): close it there, "
               "then try again.";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return output ? "The file or its folder is read-only, or you may not write there: clear \"Read-only\" in the "
                        "file's Properties, or choose another folder."
                      : "You may not read this file: ask whoever owns it, or copy it somewhere of your own.";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return output ? "The folder is not there: choose one that is." : "Check the file's name and folder.";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "The disk is full: make room on it, or write the file elsewhere.";
    case ERROR_FILENAME_EXCED_RANGE: return "The path is too long: choose a shorter name or folder.";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "Close other programs, or convert a smaller file.";
    default: return std::string();
    }
}

// A failed file operation: the file named in the text, what was not done, the system's words and
// what to do.
std::string FailureText(const RunReport& report)
{
    std::string text = !report.output ? std::string("Could not read ") + report.path
                       : report.replacing
                           ? std::string("Not replaced: ") + report.path + " (the file there is kept as it was)"
                           : std::string("Not written: ") + report.path;
    // The program's own reasons are parts of a sentence ("is the input file"): made one.
    std::string system = SystemErrorText(report.code).Text();
    if (!system.empty() && system[0] >= 'a' && system[0] <= 'z') system = "The file " + system + ".";
    if (!system.empty()) text += "\n\n" + system;
    const std::string hint = HintFor(report.code, report.output);
    if (!hint.empty()) text += "\n\n" + hint;
    return text;
}

std::string RefusalText(const RunReport& report)
{
    std::string text = report.text;
    if (report.reason[0] == '\0') return text;
    return text + "\n\n" +
           (report.line > 0 ? "Line " + std::to_string(report.line) + ", column " + std::to_string(report.column) +
                                  ": " + report.reason
                            : AsSentence(report.reason));
}

void Show(const std::string& text, uint32_t style) { ShowMessageBox(text.c_str(), kProgramCaption, style); }

void FlushWarning()
{
    if (!pending.waiting) return;
    pending.waiting = false;
    if (summarizing && !summary.empty()) {
        std::string line = pending.text;
        if (!pending.lines.empty()) line += " (" + pending.lines[0] + (pending.lines.size() > 1 ? ", ..." : "") + ")";
        summary.back().lines.push_back(line);
        summary.back().warned = true;
        return;
    }
    std::string text = pending.text;
    if (!pending.lines.empty()) {
        text += "\n\nIn " + pending.input + ":";
        for (const std::string& line : pending.lines) text += "\n" + line;
    }
    Show(text, kBoxWarning);
}

// Each report in a box, or (for several files) a line of the summary. The details that a terminal
// shows under a warning go into its box.
void ReportInBoxes(const RunReport& report)
{
    if (report.kind == RunReport::kDetail) {
        if (pending.waiting) {
            pending.lines.push_back("Line " + std::to_string(report.line) + ", column " +
                                    std::to_string(report.column) + ": " + report.reason);
        }
        return;
    }
    FlushWarning();
    std::string text;
    uint32_t style = kBoxError;
    switch (report.kind) {
    case RunReport::kWarning:
        if (quietBoxes) return;
        pending.waiting = true;
        pending.text = report.text;
        pending.input = report.path;
        pending.lines = report.note != nullptr ? CountsOfNote(report.note, report.path) : std::vector<std::string>();
        return;
    case RunReport::kDetail: return;
    case RunReport::kRefusal: text = RefusalText(report); break;
    case RunReport::kFileFailure: text = FailureText(report); break;
    case RunReport::kRunFailure: text = report.text; break;
    case RunReport::kWritten:
        if (quietBoxes) return;
        text = report.text;
        if (noOpenProgram) text += "\n\nNo program on this computer opens .zdr files.";
        style = kBoxInformation;
        break;
    }
    if (summarizing && !summary.empty()) {
        summary.back().lines.push_back(report.kind == RunReport::kWritten ? report.text
                                                                          : text.substr(0, text.find("\n\n")));
        return;
    }
    Show(text, style);
}

// "Overwrite existing file: PATH?", as Windows asks a question.
int AskInABox(const char* question, int answered)
{
    if (answered != 0) return answered;
    FlushWarning();
    return ShowMessageBox((std::string(question) + "?").c_str(), kProgramCaption, kBoxYesNo | kBoxQuestion);
}

// A way on for a file the rules refuse (numbered files, other kinds of points), asked even when
// quiet: the run cannot go on without the answer.
bool OfferInABox(const char* question)
{
    FlushWarning();
    return ShowMessageBox(question, kProgramCaption, kBoxYesNo | kBoxQuestion) == kAnswerYes;
}

const RunReporter kBoxReporter = {ReportInBoxes, AskInABox, FlushWarning, OfferInABox};

}  // namespace

std::string AsSentence(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

const RunReporter& BoxReporter() { return kBoxReporter; }

void SetQuietBoxes(bool quiet) { quietBoxes = quiet; }

void SetNoOpenProgram(bool none) { noOpenProgram = none; }

void BeginBoxSummary()
{
    summarizing = true;
    summary.clear();
}

void BeginSummaryFile(const char* path)
{
    FlushWarning();
    summary.push_back({path, {}, false, false});
}

void EndSummaryFile(bool converted)
{
    FlushWarning();
    if (summary.empty()) return;
    summary.back().converted = converted;
    // Declined at a question: nothing else was told.
    if (!converted && summary.back().lines.empty()) summary.back().lines.push_back("Not converted");
}

void EndBoxSummary()
{
    FlushWarning();
    summarizing = false;
    size_t converted = 0;
    bool warned = false;
    for (const SummaryFile& file : summary) {
        converted += file.converted ? 1 : 0;
        warned = warned || file.warned;
    }
    const size_t failed = summary.size() - converted;
    if (quietBoxes && failed == 0) return;
    std::string text = std::to_string(summary.size()) + " files: " + std::to_string(converted) + " converted" +
                       (failed > 0 ? ", " + std::to_string(failed) + " not" : std::string());
    // A box taller than the screen would hide its button: the first files whole, then a count.
    constexpr size_t kFilesShown = 12;
    for (size_t k = 0; k < summary.size() && k < kFilesShown; ++k) {
        text += "\n\n" + summary[k].path;
        for (const std::string& line : summary[k].lines) text += "\n    " + line;
    }
    if (summary.size() > kFilesShown) text += "\n\n... and " + std::to_string(summary.size() - kFilesShown) + " more";
    if (noOpenProgram && converted > 0) text += "\n\nNo program on this computer opens .zdr files.";
    Show(text, failed > 0 ? kBoxError : warned ? kBoxWarning : kBoxInformation);
    summary.clear();
}

void TellShellFailure(const char* file, const ShellOutcome& outcome)
{
    if (outcome.kind == ShellOutcome::kOpened) return;
    // The file is written; only the hand-over failed.
    TextString message("The file is written, but could not be opened: ");
    message.Append(file).Append("\n\n").Append(SystemErrorText(outcome.code));
    ShowMessageBox(message.Text(), kProgramCaption, kBoxWarning);
}
