// Small text and path helpers shared by every layer.
//
// Paths are in the platform's own form. On Windows '\' separates folders and
// ':' ends a drive prefix; on POSIX systems (Linux) '/' separates folders and there
// is no drive prefix.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/text_string.h"

#ifdef _WIN32
constexpr char kFolderSeparator = '\\';
constexpr bool kHasDrivePrefix = true;
#else
constexpr char kFolderSeparator = '/';
constexpr bool kHasDrivePrefix = false;
#endif

// Copies source into a field of size bytes, cut to size - 1 bytes and a NUL;
// a size of 0 or less writes nothing. Bytes after the NUL keep their values.
char* CopyToField(char* field, const TextString& source, int32_t size);
// Whether the bytes are UTF-8 throughout: no stray continuation byte, no cut sequence, no overlong
// form, surrogate or code point past U+10FFFF.
bool IsUtf8Text(const char* text, size_t length);
// How many bytes of a text of length bytes to keep in room bytes: room, or fewer where room would
// end inside what reads as a UTF-8 character (a lead byte and the continuation bytes it needs,
// running on past room), so that no character is cut in two. It looks at the few bytes around the
// cut only, so that any text costs the same; a text in another encoding is cut by byte, but where
// its bytes happen to read so.
int32_t CharacterCut(const char* text, int32_t length, int32_t room);
// The same for a field filled with used bytes whose text goes on with the bytes at next: how many
// of the used bytes to keep.
size_t WholeCharactersKept(const char* field, size_t used, const char* next, size_t nextLength);
// The text after the last '.' anywhere in the path, or the empty end of it.
const char* PathExtension(const char* path);
// The file name without anything from its first '.' on.
TextString FileTitle(const char* path);
// The path through its last folder separator, or the empty text.
TextString DirectoryPart(const TextString& path);
int32_t FindChar(const char* text, char c);
// Field n of a '|'-separated text; a field number below 0 counts as 0.
TextString ListField(const char* text, int32_t n);

// The items as a sentence lists them: "a", "a or b", "a, b or c" (last joins the last two).
std::string JoinedList(const std::vector<std::string>& items, const char* last);
// 1200 as "1,200", -9130000 as "-9,130,000".
std::string WithThousands(int64_t count);

// How many bytes of a control begin at p, for a terminal that would act on them (moving the
// cursor, clearing lines, setting the window's title): 1 for a C0 control other than tab and
// for DEL, 2 for a C1 control in its UTF-8 form (0xC2 0x80..0x9F), 0 for anything else and NUL.
int ControlBytesAt(const unsigned char* p);
// The text with each such control byte written as \xHH, for a terminal to show.
std::string ShownOnTerminal(const std::string& text);
// The same written straight to the stream, up to the text's NUL, so that it needs no memory (the
// message for memory that ran out goes through it).
void WriteShownOnTerminal(const char* text, std::FILE* stream);
// The character that a reference names, given the bytes between its '&' and its ';': a character
// reference ("#233", "#xE9") or one of the five predefined entities ("amp", "lt", "gt", "quot",
// "apos"). 0 for anything else (other entities, references to no character), which stays as written.
char32_t XmlReferenceCharacter(const char* name, size_t length);
// The character in UTF-8, appended to out.
void AppendUtf8(std::string& out, char32_t character);
// No reference that names a character is longer than this, its '&' and ';' included; the search
// for a ';' stops there, so that a text of many '&' is read in one pass.
constexpr size_t kLongestXmlReference = 14;
