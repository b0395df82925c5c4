// Symbols, minidumps and stack traces through DBGHELP.DLL, loaded for each report.
#include <windows.h>

#include <dbghelp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/al_exception_win.h"
#include "al_1/log.h"
#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"

namespace {

// Bounds the walk, so a damaged stack that never reaches pc 0 still ends.
constexpr int kMaxFrames = 100;
constexpr size_t kSymbolNameSize = 512;
// Longest location, in characters, that still gets an extra tab in frameLine to keep the symbol
// column aligned; "[zamo:1:0x00000234]" has 19 and gets it.
constexpr size_t kShortLocation = 34;
constexpr size_t kTraceStep = 1024;

struct DbgHelp {
    HMODULE library = nullptr;
    decltype(&SymInitialize) initialize = nullptr;
    decltype(&SymFunctionTableAccess64) functionTableAccess = nullptr;
    decltype(&SymGetModuleBase64) moduleBase = nullptr;
    decltype(&SymGetSymFromAddr64) symbolFromAddress = nullptr;
    decltype(&SymCleanup) cleanup = nullptr;
    decltype(&SymSetOptions) setOptions = nullptr;
    decltype(&SymGetOptions) getOptions = nullptr;
    decltype(&SymGetModuleInfo64) moduleInfo = nullptr;
    decltype(&SymLoadModule64) loadModule = nullptr;
    decltype(&SymUnloadModule64) unloadModule = nullptr;
    decltype(&StackWalk64) stackWalk = nullptr;
    decltype(&MiniDumpWriteDump) writeDump = nullptr;
};

// Shared by the functions below, which call through it without checking. It is filled by
// loadDbgHelp and emptied at the end of al_write_minidump, so al_stack_trace can run only between
// the two.
DbgHelp gHelp;

template <typename F>
bool bind(F &entry, const char *name) {
    entry = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(gHelp.library, name)));
    return entry != nullptr;
}

// The binding counts only when all twelve entries are there.
bool loadDbgHelp() {
    gHelp = DbgHelp();
    gHelp.library = LoadLibraryA("DBGHELP.DLL");
    if (gHelp.library == nullptr) return false;
    // A single & does not short-circuit: each name is looked up even after one has failed, and the
    // result is true only if no lookup failed.
    bool all = bind(gHelp.initialize, "SymInitialize") & bind(gHelp.functionTableAccess, "SymFunctionTableAccess64") &
               bind(gHelp.moduleBase, "SymGetModuleBase64") & bind(gHelp.symbolFromAddress, "SymGetSymFromAddr64") &
               bind(gHelp.cleanup, "SymCleanup") & bind(gHelp.setOptions, "SymSetOptions") &
               bind(gHelp.getOptions, "SymGetOptions") & bind(gHelp.moduleInfo, "SymGetModuleInfo64") &
               bind(gHelp.loadModule, "SymLoadModule64") & bind(gHelp.unloadModule, "SymUnloadModule64") &
               bind(gHelp.stackWalk, "StackWalk64") & bind(gHelp.writeDump, "MiniDumpWriteDump");
    if (!all) {
        // A partial binding is dropped whole, so no entry is left pointing into the unloaded
        // library.
        FreeLibrary(gHelp.library);
        gHelp = DbgHelp();
    }
    return all;
}

std::string executableDirectory() {
    char path[MAX_PATH] = "";
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that does not fit makes the call return the full buffer size, and a failure returns
    // 0; both give an empty string here. Otherwise C:\qve\bin\zamo.exe becomes C:\qve\bin.
    std::string directory(path, length < sizeof path ? length : 0);
    size_t slash = directory.find_last_of('\\');
    return slash == std::string::npos ? directory : directory.substr(0, slash);
}

// Read and write for the owner only.
struct OwnerOnly {
    SECURITY_ATTRIBUTES attributes{};
    SECURITY_DESCRIPTOR descriptor{};
    alignas(8) char acl[256];
    // Receives a TOKEN_USER followed by the SID it points to, hence far more room than the
    // structure alone and the alignment for its pointer.
    alignas(8) char user[256];
    bool build() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
        DWORD size = 0;
        bool known = GetTokenInformation(token, TokenUser, user, sizeof user, &size);
        CloseHandle(token);
        if (!known) return false;
        PSID sid = reinterpret_cast<TOKEN_USER *>(user)->User.Sid;
        auto *list = reinterpret_cast<ACL *>(acl);
        // The list has a single entry that allows; whoever it does not name gets no access. It
        // must be set as present and not null, because a null list would admit everyone.
        if (!InitializeAcl(list, sizeof acl, ACL_REVISION) ||
            !AddAccessAllowedAce(list, ACL_REVISION, GENERIC_READ | GENERIC_WRITE | DELETE, sid) ||
            !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE))
            return false;
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = &descriptor;
        return true;
    }
};

