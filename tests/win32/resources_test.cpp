// The resources of the built zendro-create.exe, read back from the file: the manifest, the
// version and the program's icon. Also the icon the main dialog gives its window.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/win32/icon_preview.h"
#include "ui/win32/main_dialog.h"
#include "ui/win32/resource.h"

namespace {

// The program as a data file: its resources can be read, none of its code runs.
class BuiltProgram : public ::testing::Test {
protected:
    // Loaded once and shared by the suite's tests through the static handle; a failed load leaves
    // it null.
    static void SetUpTestSuite() { program = LoadLibraryExA(ZENDRO_PROGRAM_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE); }
    static void TearDownTestSuite() { FreeLibrary(program); }

    // Copies the resource's bytes into a string, so the result does not depend on the module
    // staying loaded. A resource that is not there gives an empty string, which the callers test
    // for.
    static std::string Resource(LPCSTR type, LPCSTR name)
    {
        HRSRC found = FindResourceA(program, name, type);
        if (found == nullptr) return std::string();
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
        // The length is passed explicitly because icon data holds NUL bytes, at which a plain C
        // string would end.
        return std::string(bytes, SizeofResource(program, found));
    }

    static HMODULE program;
};
HMODULE BuiltProgram::program = nullptr;

#pragma pack(push, 2)
// Packed to 2 bytes so that it matches the 14-byte entries in the file: 4 single bytes, 2 words, a
// double word and a word. With default alignment its size would be padded to 16, and every entry
// after the first would be read from the wrong place.
struct IconGroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

}  // namespace

TEST_F(BuiltProgram, ManifestAsksForThemedControlsDpiAwarenessAndNoElevation)
{
    // This comes before the first lookup, because FindResourceA given a null module searches the
    // running test program instead.
    ASSERT_NE(nullptr, program) << ZENDRO_PROGRAM_PATH;
    std::string manifest = Resource(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
    ASSERT_FALSE(manifest.empty()) << "resource type 24, id 1";
    // Position 0 is required: a byte order mark or a blank before the XML declaration would fail
    // here.
    EXPECT_EQ(0u, manifest.find("<?xml version=\"1.0\""));
    EXPECT_NE(std::string::npos, manifest.rfind("</assembly>"));
    // Each part is searched for as literal text, so a change in the manifest's spacing or quoting
    // fails too. The version is joined at compile time: 1.2.3 is looked for as 1.2.3.0.
    for (const char* part :
         {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
          "level=\"asInvoker\"", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
          "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
          "version=\"" ZENDRO_VERSION ".0\"", ">UTF-8</activeCodePage>", "<longPathAware"}) {
        EXPECT_NE(std::string::npos, manifest.find(part)) << part;
    }
}

TEST_F(BuiltProgram, VersionResourceNamesTheProductAndItsVersion)
{
    DWORD unused = 0;
    DWORD size = GetFileVersionInfoSizeA(ZENDRO_PROGRAM_PATH, &unused);
    // A size of 0 means that the file has no version resource, and nothing below could be read.
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(ZENDRO_PROGRAM_PATH, 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // VerQueryValueA returns pointers into info, so info has to outlive fixed and the strings read
    // below, and nothing is freed.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
    int major = 0, minor = 0, patch = 0;
    ASSERT_EQ(3, std::sscanf(ZENDRO_VERSION, "%d.%d.%d", &major, &minor, &patch));
    // MAKELONG takes the low word first. Version 1.2.3 gives 0x00010002 here and 0x00030000 on the
    // next line, the fourth number being 0.
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(minor, major)), fixed->dwFileVersionMS);
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(0, patch)), fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
    const struct {
        const char* name;
        std::string value;  // empty: any text
    } strings[] = {
        {"ProductName", "Zendro Create"},          {"FileVersion", ZENDRO_VERSION}, {"ProductVersion", ZENDRO_VERSION},
        {"OriginalFilename", "zendro-create.exe"}, {"FileDescription", ""},         {"LegalCopyright", ""}};
    for (const auto& s : strings) {
        char* value = nullptr;
        // The strings are looked up under this one pair of language and code page; a table filed
        // under another pair is not found, and the assertion below fails.
        std::string query = std::string("\\StringFileInfo\\040904B0\\") + s.name;
        ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << s.name;
        if (s.value.empty()) {
            EXPECT_GT(std::strlen(value), 5u) << s.name;
        } else {
            EXPECT_EQ(s.value, value) << s.name;
        }
    }
}

