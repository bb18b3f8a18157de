#include "app/output_plan.h"

#include <cstring>
#include <unordered_set>

#include "platform/platform.h"
#include "support/text_utils.h"

const char kStandardStreamPath[] = "-";
const char kStandardInputName[] = "(standard input)";
const char kStandardOutputName[] = "(standard output)";

bool NamesStandardStream(const char* path) { return std::strcmp(path, kStandardStreamPath) == 0; }

TextString OutputPathFor(const TextString& inputPath)
{
    TextString output = DirectoryPart(inputPath);
    output.Append(FileTitle(inputPath.Text())).Append(".zdr");
    return output;
}

bool NamesGpxFile(const char* path)
{
    const char* extension = PathExtension(path);
    if (std::strlen(extension) != 3) return false;
    for (int k = 0; k < 3; ++k) {
        const char c = extension[k] >= 'A' && extension[k] <= 'Z' ? static_cast<char>(extension[k] - 'A' + 'a')
                                                                  : extension[k];
        if (c != "gpx"[k]) return false;
    }
    return true;
}

TextString NumberedOutputPath(const TextString& path, int32_t number)
{
    // "-2" goes before the first '.' of the last part, where the file title ends.
    const TextString folder = DirectoryPart(path);
    const std::string name = path.Text() + folder.Length();
    const size_t dot = name.find('.');
    const std::string numbered = dot == std::string::npos
                                     ? name + "-" + std::to_string(number)
                                     : name.substr(0, dot) + "-" + std::to_string(number) + name.substr(dot);
    return TextString::Concatenate(folder, TextString(numbered.c_str()));
}

std::string StandardStreamProblem(const OutputChoices& choices)
{
    const bool several = choices.files > 1;
    const bool toStandardOutput = choices.output != nullptr && NamesStandardStream(choices.output);
    if (choices.standardInputs > 1) return "standard input (-) can be read only once";
    if (choices.standardInputs > 0 && choices.output == nullptr)
        return "reading standard input (-) needs --output FILE";
    if (choices.standardInputs > 0 && several && !choices.merge)
        return "standard input (-) among several files needs --merge";
    if (toStandardOutput && choices.split) return "--split writes several files, and standard output takes one";
    if (toStandardOutput && several && !choices.merge) return "several files to standard output need --merge";
    return std::string();
}

std::string OutputPlaceProblem(const OutputChoices& choices)
{
    if (choices.merge && choices.output == nullptr) return "--merge needs --output FILE, the one file to write";
    if (choices.output == nullptr || NamesStandardStream(choices.output)) return std::string();
    const bool folder = IsExistingFolder(choices.output);
    if (choices.merge && folder)
        return std::string("--merge writes one file, and --output names a folder: ") + choices.output;
    if (!choices.merge && choices.files > 1 && !folder) {
        return std::string("with several files, --output must name an existing folder: ") + choices.output;
    }
    // A name that ends in .gpx is a GPX file, the user's own data; a database never goes there.
    if (!folder && NamesGpxFile(choices.output)) {
        return std::string(choices.output) + ": a database would replace a GPX file; name it .zdr";
    }
    return std::string();
}

namespace {

// A name whose file title ends in "-N" (N a part number, as NumberedOutputPath writes it), without
// that number: "trip-12.zdr" gives "trip.zdr". Empty for any other name.
std::string UnnumberedName(const std::string& name)
{
    const size_t dot = name.find('.');
    const size_t titleEnd = dot == std::string::npos ? name.size() : dot;
    size_t digits = titleEnd;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits == titleEnd || name[digits] == '0' || digits < 2 || name[digits - 1] != '-') return std::string();
    return name.substr(0, digits - 1) + name.substr(titleEnd);
}

// The folder part of a path and its last part.
std::string FolderOfPath(const std::string& path) { return DirectoryPart(TextString(path.c_str())).Text(); }
std::string NameOfPath(const std::string& path) { return path.substr(FolderOfPath(path).size()); }

