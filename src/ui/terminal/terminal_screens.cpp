#include "ui/terminal/terminal_screens.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/conversion_settings.h"
#include "app/parameters_form.h"
#include "model/coordinates.h"
#include "support/text_utils.h"
#include "ui/terminal/icon_art.h"

namespace {

// A line typed after prompt: through the line editor where there is one (arrow keys, history,
// file-name completion), else read plainly. False at the end of the input (Ctrl-D).
bool ReadLine(TerminalIo& io, const std::string& prompt, std::string& line, const char* history, bool gpxPaths = false,
              const char* initial = nullptr)
{
    if (io.editor != nullptr) {
        io.out.flush();
        LineRequest request{prompt.c_str(), history};
        request.gpxPaths = gpxPaths;
        request.initial = initial;
        return io.editor->read(request, line, io.editor->context);
    }
    io.out << prompt;
    io.out.flush();
    if (!std::getline(io.in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Esc, and Enter after it: back a screen (the line editor's binding gives it, and a plain line
// holds the key itself).
bool IsEscape(const std::string& choice) { return choice == "\x1b"; }

// A typed path with "~" or "~/..." at its start as the home folder, as a shell reads it.
std::string WithHomeFolder(const std::string& typed)
{
    if (typed.empty() || typed[0] != '~' || (typed.size() > 1 && typed[1] != '/')) return typed;
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? home + typed.substr(1) : typed;
}

// The open-file dialog's rules: a name without an extension gets ".gpx", the file must exist.
bool ChooseInputFile(TerminalIo& io)
{
    // Whole, however long: a path cut short would name another file.
    std::string proposed = InputPath.Text();
    // Paths, templates and typed text come from outside: control bytes in them are shown, not obeyed.
    const std::string prompt = proposed.empty()
                                   ? std::string("GPX file (Enter goes back): ")
                                   : "GPX file [" + ShownOnTerminal(proposed) + "] (Enter takes it, '-' goes back): ";
    std::string typed;
    if (!ReadLine(io, prompt, typed, "gpx", true) || typed == "-" || IsEscape(typed)) return false;
    if (typed.empty()) {
        if (proposed.empty()) return false;
        typed = proposed;
    } else {
        typed = WithHomeFolder(typed);
    }
    size_t nameStart = typed.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    if (typed.find('.', nameStart) == std::string::npos) typed += ".gpx";
    if (!IsExistingRegularFile(typed.c_str())) {
        io.out << "File not found: " << ShownOnTerminal(typed) << "\n";
        return false;
    }
    InputPath.Assign(ResolvedPathOf(typed.c_str()).c_str());
    return true;
}

// The three choices beside the templates, as the dialog's check boxes and code-page field hold them.
struct TextChoices {
    bool iconBySymbol;
    bool deviceText;
    std::string codePage;
};

void ShowParameters(TerminalIo& io, const std::string texts[kTemplateCount], const std::string& icon,
                    const TextChoices& choices)
{
    io.out << "\n== Specify Sources of Data ==\n"
           << "For each item, use a constant string, an XML tag in angle brackets, or a combination.\n\n";
    for (int i = 0; i < kTemplateCount; ++i) {
        std::string label = kTemplateLabels[i];
        io.out << "  " << i + 1 << "  " << label << std::string(25 - label.size(), ' ') << ShownOnTerminal(texts[i])
               << "\n";
    }
    io.out << "  6  Icon:" << std::string(20, ' ') << ShownOnTerminal(icon) << "\n";
    DrawIconArt(io.out, PreviewIcon, io.colour, "       ");
    io.out << "  7  [" << (choices.iconBySymbol ? 'x' : ' ') << "] Icon from each waypoint's symbol\n"
           << "  8  [" << (choices.deviceText ? 'x' : ' ') << "] Text as the device shows it\n"
           << "  9  Code page:" << std::string(15, ' ') << ShownOnTerminal(choices.codePage) << "\n";
    io.out << "\n  o  OK    c  Cancel    d  Use Defaults\n";
}

// The stored icon number through the icon check, as the dialog shows it when it opens.
void CheckIcon(TerminalIo& io, std::string& icon)
{
    if (ApplyIconCheck(icon.c_str())) {
        if (!icon.empty()) io.out << "Icon numbers run from 1 to 18: \"" << ShownOnTerminal(icon) << "\" becomes 1.\n";
        icon = "1";
    }
}

// A typed icon number: a whole number from 1 to 18, or the question again; Enter keeps the one
// shown. False at the end of the input.
bool AskIcon(TerminalIo& io, std::string& icon)
{
    for (;;) {
        std::string typed;
        if (!ReadLine(io, "Icon (1 to 18) [" + ShownOnTerminal(icon) + "] (Enter keeps it): ", typed, "icon")) {
            return false;
        }
        if (typed.empty() || IsEscape(typed)) return true;
        if (PreviewTypedIcon(typed.c_str()) && typed.find_first_not_of(" 0123456789") == std::string::npos) {
            icon = typed;
            return true;
        }
        io.out << "Icon numbers run from 1 to 18: \"" << ShownOnTerminal(typed) << "\" is none of them.\n";
    }
}

// The end of the input on the parameters screen (Ctrl-D) goes back to the main screen, which
// then reads on: the terminal's end of input is the end of one line of input, not of the program.
int EndOfInput(TerminalIo& io)
{
    io.in.clear();
    io.out << "\n";
    return kParametersCancel;
}

}  // namespace

int RunParametersScreen(TerminalIo& io)
{
    std::string texts[kTemplateCount];
    for (int i = 0; i < kTemplateCount; ++i) texts[i] = TemplateTextForEdit(i);
    std::string icon = TextString(IconNumber).Text();
    CheckIcon(io, icon);
    TextChoices choices{IconBySymbol, DeviceText, TextString(DeviceCodePage).Text()};
    for (;;) {
        ShowParameters(io, texts, icon, choices);
        std::string choice;
        if (!ReadLine(io, "> ", choice, "parameters")) return EndOfInput(io);
        if (IsEscape(choice)) return kParametersCancel;
        if (choice == "o" || choice == "O") {
            const char* pointers[5] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(),
                                       texts[4].c_str()};
            SetTextChoices(choices.iconBySymbol, choices.deviceText, choices.codePage.c_str());
            StoreParameters(pointers, icon.c_str());
            return kParametersOk;
        }
        if (choice == "c" || choice == "C") return kParametersCancel;
        if (choice == "d" || choice == "D") return kParametersUseDefaults;
        if (choice.size() == 1 && choice[0] >= '1' && choice[0] <= '5') {
            int i = choice[0] - '1';
            std::string typed;
            // The line starts with the template, to be edited where the editor allows it.
            const std::string history = "template " + std::to_string(i + 1);
            if (!ReadLine(io,
                          std::string(kTemplateLabels[i]) + " [" + ShownOnTerminal(texts[i]) +
                              "] (Enter keeps it, '-' empties it): ",
                          typed, history.c_str(), false, texts[i].c_str())) {
                return EndOfInput(io);
            }
            if (IsEscape(typed)) continue;
            if (typed == "-") {
                texts[i].clear();
            } else if (!typed.empty()) {
                texts[i] = typed.substr(0, static_cast<size_t>(kLongestTemplateText));
                if (typed.size() > texts[i].size()) {
                    io.out << "A template keeps at most " << kLongestTemplateText << " characters: the "
                           << typed.size() - texts[i].size() << " after them are left out.\n";
                }
            }
        } else if (choice == "6") {
            if (!AskIcon(io, icon)) return EndOfInput(io);
            PreviewTypedIcon(icon.c_str());
        } else if (choice == "7") {
            choices.iconBySymbol = !choices.iconBySymbol;
        } else if (choice == "8") {
            choices.deviceText = !choices.deviceText;
        } else if (choice == "9") {
            std::string typed;
            if (!ReadLine(io, "Code page [" + ShownOnTerminal(choices.codePage) + "] (Enter keeps it): ", typed,
                          "code page")) {
                return EndOfInput(io);
            }
            if (!typed.empty() && !IsEscape(typed)) choices.codePage = typed;
        } else if (!choice.empty()) {
            io.out << "Choose 1 to 9, o, c or d.\n";
        }
    }
}

static int OpenParametersScreen(void* io) { return RunParametersScreen(*static_cast<TerminalIo*>(io)); }

int RunMainScreen(TerminalIo& io)
{
    for (;;) {
        io.out << "\n== Zendro Create ==\n"
               << "Quorvia Zendro Create/Conversion\n"
               << "Use this program to create a Quorvia Zendro file using data from a GPX waypoint file.\n\n"
               << "  1  Select Input File\n  2  Change Parameters\n  x  Exit\n";
        std::string choice;
        if (!ReadLine(io, "> ", choice, "menu") || IsEscape(choice)) return kMainLeft;
        if (choice == "1") {
            if (ChooseInputFile(io)) return kMainChoseFile;
        } else if (choice == "2") {
            RunParametersLoop(OpenParametersScreen, &io);
        } else if (choice == "x" || choice == "X") {
            return kMainLeft;
        } else if (!choice.empty()) {
            io.out << "Choose 1, 2 or x.\n";
        }
    }
}
