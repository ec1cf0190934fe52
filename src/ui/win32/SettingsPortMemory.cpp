/*
 * Keeps one string in the user's part of the registry, converting between the program's UTF-8 and
 * the registry's UTF-16. Failures are not reported: Read then gives an empty string and Write just
 * returns.
 */
#include "ui/win32/SettingsPortMemory.h"

#include <windows.h>

#include "ui/win32/WideText.h"

namespace ostra::ui {

namespace {

constexpr const wchar_t* kKey = L"Software\\BRELO\\KD-Programmer";
constexpr const wchar_t* kValue = L"ComPort";

}  // namespace

std::string SettingsPortMemory::Read() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS) {
        return {};
    }
    std::wstring text;
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        type == REG_SZ && bytes > 0) {
        // The registry counts bytes: "COM3" with its zero is 10 bytes, so 5 characters. The one
        // added keeps a zero at the end even when the stored value has none.
        text.resize(bytes / sizeof(wchar_t) + 1);
        // A value that grew since its size was asked for fails here and reads as empty.
        if (::RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                               &bytes) != ERROR_SUCCESS) {
            text.clear();
        }
        // The stored value may or may not end in its zero.
        text.resize(wcsnlen(text.c_str(), bytes / sizeof(wchar_t)));
    }
    ::RegCloseKey(key);
    return Utf8(text);
}

void SettingsPortMemory::Write(const std::string& port) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return;
    }
    // The size written below includes the ending zero, as REG_SZ expects.
    const std::wstring text = Wide(port);
    ::RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

}  // namespace ostra::ui