// The dump holds the process's memory: a new file, unshared, for the owner only, never an
// existing name or link.
void writeDump(EXCEPTION_POINTERS *exception) {
    const char *tmp = get_qve_tmp_ex(0);
    char path[MAX_PATH];
    // With program zamo, process 1234 and no temporary directory this gives "./zamo.1234.dmp". A
    // file left by an earlier process of the same number makes CREATE_NEW fail, and that is
    // logged.
    std::snprintf(path, sizeof path, "%s/%s.%d.dmp", tmp != nullptr ? tmp : ".", log_get_progname(),
                  static_cast<int>(GetCurrentProcessId()));
    OwnerOnly security;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, security.build() ? &security.attributes : nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            log_printf("\t Can't write Minidump %s Error code: %08x\n", path, static_cast<unsigned>(error));
        return;
    }
    // The exception is recorded under the calling thread's id, so this has to run on the thread
    // that raised it. TRUE says the pointers are addresses in the dumped process, which here is
    // this one.
    MINIDUMP_EXCEPTION_INFORMATION information{GetCurrentThreadId(), exception, TRUE};
    BOOL written = gHelp.writeDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                                   static_cast<MINIDUMP_TYPE>(al_minidump_type()), &information, nullptr, nullptr);
    // Taken before CloseHandle, which may overwrite the last error.
    DWORD error = GetLastError();
    CloseHandle(file);
    if (written)
        log_printf("\t Minidump saved at %s\n", path);
    else
        log_printf("\t Can't write Minidump %s Error code: %08x\n", path, static_cast<unsigned>(error));
}

// SizeOfStruct tells the library which layout the caller knows. Only a rejected parameter leads to
// the second try with the shorter size; the fields used in this code all lie before
// LoadedImageName. On false the names in module are not to be used.
bool readModule(HANDLE process, DWORD64 address, IMAGEHLP_MODULE64 &module) {
    module = IMAGEHLP_MODULE64();
    module.SizeOfStruct = sizeof module;
    if (gHelp.moduleInfo(process, address, &module)) return true;
    if (GetLastError() != ERROR_INVALID_PARAMETER) return false;
    // An older library knows the structure only up to the loaded image's name.
    module = IMAGEHLP_MODULE64();
    module.SizeOfStruct = offsetof(IMAGEHLP_MODULE64, LoadedImageName);
    return gHelp.moduleInfo(process, address, &module);
}

// IMAGEHLP_SYMBOL64 ends in a one-character Name that the library writes past, up to
// MaxNameLength. The array must therefore follow head directly.
struct Symbol {
    IMAGEHLP_SYMBOL64 head;
    char name[kSymbolNameSize];
};

bool lookUp(HANDLE process, DWORD64 address, Symbol &symbol, DWORD64 &displacement) {
    std::memset(&symbol, 0, sizeof symbol);
    symbol.head.SizeOfStruct = sizeof(IMAGEHLP_SYMBOL64);
    symbol.head.MaxNameLength = kSymbolNameSize;
    return gHelp.symbolFromAddress(process, address, &displacement, &symbol.head);
}

// The old entry goes first, since loading over a module already known would not replace it. Base
// and size stay the same, so addresses taken from the stack still fall inside the module.
void reload(HANDLE process, IMAGEHLP_MODULE64 &module, const char *file) {
    gHelp.unloadModule(process, module.BaseOfImage);
    gHelp.loadModule(process, nullptr, file, nullptr, module.BaseOfImage, module.ImageSize);
}

// Without symbols (or with exports only) the module's .pdb is tried, then the module again.
bool findSymbol(HANDLE process, DWORD64 address, IMAGEHLP_MODULE64 &module, bool described, Symbol &symbol,
                DWORD64 &displacement) {
    bool found = lookUp(process, address, symbol, displacement);
    if (!described || (module.SymType != SymNone && module.SymType != SymExport)) return found;
    std::string image = module.ImageName;
    size_t dot = image.size() >= 4 ? image.size() - 4 : std::string::npos;
    // Only the last four characters are compared, ignoring case: C:\qve\bin\ZAMO.EXE leads to
    // C:\qve\bin\ZAMO.pdb, while a name with another ending keeps the first result.
    if (dot != std::string::npos &&
        (_stricmp(image.c_str() + dot, ".dll") == 0 || _stricmp(image.c_str() + dot, ".exe") == 0)) {
        std::string pdb = image.substr(0, dot) + ".pdb";
        reload(process, module, pdb.c_str());
        found = lookUp(process, address, symbol, displacement);
        // The .pdb did not help, so the image is loaded again and its exports can still give a
        // name.
        if (!found) {
            reload(process, module, image.c_str());
            found = lookUp(process, address, symbol, displacement);
        }
        // The reload replaced the module's entry, and frameLine prints from this description.
        readModule(process, address, module);
    }
    return found;
}

