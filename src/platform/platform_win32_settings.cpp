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

void NativeReadSetting(const char* name, TextString& out)
{
    out.Clear();
    HKEY key = OpenSettingsKey();
    if (key == nullptr) return;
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
    RegCloseKey(key);
}

bool NativeStoreSetting(const char* name, const char* text)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(lstrlenA(text) + 1));
        RegCloseKey(key);
    }
    SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

TextString NativeSettingsStoreName() { return TextString("HKEY_CURRENT_USER\\Software\\QuorviaSoft\\gpxtozendro"); }

struct SettingsLock {
    HANDLE mutex;
};

SettingsLock* NativeLockSettings()
{
    // One name for every process of the user's session.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Local\\ZendroCreateSettings");
    if (mutex == nullptr) return nullptr;
    DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return nullptr;
    }
    return new SettingsLock{mutex};
}

void NativeUnlockSettings(SettingsLock* lock)
{
    if (lock == nullptr) return;
    ReleaseMutex(lock->mutex);
    CloseHandle(lock->mutex);
    delete lock;
}
