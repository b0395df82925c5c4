// The Windows installation root and the registry tree of the installations.
#include "al_1/al_wutil.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/mal.h"

namespace {

// Finds the installation root and its name, reads and writes registry keys below SOFTWARE\Kelo,
// and builds environment blocks. The registry mode decides whether root and name come from the
// module's location or from environment variables; both answers are cached at first use, so mode
// and module must be set before. The value accessors for a root share key_path, read_raw and
// write_value, while the tree routines take a hive and a full path. al_env_block_build copies the
// process environment entry by entry, then lets al_win_read_qve_environment merge the root's
// registry values, expanding references against the block built so far.
constexpr char kKeloKey[] = "SOFTWARE\\Kelo";
constexpr size_t kMaxCached = 255;
// Counts the NUL after each string and the one that ends the list.
constexpr size_t kMaxMultiString = 2047;
constexpr DWORD kMaxCopiedValue = 2048;

bool g_registry_mode = false;
HMODULE g_module = nullptr;

// Asked once and kept. Windows may report 6.2 to a program without a matching manifest, which
// still passes the test for 6.
bool nt6_or_later() {
    static const bool later = [] {
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 6;
#pragma GCC diagnostic pop
    }();
    return later;
}

// Reads look in the current user's hive first on NT 6 and later; writes use that one hive.
HKEY write_hive() { return nt6_or_later() ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

std::vector<HKEY> read_hives() {
    if (nt6_or_later()) return {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    return {HKEY_LOCAL_MACHINE};
}

// Null and empty parts are left out: root R without a subkey gives SOFTWARE\Kelo\R, and without
// either the result is SOFTWARE\Kelo itself.
std::string key_path(const char *root, const char *subkey) {
    std::string path = kKeloKey;
    if (root != nullptr && *root != '\0') path += std::string("\\") + root;
    if (subkey != nullptr && *subkey != '\0') path += std::string("\\") + subkey;
    return path;
}

// The raw data and type of a value, from the first hive that has it.
bool read_raw(const char *root, const char *subkey, const char *value_name, std::string &data, DWORD &type) {
    std::string path = key_path(root, subkey);
    for (HKEY hive : read_hives()) {
        HKEY key;
        if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        // The first query gets the size, the second the bytes. A failure in either, such as a
        // missing value or one that grew in between, moves on to the next hive.
        DWORD size = 0;
        LONG status = RegQueryValueExA(key, value_name, nullptr, &type, nullptr, &size);
        if (status == ERROR_SUCCESS) {
            data.assign(size, '\0');
            status = RegQueryValueExA(key, value_name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size);
            data.resize(size);
        }
        RegCloseKey(key);
        if (status == ERROR_SUCCESS) return true;
    }
    return false;
}

BOOL write_value(const char *root, const char *subkey, const char *value_name, const void *data, DWORD length,
                 DWORD type) {
    HKEY key;
    if (RegCreateKeyExA(write_hive(), key_path(root, subkey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    // Null data deletes the value. The key has been opened or created by then even for a deletion,
    // and deleting a value that is not there returns FALSE.
    LONG status = data != nullptr ? RegSetValueExA(key, value_name, 0, type, static_cast<const BYTE *>(data), length)
                                  : RegDeleteValueA(key, value_name);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// The '=' test keeps a prefix from matching: PATH has length 4, and PATHEXT has an E at index 4.
// An entry shorter than the name fails the first test, so entry[length] is not read past its end.
bool same_name(const char *entry, const char *name, size_t length) {
    return _strnicmp(entry, name, length) == 0 && entry[length] == '=';
}

}  // namespace

extern "C" void al_win_use_registry(void) { g_registry_mode = true; }

extern "C" void al_win_set_module(void *module) {
    g_registry_mode = true;
    g_module = static_cast<HMODULE>(module);
}

extern "C" int al_win_module_path(int size, char *buffer) {
    if (size < 1 || buffer == nullptr) return FALSE;
    DWORD length = GetModuleFileNameA(g_module, buffer, static_cast<DWORD>(size));
    // GetModuleFileName returns size itself when it had to cut the path, so a length below size is
    // needed for success.
    return length != 0 && length < static_cast<DWORD>(size);
}

extern "C" const char *al_win_get_qve_name(void) {
    static char name[kMaxCached + 1];
    // An empty name means not yet determined, which works because each branch below stores
    // something non-empty. The fallback is kept as well, so a later change of QVE_NAME goes
    // unnoticed.
    if (name[0] != '\0') return name;
    char found[256] = "";
    const char *value = getenv("QVE_NAME");
    if (g_registry_mode && al_win_find_qve_name(al_win_get_qve(), found) != nullptr)
        snprintf(name, sizeof name, "%s", found);
    else if (!g_registry_mode && value != nullptr && *value != '\0')
        snprintf(name, sizeof name, "%s", value);
    else
        snprintf(name, sizeof name, "Qve");
    return name;
}

extern "C" const char *al_win_get_qve(void) {
    static char directory[kMaxCached + 1];
    static bool known = false;
    if (known) return directory;
    // Set before the search, so that an empty answer is kept too rather than looked up again.
    known = true;
    if (!g_registry_mode) {
        const char *value = getenv("QVE");
        snprintf(directory, sizeof directory, "%s", value != nullptr ? value : "");
        return directory;
    }
    // The module lies in the root's bin folder; without one, the host's generic directory.
    char path[MAX_PATH];
    if (al_win_module_path(sizeof path, path)) {
        std::string lower = path;
        for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        // The lower-cased copy makes the search ignore case and also supplies the result:
        // C:\Kelo\Bin\x.dll matches at index 7 and yields c:\kelo.
        if (size_t bin = lower.find("\\bin\\"); bin != std::string::npos) {
            snprintf(directory, sizeof directory, "%s", lower.substr(0, bin).c_str());
            return directory;
        }
    }
    if (al_win_generic_kelo_dir(248 + 7, directory, nullptr, 0)) return directory;
    if (GetCurrentDirectoryA(sizeof directory, directory) == 0) directory[0] = '\0';
    return directory;
}

extern "C" const char *al_win_find_qve_name(const char *directory, char *name) {
    if (name == nullptr) return nullptr;
    name[0] = '\0';
    if (directory == nullptr) return nullptr;
    std::string wanted = directory;
    al_win_to_backslashes(wanted.data());
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeloKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    char root[256];
    for (DWORD index = 0;; ++index) {
        // RegEnumKeyEx overwrites size with the length of the name it found, so it must be reset
        // on each pass.
        DWORD size = sizeof root;
        if (RegEnumKeyExA(key, index, root, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::string path = key_path(root, nullptr);
        HKEY subkey;
        char value[256];
        // One byte stays free because a registry string may be stored without its NUL, which is
        // added after the query. A value too long for the rest makes the query fail, and that root
        // is skipped.
        DWORD value_size = sizeof value - 1, type = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &subkey) != ERROR_SUCCESS) continue;
        LONG status = RegQueryValueExA(subkey, "QVE", nullptr, &type, reinterpret_cast<BYTE *>(value), &value_size);
        RegCloseKey(subkey);
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
        value[value_size] = '\0';
        al_win_to_backslashes(value);
        // Apart from case and slash direction the whole text must agree, so a trailing backslash
        // on one side alone prevents a match.
        if (_stricmp(value, wanted.c_str()) == 0) {
            snprintf(name, 256, "%s", root);
            RegCloseKey(key);
            return name;
        }
    }
    RegCloseKey(key);
    return nullptr;
}

extern "C" int al_reg_get_string(const char *root, const char *subkey, const char *value_name, char *buffer, int size) {
    if (buffer == nullptr || size < 1) return FALSE;
    std::string data;
    DWORD type = 0;
    if (!read_raw(root, subkey, value_name, data, type)) return FALSE;
    // The number is printed as signed: 0xFFFFFFFF becomes -1.
    if (type == REG_DWORD && data.size() >= sizeof(DWORD)) {
        DWORD number;
        memcpy(&number, data.data(), sizeof number);
        snprintf(buffer, static_cast<size_t>(size), "%d", static_cast<int>(number));
        return TRUE;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return FALSE;
    std::string text(data.c_str());  // the stored NUL, if any, ends it
    if (text.size() > static_cast<size_t>(size) - 1) text.resize(static_cast<size_t>(size) - 1);
    if (text.find('%') == std::string::npos) {
        memcpy(buffer, text.c_str(), text.size() + 1);
        return TRUE;
    }
    // A percent sign leads here for REG_SZ as well as REG_EXPAND_SZ. The call returns the size it
    // needs including the NUL, so more than size means the text did not fit.
    DWORD needed = ExpandEnvironmentStringsA(text.c_str(), buffer, static_cast<DWORD>(size));
    return needed != 0 && needed <= static_cast<DWORD>(size);
}

extern "C" int al_reg_get_value(const char *root, void *buffer, const char *subkey, const char *value_name) {
    std::string data;
    DWORD type = 0;
    if (buffer == nullptr || !read_raw(root, subkey, value_name, data, type)) return FALSE;
    // The bytes are copied whatever the value's type. A value shorter than 4 bytes leaves the rest
    // of buffer as it was, so a caller that reads a whole number must preset it.
    memcpy(buffer, data.data(), data.size() < 4 ? data.size() : 4);
    return TRUE;
}

extern "C" int al_reg_set_dword(const char *value_name, unsigned long value, const char *root, const char *subkey) {
    return write_value(root, subkey, value_name, &value, sizeof value, REG_DWORD);
}

extern "C" int al_reg_set_string(const char *text, const char *value_name, const char *root, const char *subkey) {
    // The length includes the NUL, as REG_SZ expects. Null text goes on as null data, which
    // write_value takes as a deletion.
    DWORD length = text != nullptr ? static_cast<DWORD>(strlen(text) + 1) : 0;
    return write_value(root, subkey, value_name, text, length, REG_SZ);
}

extern "C" int al_reg_write_value(const char *key_path_text, void *hive, const char *value_name, const void *data,
                                  unsigned long length, unsigned long type) {
    HKEY root = static_cast<HKEY>(hive);
    std::string path = key_path_text != nullptr ? key_path_text : "";
    // For the path A\B\C this opens A\B and removes C. RegDeleteKey refuses a key that still has
    // subkeys, so a whole tree needs al_reg_delete_tree.
    if (value_name == nullptr) {
        size_t last = path.rfind('\\');
        if (last == std::string::npos) return RegDeleteKeyA(root, path.c_str()) == ERROR_SUCCESS;
        HKEY parent;
        if (RegOpenKeyExA(root, path.substr(0, last).c_str(), 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS)
            return FALSE;
        LONG status = RegDeleteKeyA(parent, path.substr(last + 1).c_str());
        RegCloseKey(parent);
        return status == ERROR_SUCCESS;
    }
    HKEY key;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return FALSE;
    LONG status = data != nullptr ? RegSetValueExA(key, value_name, 0, type, static_cast<const BYTE *>(data), length)
                                  : RegDeleteValueA(key, value_name);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

extern "C" int al_reg_set_multi_string(const char *root, const char *const *strings, const char *subkey,
                                       const char *value_name, int count) {
    std::string joined;
    for (int i = 0; i < count; ++i) {
        size_t length = strlen(strings[i]) + 1;
        // The extra 1 keeps room for the closing NUL: "ab" and "c" take 3 + 2 + 1 = 6 bytes. An
        // empty string in the list would hide those after it, since al_reg_get_multi_string stops
        // at the first empty one.
        if (joined.size() + length + 1 > kMaxMultiString) return FALSE;
        joined.append(strings[i], length);
    }
    joined.push_back('\0');
    return write_value(root, subkey, value_name, joined.data(), static_cast<DWORD>(joined.size()), REG_MULTI_SZ);
}

extern "C" int al_reg_get_multi_string(const char *root, const char *subkey, const char *value_name, char *buffer,
                                       int size, char **strings, int *count) {
    std::string data;
    DWORD type = 0;
    if (buffer == nullptr || size < 1 || !read_raw(root, subkey, value_name, data, type) || type != REG_MULTI_SZ)
        return FALSE;
    // One byte beyond the data is required for the NUL added below, which ends the last string
    // even when the stored value lacks its terminators.
    if (data.size() > static_cast<size_t>(size) - 1) return FALSE;
    memcpy(buffer, data.data(), data.size());
    buffer[data.size()] = '\0';
    int placed = 0;
    bool all = true;
    // The pointers lead into buffer and last as long as it does. *count goes in as the capacity of
    // strings and comes out as the number placed; when more parts follow, the result is FALSE but
    // those placed are usable. The early returns above leave *count alone.
    for (size_t at = 0; at < data.size() && buffer[at] != '\0'; at += strlen(buffer + at) + 1) {
        if (placed == *count) {
            all = false;
            break;
        }
        strings[placed++] = buffer + at;
    }
    *count = placed;
    return all;
}

extern "C" int al_reg_copy_tree(void *hive, const char *key_name, void *target_hive, const char *target_key) {
    HKEY source, target;
    if (RegOpenKeyExA(static_cast<HKEY>(hive), key_name, 0, KEY_READ, &source) != ERROR_SUCCESS) return FALSE;
    if (RegCreateKeyExA(static_cast<HKEY>(target_hive), target_key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &target, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(source);
        return FALSE;
    }
    bool copied = true;
    char name[256];
    std::vector<BYTE> data(kMaxCopiedValue);
    // Values come first, then subkeys by recursion over full paths. A value above 2048 bytes makes
    // the enumeration fail and stops the whole copy. What was copied by then stays in the target,
    // as do values it already had under other names.
    for (DWORD index = 0; copied; ++index) {
        DWORD name_size = sizeof name, data_size = kMaxCopiedValue, type = 0;
        LONG status = RegEnumValueA(source, index, name, &name_size, nullptr, &type, data.data(), &data_size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        copied =
            status == ERROR_SUCCESS && RegSetValueExA(target, name, 0, type, data.data(), data_size) == ERROR_SUCCESS;
    }
    for (DWORD index = 0; copied; ++index) {
        DWORD name_size = sizeof name;
        LONG status = RegEnumKeyExA(source, index, name, &name_size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        copied =
            status == ERROR_SUCCESS && al_reg_copy_tree(hive, (std::string(key_name) + "\\" + name).c_str(),
                                                        target_hive, (std::string(target_key) + "\\" + name).c_str());
    }
    RegCloseKey(target);
    RegCloseKey(source);
    return copied;
}

extern "C" int al_reg_delete_tree(void *hive, const char *key_name) {
    HKEY key;
    if (RegOpenKeyExA(static_cast<HKEY>(hive), key_name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return FALSE;
    char name[256];
    bool emptied = true;
    for (;;) {
        DWORD name_size = sizeof name;
        // Index 0 each time, because deleting a subkey moves the others down. A failed deletion
        // must leave the loop, or the same subkey would come up for ever.
        if (RegEnumKeyExA(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (!al_reg_delete_tree(hive, (std::string(key_name) + "\\" + name).c_str())) {
            emptied = false;
            break;
        }
    }
    RegCloseKey(key);
    return emptied && RegDeleteKeyA(static_cast<HKEY>(hive), key_name) == ERROR_SUCCESS;
}

extern "C" int al_reg_remove_root_key(const char *root, const char *subkey) {
    // key_path skips empty parts, so without this test an empty subkey would delete the entire
    // root, and two empty names everything under SOFTWARE\Kelo.
    if (root == nullptr || *root == '\0' || subkey == nullptr || *subkey == '\0') return FALSE;
    std::string path = key_path(root, subkey);
    bool removed = false;
    if (nt6_or_later()) removed = al_reg_delete_tree(HKEY_CURRENT_USER, path.c_str());
    // The call stands before the || so that the local machine's tree is deleted even when the
    // user's already was. Success in either hive is enough.
    return al_reg_delete_tree(HKEY_LOCAL_MACHINE, path.c_str()) || removed;
}

extern "C" int al_win_generic_kelo_dir(int size, char *buffer, char *error, int error_size) {
    // The 7 bytes held back cover the 5 characters of \kelo and the NUL. With size 255 the
    // directory has at most 247 characters, and 247 + 5 + 1 = 253 fits. A returned length at or
    // above the limit means that the directory did not fit.
    UINT length = size > 7 ? GetSystemWindowsDirectoryA(buffer, static_cast<UINT>(size - 7)) : 0;
    if (length == 0 || length >= static_cast<UINT>(size - 7)) {
        if (error != nullptr && error_size > 0)
            snprintf(error, static_cast<size_t>(error_size), "GetSystemWindowsDirectory failed (last error= %d)",
                     static_cast<int>(GetLastError()));
        return FALSE;
    }
    strcat(buffer, "\\kelo");
    return TRUE;
}

extern "C" const char *al_win_error_text(unsigned long code) {
    static char text[512];
    text[0] = '\0';
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    size_t length = strlen(text);
    // System messages end in a carriage return and a line feed, which are cut here. A code without
    // a message leaves the text empty.
    if (length > 2) text[length - 2] = '\0';
    return text;
}

extern "C" char *al_win_replace_char(char *text, char from, char to) {
    for (char *p = text; p != nullptr && *p != '\0'; ++p)
        if (*p == from) *p = to;
    return text;
}

extern "C" char *al_win_to_slashes(char *path) { return al_win_replace_char(path, '\\', '/'); }
extern "C" char *al_win_to_backslashes(char *path) { return al_win_replace_char(path, '/', '\\'); }

extern "C" int al_win_quote(char *output, const char *text, int size) {
    size_t length = strlen(text);
    if (text[0] == '"') {
        if (static_cast<size_t>(size) < length + 1) return FALSE;
        memmove(output, text, length + 1);
        return TRUE;
    }
    if (size < 0 || static_cast<size_t>(size) < length + 3) return FALSE;
    // The text moves before the quote is written, so output and text may be the same buffer; the
    // other order would overwrite the first character. A text of 3 characters needs 3 + 3 = 6
    // bytes.
    memmove(output + 1, text, length);
    output[0] = '"';
    output[length + 1] = '"';
    output[length + 2] = '\0';
    return TRUE;
}

extern "C" int GetGenericKeloDirectoryOnRemoteHost(char *error, const char *host, char *buffer, int size,
                                                   int error_size) {
    // Yields FALSE in each case, so that a caller can report and leave in one statement. The
    // formats passed in must take a string and then a number.
    auto fail = [&](const char *format, const char *what, LONG code) {
        if (error != nullptr && error_size > 0)
            snprintf(error, static_cast<size_t>(error_size), format, what, static_cast<int>(code));
        return FALSE;
    };
    HKEY machine;
    LONG status = RegConnectRegistryA(host, HKEY_LOCAL_MACHINE, &machine);
    if (status != ERROR_SUCCESS)
        return fail("GetGenericKeloDirectoryOnRemoteHost: RegConnectRegistry ('%s') failed (last error= %d)", host,
                    status);
    constexpr char kVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    HKEY key;
    status = RegOpenKeyExA(machine, kVersionKey, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) {
        RegCloseKey(machine);
        return fail("GetGenericKeloDirectoryOnRemoteHost: RegOpenKeyEx ('%s') failed (last error= %d)", kVersionKey,
                    status);
    }
    // The length RegQueryValueEx reports counts the stored NUL, so C:\Windows arrives as 11 bytes.
    // The 6 bytes held back leave room for the 5 characters appended once that NUL is dropped.
    DWORD length = size > 6 ? static_cast<DWORD>(size - 6) : 0, type = 0;
    status = RegQueryValueExA(key, "SystemRoot", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &length);
    RegCloseKey(key);
    RegCloseKey(machine);
    if (status != ERROR_SUCCESS || length == 0)
        return fail("GetGenericKeloDirectoryOnRemoteHost: RegQueryValueEx ('%s') failed (last error= %d)", "SystemRoot",
                    status != ERROR_SUCCESS ? status : ERROR_MORE_DATA);
    buffer[length - 1] = '\0';
    strcat(buffer, "\\kelo");
    return TRUE;
}

extern "C" int al_win_expand_vars(const char *text, char *output, int size, const char *root_name, const char *root_dir,
                                  const char *block) {
    if (output == nullptr || size < 1) return -1;
    std::string out;
    for (const char *p = text != nullptr ? text : ""; *p != '\0';) {
        const char *close = p[0] == '%' ? strchr(p + 1, '%') : nullptr;
        // A percent sign without a partner, or the first of two adjacent ones, is copied as it is:
        // %%QVE%% becomes the root directory between single percent signs.
        if (close == nullptr || close == p + 1) {
            out += *p++;
            continue;
        }
        std::string name(p + 1, close);
        const char *value = _stricmp(name.c_str(), "QVE_NAME") == 0 ? root_name
                            : _stricmp(name.c_str(), "QVE") == 0    ? root_dir
                                                                    : al_env_block_get(block, name.c_str());
        if (value != nullptr) {
            // The inserted value is not scanned again, so references inside it stay as text.
            out += value;
            p = close + 1;
        } else {
            // With X unknown, %X%QVE% gives %X followed by the root directory.
            out.append(p, close);  // the closing '%' may open the next reference
            p = close;
        }
    }
    size_t room = static_cast<size_t>(size) - 1;
    bool fits = out.size() <= room;
    if (!fits) out.resize(room);
    memcpy(output, out.c_str(), out.size() + 1);
    return fits ? 0 : -1;
}

extern "C" const char *al_env_block_get(const char *block, const char *name) {
    if (block == nullptr || name == nullptr) return nullptr;
    // At most 63 characters of a name count, here and in al_env_block_set, so a longer name is
    // stored and found under its first 63. The returned pointer leads into block and must not be
    // used after a set has replaced that block.
    size_t length = strnlen(name, 63);
    for (const char *p = block; *p != '\0'; p += strlen(p) + 1)
        if (same_name(p, name, length)) return p + length + 1;
    return nullptr;
}

extern "C" char *al_env_block_set(const char *value, char *block, const char *name) {
    if (name == nullptr || value == nullptr) return block;
    size_t length = strnlen(name, 63);
    // The value is copied before the old block is freed, so it may point into that block.
    std::string entry = std::string(name, length) + "=" + value;
    std::string out;
    bool placed = false;
    for (const char *p = block != nullptr ? block : ""; *p != '\0'; p += strlen(p) + 1) {
        // Replacing and inserting share one pass, which relies on the block being sorted by name
        // without case, as blocks grown from null by this method are. Setting B=2 in a block of
        // A=1 and C=3 copies A, meets C as the first greater name and puts B before it.
        if (!placed && same_name(p, name, length)) {
            out.append(entry).push_back('\0');
            placed = true;
            continue;
        }
        // The block keeps its order: the new entry goes before the first name after it.
        const char *equals = strchr(p + 1, '=');
        std::string here(p, equals != nullptr ? equals : p + strlen(p));
        if (!placed && _stricmp(here.c_str(), entry.substr(0, length).c_str()) > 0) {
            out.append(entry).push_back('\0');
            placed = true;
        }
        out.append(p).push_back('\0');
    }
    if (!placed) out.append(entry).push_back('\0');
    out.push_back('\0');
    auto *fresh =
        static_cast<char *>(mal_allocater(static_cast<long>(out.size()), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    // Without memory the old block comes back unchanged. Otherwise it is freed, so the caller must
    // replace its pointer with the result, and block must come from the same allocator.
    if (fresh == nullptr) return block;
    memcpy(fresh, out.data(), out.size());
    if (block != nullptr) mal_free(block);
    return fresh;
}

extern "C" int al_win_read_qve_environment(const char *root_name, const char *root_dir, char **block) {
    *block = al_env_block_set(root_name, *block, "QVE_NAME");
    *block = al_env_block_set(root_dir, *block, "QVE");
    // QVE_NAME and QVE are merged before the key is opened, so they reach the block even when the
    // result is 2.
    std::string path = key_path(root_name, "Environment");
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 2;
    DWORD count = 0, longest_name = 0, longest_value = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest_name,
                         &longest_value, nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return 2;
    }
    int result = 0;
    for (DWORD index = 0; index < count && result == 0; ++index) {
        // One more than the longest lengths reported, for the NUL that RegEnumValue adds to a name
        // and that stored string data may lack.
        std::string name(longest_name + 1, '\0');
        std::string data(longest_value + 1, '\0');
        DWORD name_size = longest_name + 1, data_size = longest_value + 1, type = 0;
        if (RegEnumValueA(key, index, name.data(), &name_size, nullptr, &type, reinterpret_cast<BYTE *>(data.data()),
                          &data_size) != ERROR_SUCCESS) {
            result = 3;
            break;
        }
        name.resize(name_size);
        std::string text;
        if (type == REG_DWORD && data_size >= sizeof(DWORD)) {
            DWORD number;
            memcpy(&number, data.data(), sizeof number);
            text = std::to_string(static_cast<int>(number));
        } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
            text = data.c_str();
            if (_stricmp(name.c_str(), "Path") == 0) {
                std::string upper = text;
                for (char &c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                // A Path value extends the present one instead of replacing it: C:\K becomes
                // C:\K;%PATH%, which the expansion below fills from the block. A value that
                // mentions %PATH% itself keeps its own order.
                if (upper.find("%PATH%") == std::string::npos) {
                    if (text.empty() || text.back() != ';') text += ';';
                    text += "%PATH%";
                }
            }
            // Leaves room for one copy of PATH and 1024 bytes for other references; a longer
            // expansion ends the merge with 3. Since each value enters the block at once, later
            // values can refer to earlier ones.
            const char *current_path = al_env_block_get(*block, "PATH");
            std::vector<char> expanded(text.size() + (current_path != nullptr ? strlen(current_path) : 0) + 1024);
            if (al_win_expand_vars(text.c_str(), expanded.data(), static_cast<int>(expanded.size()), root_name,
                                   root_dir, *block) != 0) {
                result = 3;
                break;
            }
            text = expanded.data();
        } else {
            continue;
        }
        *block = al_env_block_set(text.c_str(), *block, name.c_str());
    }
    RegCloseKey(key);
    return result;
}

extern "C" char *al_env_block_build(const char *root_name, const char *root_dir) {
    char *block = nullptr;
    if (char *strings = GetEnvironmentStringsA()) {
        for (const char *p = strings; *p != '\0'; p += strlen(p) + 1) {
            const char *equals = strchr(p + 1, '=');  // names like "=C:" begin with '='
            if (equals == nullptr) continue;
            std::string name(p, equals);
            // Adding the entries one at a time establishes the sorted order that al_env_block_set
            // relies on, whatever order the system returns them in.
            block = al_env_block_set(equals + 1, block, name.c_str());
        }
        FreeEnvironmentStringsA(strings);
    }
    // A result of 2 is accepted: without an Environment key the block still holds the process
    // environment with the root's two variables. The caller owns the returned block and releases
    // it with mal_free.
    if (al_win_read_qve_environment(root_name, root_dir, &block) == 3) {
        if (block != nullptr) mal_free(block);
        return nullptr;
    }
    return block;
}
