// A security provider for the SSPI tests: InitSecurityInterfaceA hands out a function table
// whose packages, legs and statuses a script sets (SspiStandinScript), and which records the
// targets, flags and tokens it is given (SspiStandinRecord).
//
// Script: entries separated by ';', each a package name and settings:
//   max=N          largest token (64)
//   init=S,S,...   statuses of successive InitializeSecurityContext calls of one context
//   accept=S,...   the same for AcceptSecurityContext; a status ending in '-' gives no token
//   acquire=S      status of AcquireCredentialsHandle (0)
//   complete=S     status of CompleteAuthToken (0)
//   attrs=X        context attributes reported (2, mutual authentication)
//   negotiated=P   the package a context reports as negotiated (none: the query fails)
// Statuses are hexadecimal. A package that the script leaves out does not exist.
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <windows.h>
#include <sspi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One scripted answer of a context call. SECURITY_STATUS is signed, so a negative status is a
// failure and zero or a positive one (done, or continue needed) lets the exchange go on.
struct Leg {
    SECURITY_STATUS status;
    bool token;
};

struct Package {
    unsigned long max = 64;
    std::vector<Leg> init, accept;
    SECURITY_STATUS acquire = SEC_E_OK, complete = SEC_E_OK;
    unsigned long attributes = ISC_RET_MUTUAL_AUTH;
    std::string negotiated;
};

// The state of one exchange between calls: the key of its package in g_packages, and how many legs
// have been played, which selects the next scripted answer.
struct Context {
    std::string package;
    size_t legs = 0;
};

std::map<std::string, Package> g_packages;
// A credentials handle carries its index here in dwLower. Freeing credentials removes nothing, so
// the indexes of the other handles stay valid until the next script.
std::vector<std::string> g_credentials;  // package by handle
std::vector<Context> g_contexts;
std::string g_record;
// Raised only where something is really handed out; calls that fail before that leave it alone.
long g_outstanding;  // credentials, contexts and buffers not yet given back

// Turns "90312-,0" into two legs: status 0x90312 without a token, then status 0 with one. An empty
// list gives no legs at all, so the first call already meets the out-of-sequence answer in step.
std::vector<Leg> legs_of(const std::string &list) {
    std::vector<Leg> legs;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        bool token = item.empty() || item.back() != '-';
        // strtoul stops at the '-', so the marker needs no stripping. A value such as 80090308 has
        // its top bit set and becomes negative in the cast, which is how step recognises a
        // failure.
        legs.push_back({static_cast<SECURITY_STATUS>(strtoul(item.c_str(), nullptr, 16)), token});
    }
    return legs;
}

// The bytes need not end in a zero, so the length decides. Null or empty input becomes "-", which
// keeps the field visible in the record.
std::string token_text(const void *bytes, unsigned long n) {
    return bytes && n ? std::string(static_cast<const char *>(bytes), n) : std::string("-");
}

std::string input_of(PSecBufferDesc input) {
    if (!input || input->cBuffers < 1) return "-";
    return token_text(input->pBuffers[0].pvBuffer, input->pBuffers[0].cbBuffer);
}

// A package description in one block, given back with FreeContextBuffer.
PSecPkgInfoA package_block(const std::string &name, unsigned long max) {
    // The name lies directly behind the structure, hence the extra size plus one for its
    // terminator; a single free then releases both. calloc leaves the fields not set below at
    // zero.
    auto *block = static_cast<SecPkgInfoA *>(calloc(1, sizeof(SecPkgInfoA) + name.size() + 1));
    char *copy = reinterpret_cast<char *>(block + 1);
    strcpy(copy, name.c_str());
    block->Name = copy;
    block->Comment = copy;
    block->cbMaxToken = max;
    block->wVersion = 1;
    ++g_outstanding;
    return block;
}

// A null name is looked up as the empty one, which no script can define, so it ends as not found.
// On failure info is left untouched.
SECURITY_STATUS WINAPI query_package(SEC_CHAR *name, PSecPkgInfoA *info) {
    auto p = g_packages.find(name ? name : "");
    if (p == g_packages.end()) return SEC_E_SECPKG_NOT_FOUND;
    *info = package_block(p->first, p->second.max);
    return SEC_E_OK;
}

SECURITY_STATUS WINAPI free_buffer(void *buffer) {
    free(buffer);
    --g_outstanding;
    return SEC_E_OK;
}

