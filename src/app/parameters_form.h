// The parameters dialog's logic over plain texts, shared by the Windows dialog and the
// terminal screen: they only move texts between these functions and their controls.
#pragma once

#include <cstdint>
#include <string>

#include "app/conversion_settings.h"
#include "support/text_string.h"

enum : int { kParametersOk = 1, kParametersCancel = 2, kParametersUseDefaults = 1017 };
// How the main dialog, or the main screen, ends: a file was chosen (InputPath then holds it), or
// the user left.
enum : int { kMainChoseFile = 1013, kMainLeft = 2 };
constexpr int32_t kLongestTemplateText = 399;  // what a 400-byte edit buffer holds

// What edit i (0 to 4) starts with: template i, or the empty text when there is none.
const char* TemplateTextForEdit(int32_t i);
// The icon check of every change of the icon edit: PreviewIcon becomes the number typed;
// a text that is not a number from 1 to 18 makes it 1, and true says the edit must then read "1".
bool ApplyIconCheck(const char* iconText);
// A change of the icon edit while it is typed in: PreviewIcon follows a number from 1 to 18 (true);
// anything else changes nothing (false), and is checked when the dialog ends.
bool PreviewTypedIcon(const char* iconText);
// OK: the five texts (cut to 399 characters, '|' made a blank) become the templates,
// the icon text the icon number, and both are stored.
void StoreParameters(const char* const templateTexts[kTemplateCount], const char* iconText);
// The dialog's three choices of how texts and icons are made, as OK takes them: a code page that is
// no number from 1 to 65535 becomes 1252. In memory only; StoreParameters stores them with the rest.
void SetTextChoices(bool iconBySymbol, bool deviceText, const char* codePageText);
// The dialog's choices of the points: numbered files when no one file holds them, and the kinds of
// elements that become points (PointKind bits; none keeps those before). In memory only, as above.
void SetPointChoices(bool splitWhenNeeded, uint8_t kinds);
// Whether the system converts UTF-8 to the code page, as its converter names it ("CP1252").
bool HasCodePageConverter(const char* codePage);
// What is wrong with a code page text for the device's text, in words for a box, or the empty
// text: it must be a number from 1 to 65535 that the system can convert to.
std::string CodePageProblem(const char* text);
// Template i from a text as the dialog takes one: cut to 399 characters, '|' made a blank; in
// memory only.
void SetTemplateText(int32_t i, const char* text);
// Opens the parameters screen until it ends otherwise than with "Use Defaults", which
// resets the settings in memory and opens it again. Returns the last end code.
int RunParametersLoop(int (*openParameters)(void* context), void* context);
