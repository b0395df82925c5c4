// The "$" substitution of message templates, which come from installation files. Portable:
// the Linux build compiles it for the template fuzz target.
#include <cctype>
#include <cstring>
#include <string>

#include "al_1/al_event_text.h"
#include "al_1/al_format_check.h"
#include "al_1/al_scope_vars.h"

namespace {

// Expands a message template in one pass from left to right: plain text is copied, and each "$"
// form is replaced by a scope variable, the event's id or a formatted parameter. Inserted text
// goes straight to the output and is not scanned for "$" again. ev_substitute wraps
// evt::substitute for callers with a C buffer. al_format_for_param stands beside this path and
// checks a template's format against a parameter type.
constexpr size_t kMaxNumberDigits = 9;
constexpr int kScopeValueSize = 1024;

// An unknown type gets the empty set, so al_format_single_conversion refuses every format for it.
const char *conversionsOf(int type) {
    switch (type) {
        case EV_PT_POINTER:
            return "p";
        case EV_PT_DOUBLE:
            return "eEfFgGaA";
        case EV_PT_LONG:
        case EV_PT_ULONG:
        case EV_PT_INT:
        case EV_PT_UINT:
            return "diouxXc";
        case EV_PT_STRING:
            return "s";
        default:
            return "";
    }
}

}  // namespace

// own is left as it was when the format is refused, so the result has to be checked before own is
// used.
char al_format_for_param(const char *format, int type, std::string &own) {
    char conversion = al_format_single_conversion(format, conversionsOf(type));
    if (conversion == 0) return 0;
    own = format;
    if (type == EV_PT_LONG || type == EV_PT_ULONG) {
        // The value is passed as a long: the conversion gets its length modifier.
        size_t at = own.find_last_of(conversion);
        own.insert(at, "l");
    }
    return conversion;
}

std::string evt::substitute(const char *templateText, EvItem *event) {
    std::string out;
    const char *p = templateText;
    while (*p != '\0') {
        if (*p != '$') {
            out += *p++;
            continue;
        }
        ++p;
        // A lone "$" at the end of the template is dropped.
        if (*p == '\0') break;
        if (*p == '$') {
            out += '$';
            ++p;
        } else if (*p == '{') {
            // Without a closing brace the name is empty and only "${" is skipped; the rest is then
            // handled as ordinary template text.
            const char *close = std::strchr(p + 1, '}');
            std::string name = close != nullptr ? std::string(p + 1, close) : std::string();
            char value[kScopeValueSize] = "";
            al_expand_scope_var(name.c_str(), value, sizeof value);
            out += value;
            p = close != nullptr ? close + 1 : p + 1;
        } else if (std::isdigit(static_cast<unsigned char>(*p))) {
            const char *digits = p;
            while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
            // Nine digits reach at most 999999999, which fits a 32-bit long and an int, so neither
            // std::stol nor the later cast can overflow.
            std::string numberText(digits, p);
            // More digits than any parameter number can have name no parameter.
            long number = numberText.size() <= kMaxNumberDigits ? std::stol(numberText) : -1;
            std::string format;
            if (*p == '(') {
                // An unclosed "(" takes the rest of the template as the format.
                const char *close = std::strchr(p + 1, ')');
                const char *end = close != nullptr ? close : p + std::strlen(p);
                format.assign(p + 1, end);
                p = close != nullptr ? close + 1 : end;
            }
            // A leading "-" prints nothing, neither the value nor the "$n?" mark, but evt::param
            // is still called for the parameter.
            bool silent = !format.empty() && format[0] == '-';
            EvItem *param = number >= 1 ? evt::param(event, static_cast<int>(number)) : nullptr;
            if (number == 0) {
                char id[16];
                out += ev_id_text(evt::id(event), id);
            } else if (param != nullptr) {
                if (!silent) out += evt::formatParam(param, format.c_str());
            } else if (!silent) {
                // A parameter that does not exist stays visible: "$7" becomes "$7?". A number with
                // too many digits is shown as it was written.
                out += "$" + (number >= 0 ? std::to_string(number) : numberText) + "?";
            }
        } else {
            out += *p++;
        }
    }
    return out;
}

// Appends to the string already in output, which therefore has to be terminated before the call.
extern "C" void ev_substitute(const char *templateText, EvItem *event, char *output, size_t size) {
    if (output == nullptr || size == 0) return;
    std::string text = evt::substitute(templateText != nullptr ? templateText : "", event);
    size_t used = std::strlen(output);
    if (used >= size - 1) return;
    // With size 16 and 10 characters in use, at most 5 more are copied and the terminator lands in
    // the last byte. The check above keeps the subtraction from wrapping.
    size_t n = text.size() < size - 1 - used ? text.size() : size - 1 - used;
    std::memcpy(output + used, text.data(), n);
    output[used + n] = '\0';
}