SECURITY_STATUS WINAPI acquire(SEC_CHAR *, SEC_CHAR *package, unsigned long use, void *, void *, SEC_GET_KEY_FN, void *,
                               PCredHandle credentials, PTimeStamp) {
    auto p = g_packages.find(package ? package : "");
    if (p == g_packages.end()) return SEC_E_SECPKG_NOT_FOUND;
    // Recorded before the scripted status is looked at, so a refused acquire shows up too, while
    // an unknown package leaves no line.
    g_record += "acquire " + p->first + (use == SECPKG_CRED_OUTBOUND ? " outbound\n" : " inbound\n");
    if (p->second.acquire != SEC_E_OK) return p->second.acquire;
    g_credentials.push_back(p->first);
    credentials->dwLower = g_credentials.size() - 1;
    // Marks the handle as credentials; contexts carry 0x5351 instead, so step refuses one kind
    // passed in place of the other.
    credentials->dwUpper = 0x5350;
    ++g_outstanding;
    return SEC_E_OK;
}

SECURITY_STATUS WINAPI free_credentials(PCredHandle) {
    --g_outstanding;
    return SEC_E_OK;
}

// One leg of a context: its status, and its token "<package>/<role><leg>" in the output.
SECURITY_STATUS step(const char *role, PCredHandle credentials, PCtxtHandle context, PCtxtHandle new_context,
                     PSecBufferDesc output, unsigned long *attributes) {
    if (!credentials || credentials->dwUpper != 0x5350 || credentials->dwLower >= g_credentials.size())
        return SEC_E_INVALID_HANDLE;
    const std::string &name = g_credentials[credentials->dwLower];
    Package &p = g_packages[name];
    size_t index;
    // A null context means the first leg, which opens a new entry; later legs find theirs through
    // the handle.
    if (context) {
        if (context->dwUpper != 0x5351 || context->dwLower >= g_contexts.size()) return SEC_E_INVALID_HANDLE;
        index = context->dwLower;
    } else {
        g_contexts.push_back({name, 0});
        index = g_contexts.size() - 1;
    }
    Context &c = g_contexts[index];
    const std::vector<Leg> &legs = strcmp(role, "c") == 0 ? p.init : p.accept;
    // A call beyond the end of the scripted list fails as out of sequence instead of repeating the
    // last answer.
    Leg leg = c.legs < legs.size() ? legs[c.legs] : Leg{SEC_E_OUT_OF_SEQUENCE, false};
    ++c.legs;
    SecBuffer &out = output->pBuffers[0];
    // The counter has already gone up, so legs count from 1: for package ntlm with accept=90312,0
    // the tokens are "ntlm/s1" and then "ntlm/s2".
    std::string token = name + "/" + role + std::to_string(c.legs);
    // cbBuffer holds the capacity on entry and the token's length on return, so it must be set to
    // 0 when there is no token. The capacity checked is the caller's, not the package's max.
    if (!leg.token || leg.status < 0) {
        out.cbBuffer = 0;
    } else if (token.size() > out.cbBuffer) {
        return SEC_E_BUFFER_TOO_SMALL;
    } else {
        memcpy(out.pvBuffer, token.data(), token.size());
        out.cbBuffer = static_cast<unsigned long>(token.size());
    }
    if (leg.status < 0) {
        // No handle was given out for a failed first leg, so its entry goes again; it was just
        // appended and is therefore the last. A later leg that fails keeps its entry.
        if (!context) g_contexts.pop_back();
        return leg.status;
    }
    // Only the first leg fills in the handle and counts the context; on later legs new_context is
    // not written.
    if (!context) {
        new_context->dwLower = index;
        new_context->dwUpper = 0x5351;
        ++g_outstanding;
    }
    *attributes = p.attributes;
    return leg.status;
}

SECURITY_STATUS WINAPI initialize(PCredHandle credentials, PCtxtHandle context, SEC_CHAR *target, unsigned long flags,
                                  unsigned long, unsigned long, PSecBufferDesc input, unsigned long,
                                  PCtxtHandle new_context, PSecBufferDesc output, unsigned long *attributes,
                                  PTimeStamp) {
    char hex[16];
    snprintf(hex, sizeof hex, "%lx", flags);
    // Written before step runs, so calls that end in an error are recorded as well.
    g_record += std::string("init target=") + (target ? target : "(none)") + " flags=" + hex +
                " input=" + input_of(input) + "\n";
    return step("c", credentials, context, new_context, output, attributes);
}

SECURITY_STATUS WINAPI accept(PCredHandle credentials, PCtxtHandle context, PSecBufferDesc input, unsigned long,
                              unsigned long, PCtxtHandle new_context, PSecBufferDesc output, unsigned long *attributes,
                              PTimeStamp) {
    g_record += "accept input=" + input_of(input) + "\n";
    return step("s", credentials, context, new_context, output, attributes);
}

// Checks a context handle for the calls below. Null stands for a null handle, a wrong mark or an
// index out of range. The pointer leads into g_packages and holds until the next script clears it.
const Package *package_of(PCtxtHandle context) {
    if (!context || context->dwUpper != 0x5351 || context->dwLower >= g_contexts.size()) return nullptr;
    return &g_packages[g_contexts[context->dwLower].package];
}