TEST_F(BuiltProgram, IsLargeAddressAware)
{
    // The COFF header's characteristics, behind the "PE\0\0" that the DOS header points to.
    std::ifstream file(ZENDRO_PROGRAM_PATH, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The offset of the PE header is the 4 bytes at 0x3C, so the file must reach past 0x40.
    ASSERT_GT(bytes.size(), 0x40u);
    uint32_t peAt = 0;
    std::memcpy(&peAt, &bytes[0x3C], 4);
    // 24 bytes are the 4-byte signature and the 20-byte COFF header; the characteristics are that
    // header's last 2 bytes, 18 from its start.
    ASSERT_LT(peAt + 24u, bytes.size());
    ASSERT_EQ(0, std::memcmp(&bytes[peAt], "PE\0\0", 4));
    uint16_t characteristics = 0;
    std::memcpy(&characteristics, &bytes[peAt + 4 + 18], 2);
    EXPECT_NE(0, characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE);
}

TEST_F(BuiltProgram, FirstIconGroupHoldsEverySizeTheShellAsksFor)
{
    // 16 and 32 pixels in 16 colours for the oldest readers; 16, 32, 48 and 256 in 32-bit colour
    // for Explorer's views, the taskbar and Alt+Tab on current systems.
    const struct {
        // The order matters: entry i of the group is compared with element i here.
        int pixels, bits;
    } expected[] = {{16, 4}, {32, 4}, {16, 32}, {32, 32}, {48, 32}, {256, 32}};
    const int count = static_cast<int>(sizeof expected / sizeof expected[0]);
    std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PROGRAM));
    // The group starts with three words, 6 bytes in all: a reserved one, the type and the number
    // of entries.
    ASSERT_GE(group.size(), 6u);
    const WORD* header = reinterpret_cast<const WORD*>(group.data());
    EXPECT_EQ(1, header[1]) << "an icon group";
    ASSERT_EQ(count, header[2]);
    // Six entries of 14 bytes after the 6-byte head make 90 bytes.
    ASSERT_EQ(6 + count * sizeof(IconGroupEntry), group.size());
    const IconGroupEntry* entries = reinterpret_cast<const IconGroupEntry*>(group.data() + 6);
    for (int i = 0; i < count; ++i) {
        const int pixels = expected[i].pixels;
        // The width is a single byte, which cannot hold 256; an icon of that size stores 0, and
        // 256 % 256 is 0.
        EXPECT_EQ(pixels % 256, entries[i].width);
        EXPECT_EQ(pixels % 256, entries[i].height);
        EXPECT_EQ(expected[i].bits, entries[i].bitCount);
        // A group entry holds only a description; its id leads to the separate resource with the
        // image.
        std::string image = Resource(RT_ICON, MAKEINTRESOURCEA(entries[i].id));
        ASSERT_EQ(entries[i].bytes, image.size());
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(&image[0]), static_cast<DWORD>(image.size()),
                                              TRUE, 0x00030000, pixels, pixels, LR_DEFAULTCOLOR);
        EXPECT_NE(nullptr, icon) << pixels;
        // Skips only this size, so that the remaining ones are still tested.
        if (icon == nullptr) continue;
        ICONINFO parts = {};
        // GetIconInfo creates two new bitmaps that the caller owns, hence the two DeleteObject
        // calls below.
        ASSERT_TRUE(GetIconInfo(icon, &parts));
        BITMAP colour = {};
        GetObjectA(parts.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(pixels, colour.bmWidth);
        if (pixels == 256) {
            // Drawn for its size: transparent around the sheet, edges smoothed (partly opaque
            // pixels), not the 32-pixel grid made eight times larger.
            std::vector<uint32_t> argb(256 * 256);
            BITMAPINFO info = {};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = 256;
            // A negative height asks for the rows from the top down, so argb[0] is the top left
            // corner.
            info.bmiHeader.biHeight = -256;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            HDC dc = GetDC(nullptr);
            ASSERT_EQ(256, GetDIBits(dc, parts.hbmColor, 0, 256, argb.data(), &info, DIB_RGB_COLORS));
            ReleaseDC(nullptr, dc);
            int partial = 0;
            // The top byte is the alpha value: 0 is fully transparent and 255 opaque, so only the
            // values between count as smoothed.
            for (uint32_t pixel : argb) partial += (pixel >> 24) > 0 && (pixel >> 24) < 255 ? 1 : 0;
            EXPECT_EQ(0u, argb[0] >> 24) << "the corner is transparent";
            EXPECT_GT(partial, 100) << "smoothed edges";
        }
        DeleteObject(parts.hbmColor);
        DeleteObject(parts.hbmMask);
        DestroyIcon(icon);
    }
    // Explorer takes the first group: no other may come before it.
    EXPECT_TRUE(Resource(RT_GROUP_ICON, MAKEINTRESOURCEA(0)).empty());
}

TEST(MainDialogIcon, OpeningSetsTheBigAndTheSmallIcon)
{
    ProgramInstance = GetModuleHandleA(nullptr);
    // The dialog template is taken from the test program itself, which must therefore contain
    // IDD_MAIN. The dialog procedure gets WM_INITDIALOG before this call returns, so the icons can
    // be asked for at once.
    HWND dialog = CreateDialogParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc, 0);
    ASSERT_NE(nullptr, dialog);
    // WM_GETICON answers with the icon set on this window, or 0 when none was set.
    EXPECT_NE(0, SendMessageA(dialog, WM_GETICON, ICON_BIG, 0));
    EXPECT_NE(0, SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0));
    // A modeless dialog is ended with DestroyWindow; EndDialog is for modal ones.
    DestroyWindow(dialog);
}
