#include "ui/terminal/line_editor.h"

#include "platform/platform.h"

#ifdef ZENDRO_HAVE_EDITLINE

#include <dirent.h>
#include <histedit.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/output_plan.h"
#include "support/text_utils.h"

namespace {

// The editor's state across the prompts of a run: one history per prompt, so that the Up key
// brings back paths at the path prompt and menu choices at a menu.
struct Editor {
    EditLine* line = nullptr;
    std::map<std::string, History*> histories;
    std::string prompt;
    bool gpxPaths = false;  // what Tab completes at this prompt
    bool back = false;      // Esc and Enter were pressed
};

Editor& TheEditor()
{
    static Editor editor;
    return editor;
}

char* PromptOf(EditLine*) { return const_cast<char*>(TheEditor().prompt.c_str()); }

// Esc then Enter: the line is left, and the screen goes back.
unsigned char GoBack(EditLine*, int)
{
    TheEditor().back = true;
    return CC_NEWLINE;
}

// The folder to list for a typed path: its part through the last '/', with a leading '~' as the
// home folder.
std::string FolderToList(const std::string& typedFolder)
{
    if (typedFolder.empty()) return ".";
    if (typedFolder[0] == '~' && (typedFolder.size() == 1 || typedFolder[1] == '/')) {
        const char* home = std::getenv("HOME");
        return std::string(home != nullptr ? home : "") + typedFolder.substr(1);
    }
    return typedFolder;
}

// The names in folder that begin with prefix, folders with a '/' after them; with gpxOnly, of
// the files only those that name GPX files. Hidden ones only where the prefix asks for them.
std::vector<std::string> Matches(const std::string& folder, const std::string& prefix, bool gpxOnly)
{
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name[0] == '.' && (prefix.empty() || prefix[0] != '.')) continue;
        struct stat info;
        std::string path = folder;
        path.append("/").append(name);
        const bool isFolder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (isFolder) {
            names.push_back(name + "/");
        } else if (!gpxOnly || NamesGpxFile(name.c_str())) {
            names.push_back(name);
        }
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

// Tab at a path prompt: the file name before the cursor completed as a shell does, without
// escapes (the screens take the text as typed): a folder gets its '/', a file nothing after it.
// Several matches: their common beginning, or at a second Tab the list of them.
unsigned char CompletePath(EditLine* line, int)
{
    Editor& editor = TheEditor();
    if (!editor.gpxPaths) return CC_ERROR;
    const LineInfo* info = el_line(line);
    const std::string typed(info->buffer, static_cast<size_t>(info->cursor - info->buffer));
    const size_t slash = typed.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : typed.substr(0, slash + 1);
    const std::string prefix = typed.substr(folder.size());
    const std::vector<std::string> names = Matches(FolderToList(folder), prefix, true);
    if (names.empty()) return CC_ERROR;
    size_t common = names[0].size();
    for (const std::string& name : names) {
        size_t k = 0;
        while (k < common && k < name.size() && name[k] == names[0][k]) ++k;
        common = k;
    }
    const std::string rest = names[0].substr(prefix.size(), common - prefix.size());
    if (!rest.empty()) {
        el_insertstr(line, rest.c_str());
        return CC_REFRESH;
    }
    if (names.size() == 1) return CC_NORM;  // complete already
    std::fputs("\n", stdout);
    for (const std::string& name : names) std::printf("%s\n", ShownOnTerminal(name).c_str());
    return CC_REDISPLAY;
}

// At the program's end: the terminal as it was, and the memory back.
void EndEditor()
{
    Editor& editor = TheEditor();
    if (editor.line != nullptr) el_end(editor.line);
    editor.line = nullptr;
    for (auto& entry : editor.histories) history_end(entry.second);
    editor.histories.clear();
}

EditLine* StartedLine()
{
    Editor& editor = TheEditor();
    if (editor.line != nullptr) return editor.line;
    editor.line = el_init("zendro-create", stdin, stdout, stderr);
    if (editor.line == nullptr) return nullptr;
    std::atexit(EndEditor);
    el_set(editor.line, EL_EDITOR, "emacs");
    el_set(editor.line, EL_SIGNAL, 1);
    el_set(editor.line, EL_PROMPT, PromptOf);
    // The wide forms keep the names as given: the narrow ones copy them and never free the copies.
    el_wset(editor.line, EL_ADDFN, L"zendro-complete", L"Complete a file name", CompletePath);
    el_wset(editor.line, EL_ADDFN, L"zendro-back", L"Go back a screen", GoBack);
    el_set(editor.line, EL_BIND, "^I", "zendro-complete", nullptr);
    el_set(editor.line, EL_BIND, "\\e\\r", "zendro-back", nullptr);
    el_set(editor.line, EL_BIND, "\\e\\n", "zendro-back", nullptr);
    return editor.line;
}

History* HistoryNamed(const std::string& name)
{
    Editor& editor = TheEditor();
    History*& entries = editor.histories[name];
    if (entries == nullptr) {
        entries = history_init();
        HistEvent event;
        history(entries, &event, H_SETSIZE, 100);
        history(entries, &event, H_SETUNIQUE, 1);
    }
    return entries;
}

// Text that the line may start with: typed as keys, so none that the editor would obey.
bool MayBeTyped(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p < 0x20 || *p == 0x7F) return false;
    }
    return true;
}

bool ReadEditedLine(const LineRequest& request, std::string& line, void*)
{
    Editor& editor = TheEditor();
    EditLine* edit = StartedLine();
    if (edit == nullptr) return false;
    editor.prompt = request.prompt;
    editor.gpxPaths = request.gpxPaths;
    editor.back = false;
    History* entries = HistoryNamed(request.history != nullptr ? request.history : "");
    el_set(edit, EL_HIST, history, entries);
    if (request.initial != nullptr && *request.initial != '\0' && MayBeTyped(request.initial)) {
        el_push(edit, request.initial);
    }
    int count = 0;
    const char* typed = el_gets(edit, &count);
    if (typed == nullptr) {
        std::fputs("\n", stdout);  // Ctrl-D on an empty line
        return false;
    }
    if (editor.back) {
        line = "\x1b";  // the screens' word for going back
        return true;
    }
    line.assign(typed, static_cast<size_t>(count));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) {
        HistEvent event;
        history(entries, &event, H_ENTER, line.c_str());
    }
    return true;
}

}  // namespace

LineEditor* TerminalLineEditor()
{
    static LineEditor editor{ReadEditedLine, nullptr};
    if (!IsTerminalFile(StandardInputFile()) || !IsTerminalFile(StandardOutputFile())) return nullptr;
    return &editor;
}

#else

LineEditor* TerminalLineEditor() { return nullptr; }

#endif