SECURITY_STATUS WINAPI complete_token(PCtxtHandle context, PSecBufferDesc) {
    g_record += "complete\n";
    const Package *p = package_of(context);
    return p ? p->complete : SEC_E_INVALID_HANDLE;
}

SECURITY_STATUS WINAPI delete_context(PCtxtHandle context) {
    if (!package_of(context)) return SEC_E_INVALID_HANDLE;
    --g_outstanding;
    return SEC_E_OK;
}

SECURITY_STATUS WINAPI query_context(PCtxtHandle context, unsigned long attribute, void *buffer) {
    const Package *p = package_of(context);
    // Without a negotiated= setting the query fails like one for an unsupported attribute, so
    // callers can be tested on both outcomes.
    if (!p || attribute != SECPKG_ATTR_NEGOTIATION_INFO || p->negotiated.empty()) return SEC_E_UNSUPPORTED_FUNCTION;
    auto *info = static_cast<SecPkgContext_NegotiationInfoA *>(buffer);
    // The block counts as outstanding until FreeContextBuffer. Its name is the negotiated package,
    // but its token size is that of the context's own package.
    info->PackageInfo = package_block(p->negotiated, p->max);
    info->NegotiationState = SECPKG_NEGOTIATION_COMPLETE;
    return SEC_E_OK;
}

SECURITY_STATUS WINAPI impersonate(PCtxtHandle context) {
    g_record += "impersonate\n";
    return package_of(context) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

SECURITY_STATUS WINAPI revert(PCtxtHandle context) {
    g_record += "revert\n";
    return package_of(context) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

// Being global, it starts zeroed: entries that InitSecurityInterfaceA does not assign stay null.
// Each call returns this same table.
SecurityFunctionTableA g_table;

}  // namespace

extern "C" {

__declspec(dllexport) PSecurityFunctionTableA WINAPI InitSecurityInterfaceA(void) {
    g_table.dwVersion = SECURITY_SUPPORT_PROVIDER_INTERFACE_VERSION;
    g_table.AcquireCredentialsHandleA = acquire;
    g_table.FreeCredentialsHandle = free_credentials;
    g_table.InitializeSecurityContextA = initialize;
    g_table.AcceptSecurityContext = accept;
    g_table.CompleteAuthToken = complete_token;
    g_table.DeleteSecurityContext = delete_context;
    g_table.QueryContextAttributesA = query_context;
    g_table.ImpersonateSecurityContext = impersonate;
    g_table.RevertSecurityContext = revert;
    g_table.FreeContextBuffer = free_buffer;
    g_table.QuerySecurityPackageInfoA = query_package;
    return &g_table;
}

// Replaces the packages and clears the record.
__declspec(dllexport) void SspiStandinScript(const char *script) {
    // Handle numbers start at 0 again after this, so handles from an earlier script must not be
    // used any more.
    g_packages.clear();
    g_credentials.clear();
    g_contexts.clear();
    g_record.clear();
    g_outstanding = 0;
    std::stringstream entries(script ? script : "");
    for (std::string entry; std::getline(entries, entry, ';');) {
        std::stringstream words(entry);
        std::string name;
        // Skips blank entries, such as the one between two semicolons in a row.
        if (!(words >> name)) continue;
        // A name alone creates a package with the defaults. A name given twice continues the same
        // package, its later settings replacing the earlier ones.
        Package &p = g_packages[name];
        for (std::string word; words >> word;) {
            size_t eq = word.find('=');
            // A word without '=' is taken whole as the key with an empty value; unknown keys match
            // no branch and are ignored.
            std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
            unsigned long number = strtoul(value.c_str(), nullptr, 16);
            // The one decimal setting, so it is parsed anew: max=100 means 100 bytes, not 256.
            if (key == "max")
                p.max = strtoul(value.c_str(), nullptr, 10);
            else if (key == "init")
                p.init = legs_of(value);
            else if (key == "accept")
                p.accept = legs_of(value);
            else if (key == "acquire")
                p.acquire = static_cast<SECURITY_STATUS>(number);
            else if (key == "complete")
                p.complete = static_cast<SECURITY_STATUS>(number);
            else if (key == "attrs")
                p.attributes = number;
            else if (key == "negotiated")
                p.negotiated = value;
        }
    }
}

// What the provider was given since the script, one call a line.
__declspec(dllexport) const char *SspiStandinRecord(void) { return g_record.c_str(); }

// Credentials, contexts and buffers handed out and not given back.
__declspec(dllexport) long SspiStandinOutstanding(void) { return g_outstanding; }

}  // extern "C"