// The address's section in its module image (numbered from 1) and the offset in it.
void placeInImage(DWORD64 address, int &section, DWORD &offset) {
    // Section 0 and offset 0 stay as the answer for an address outside a module image or outside
    // its sections.
    section = 0;
    offset = 0;
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<void *>(address), &region, sizeof region) == 0 ||
        region.AllocationBase == nullptr)
        return;
    // For a mapped module the allocation base is where its headers begin; the two signatures rule
    // out other memory.
    auto *base = static_cast<const uint8_t *>(region.AllocationBase);
    auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return;
    DWORD64 rva = address - reinterpret_cast<DWORD64>(base);
    const IMAGE_SECTION_HEADER *sections = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        // The raw size is rounded up to the file's alignment and the virtual size can include
        // zero-filled data, so either may be larger. With a section 1 at 0x1000 of size 0x5000,
        // rva 0x1234 gives section 1, offset 0x234.
        DWORD size = sections[i].SizeOfRawData > sections[i].Misc.VirtualSize ? sections[i].SizeOfRawData
                                                                              : sections[i].Misc.VirtualSize;
        if (rva >= sections[i].VirtualAddress && rva < DWORD64(sections[i].VirtualAddress) + size) {
            section = i + 1;
            offset = static_cast<DWORD>(rva - sections[i].VirtualAddress);
            return;
        }
    }
}

std::string frameLine(HANDLE process, DWORD64 address) {
    IMAGEHLP_MODULE64 module;
    bool described = readModule(process, address, module);
    Symbol symbol;
    DWORD64 displacement = 0;
    bool found = findSymbol(process, address, module, described, symbol, displacement);
    int section = 0;
    DWORD offset = 0;
    placeInImage(address, section, offset);
    char line[2 * kSymbolNameSize + 128], location[2 * MAX_PATH];
    std::snprintf(location, sizeof location, "[%s:%d:0x%08X]", described ? module.ModuleName : "UNKNOWN", section,
                  static_cast<unsigned>(offset));
    // n is the length of the first part, at which the symbol or the module's path is appended.
    // Address and location are short, so n stays far below the buffer's size.
    int n = std::snprintf(line, sizeof line, "0x%08llX\t%s%s", static_cast<unsigned long long>(address), location,
                          std::strlen(location) <= kShortLocation ? "\t" : "");
    if (found)
        std::snprintf(line + n, sizeof line - n, "\t%s+0x%llX\n", symbol.head.Name,
                      static_cast<unsigned long long>(displacement));
    else
        std::snprintf(line + n, sizeof line - n, "\tunknown symbol in %s\n", described ? module.ImageName : "UNKNOWN");
    return line;
}

}  // namespace

extern "C" void al_stack_trace(HANDLE process, CONTEXT *context, HANDLE thread) {
    // The walk starts from the registers of the given context, and each step moves both frame and
    // context one caller up.
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context->Rip;
    frame.AddrFrame.Offset = context->Rbp;
    frame.AddrStack.Offset = context->Rsp;
    frame.AddrPC.Mode = frame.AddrFrame.Mode = frame.AddrStack.Mode = AddrModeFlat;
    std::string trace;
    trace.reserve(kTraceStep);
    for (int i = 0; i < kMaxFrames; ++i) {
        // x64 frames need not report a frame address: the walk ends on a failed step or pc 0.
        if (!gHelp.stackWalk(IMAGE_FILE_MACHINE_AMD64, process, thread, &frame, context, nullptr,
                             gHelp.functionTableAccess, gHelp.moduleBase, nullptr) ||
            frame.AddrPC.Offset == 0)
            break;
        trace += frameLine(process, frame.AddrPC.Offset);
    }
    // Logged in one call after the walk, and through "%s" because symbol names could contain a
    // percent sign.
    log_printf("%s", trace.c_str());
    if (getvar("Morvane_Trigger_StackTrace_To_Stdout") != nullptr) {
        std::printf("************* Stack Trace **************\n%s********** End of Stack Trace **********\n\n",
                    trace.c_str());
        std::fflush(stdout);
    }
}

extern "C" void al_write_minidump(EXCEPTION_POINTERS *exception, int with_dump) {
    if (!loadDbgHelp()) {
        log_printf("\t Can't generate stacktrace: unable to load dbghelp.dll\n");
        return;
    }
    std::string searchPath = executableDirectory();
    // Must precede initialize, which with TRUE takes in the modules already loaded in the process:
    // deferred, their symbols are read only when an address needs them.
    gHelp.setOptions(gHelp.getOptions() | SYMOPT_DEFERRED_LOADS);
    HANDLE process = GetCurrentProcess();
    bool symbols = gHelp.initialize(process, searchPath.c_str(), TRUE);
    // Written before the walk and whether or not the symbols could be initialized, so trouble in
    // the trace does not cost the dump.
    if (with_dump) writeDump(exception);
    if (symbols) {
        CONTEXT context = *exception->ContextRecord;  // the walk changes it
        al_stack_trace(process, &context, GetCurrentThread());
        gHelp.cleanup(process);
    } else {
        log_printf("\t Can't generate stacktrace: unable to initialize symbol table\n");
    }
    // Comes after cleanup, which still calls into the library. Clearing the entries leaves none
    // pointing into unloaded code, and the next report binds them again.
    FreeLibrary(gHelp.library);
    gHelp = DbgHelp();
}