std::string BothWrittenTo(const char* first, const char* second, const std::string& output)
{
    return std::string("both ") + first + " and " + second + " would be written to " + output;
}

// An --output that is an existing folder, or ends in a folder separator: the outputs go into it,
// for one input as for several.
bool NamesFolder(const char* output)
{
    if (NamesStandardStream(output)) return false;
    // Windows takes '/' between folders as well as its own '\\'.
    const size_t length = std::strlen(output);
    const char* separators = kFolderSeparator == '/' ? "/" : "/\\";
    return (length > 0 && std::strchr(separators, output[length - 1]) != nullptr) || IsExistingFolder(output);
}

}  // namespace

std::string PlanOutputs(const std::vector<const char*>& files, const OutputChoices& choices,
                        std::vector<std::string>& outputs)
{
    outputs.assign(files.size(), std::string());
    std::string problem = OutputPlaceProblem(choices);
    if (!problem.empty()) return problem;
    if (choices.merge) {
        outputs.assign(1, choices.output);
        return std::string();
    }
    if (choices.output != nullptr && NamesFolder(choices.output) && files.size() == 1 &&
        NamesStandardStream(files[0])) {
        return std::string("standard input (-) has no name to name its output in a folder after: give the file: ") +
               choices.output;
    }
    if (choices.output != nullptr && (files.size() > 1 || NamesFolder(choices.output))) {
        std::string folder = choices.output;
        if (folder.back() != kFolderSeparator && folder.back() != '/') folder += kFolderSeparator;
        for (size_t i = 0; i < files.size(); ++i) outputs[i] = folder + FileTitle(files[i]).Text() + ".zdr";
    } else if (choices.output != nullptr) {
        outputs[0] = choices.output;
    }
    // Each output as the file it is (or, not there yet, the real folder it goes into), so that a
    // link or a second name of a folder is found too; one look-up each.
    std::vector<std::string> paths(files.size());
    std::unordered_map<std::string, size_t> owners;
    for (size_t i = 0; i < files.size(); ++i) {
        paths[i] = !outputs[i].empty() ? outputs[i] : OutputPathFor(TextString(files[i])).Text();
        auto placed = owners.emplace(OutputIdentity(paths[i].c_str()), i);
        if (!placed.second) return BothWrittenTo(files[placed.first->second], files[i], paths[i]);
    }
    if (!choices.split || files.size() < 2) return std::string();
    // A split may write NAME-1.zdr, NAME-2.zdr, ... beside NAME.zdr: another input's output of
    // such a name is one of them.
    std::unordered_map<std::string, size_t> families;
    for (size_t i = 0; i < files.size(); ++i) families.emplace(OutputPlaceOf(paths[i].c_str()), i);
    for (size_t j = 0; j < files.size(); ++j) {
        const std::string base = UnnumberedName(NameOfPath(paths[j]));
        if (base.empty()) continue;
        auto family = families.find(OutputPlaceOf((FolderOfPath(paths[j]) + base).c_str()));
        if (family != families.end() && family->second != j)
            return BothWrittenTo(files[family->second], files[j], paths[j]);
    }
    // And numbered files that are there already may be links to another input's output, or it to
    // them: each such file is the one it is. Each folder is read once.
    std::unordered_set<std::string> listed;
    std::vector<std::string> names;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string folder = FolderOfPath(paths[i]);
        if (!listed.insert(OutputPlaceOf((folder + ".").c_str())).second || !ListFolder(folder.c_str(), names))
            continue;
        for (const std::string& name : names) {
            const std::string base = UnnumberedName(name);
            if (base.empty()) continue;
            auto family = families.find(OutputPlaceOf((folder + base).c_str()));
            if (family == families.end()) continue;
            const std::string member = folder + name;
            auto placed = owners.emplace(OutputIdentity(member.c_str()), family->second);
            if (!placed.second && placed.first->second != family->second) {
                return BothWrittenTo(files[family->second], files[placed.first->second], member);
            }
        }
    }
    return std::string();
}
