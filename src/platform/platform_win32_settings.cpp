// Windows: the per-user settings in the registry.
#include <windows.h>

#include <string>

#include "platform/platform.h"

// ---- Per-user settings store ---------------------------------------------------------------

static const char kSettingsKey[] = "Software\\QuorviaSoft\\gpxtozendro";

// Opens the key, creating it when missing.
static HKEY OpenSettingsKey()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

// One value into out; the empty text when it cannot be read.
static void ReadValue(HKEY key, const char* name, TextString& out)
{
    out.Clear();
    // The size first, then the value whole, whatever its length: a value cut or dropped for being
    // long would lose the user's templates. It may change in between; then it is read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) break;
        std::string buffer(static_cast<size_t>(size) + 1, '\0');  // and a NUL for a value stored without one
        LONG status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&buffer[0]), &size);
        if (status == ERROR_MORE_DATA) continue;
        if (status == ERROR_SUCCESS) {
            buffer.resize(size);
            out.Assign(buffer.c_str());
        }
        break;
    }
}

namespace {

// How long a read or a save waits for another process of the program that holds the store.
constexpr DWORD kMostWait = 3000;

// The store held against other processes of the user's session for one read or save of several
// values, so that no read sees half of a save; held is false when the wait ran out.
struct HeldStore {
    HeldStore() : mutex(CreateMutexA(nullptr, FALSE, "Local\\ZendroCreateSettings"))
    {
        const DWORD waited = mutex != nullptr ? WaitForSingleObject(mutex, kMostWait) : WAIT_FAILED;
        held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        timedOut = waited == WAIT_TIMEOUT;
    }
    ~HeldStore()
    {
        if (held) ReleaseMutex(mutex);
        if (mutex != nullptr) CloseHandle(mutex);
    }
    HeldStore(const HeldStore&) = delete;
    HeldStore& operator=(const HeldStore&) = delete;
    HANDLE mutex;
    bool held = false, timedOut = false;
};

}  // namespace

void NativeReadSettings(SettingValue* values, int count)
{
    for (int i = 0; i < count; ++i) values[i].value.Clear();
    // A store held past the wait is read as it stands: the start goes on.
    HeldStore held;
    HKEY key = OpenSettingsKey();
    if (key == nullptr) return;
    for (int i = 0; i < count; ++i) ReadValue(key, values[i].name, values[i].value);
    RegCloseKey(key);
}

bool NativeStoreSettings(const SettingValue* values, int count)
{
    HeldStore held;
    if (held.timedOut) {
        SetLastError(SettingsBusyError());
        return false;
    }
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr);
    for (int i = 0; i < count && status == ERROR_SUCCESS; ++i) {
        const char* text = values[i].value.Text();
        status = RegSetValueExA(key, values[i].name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(lstrlenA(text) + 1));
    }
    if (key != nullptr) RegCloseKey(key);
    SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

TextString NativeSettingsStoreName() { return TextString("HKEY_CURRENT_USER\\Software\\QuorviaSoft\\gpxtozendro"); }
