// Password masking of credential-form remote names for messages and traces.
#include "al_1/credential_mask.h"

namespace {

// The enciphered password is at least this long and runs to the next ':' after that.
constexpr size_t kMinimumPasswordLength = 32;
constexpr const char *kMask = "********";

// Appends the alternative that starts at begin, masked, to out; returns the position of the
// ';' that ends it, or npos. A ';' inside the password field ends nothing.
size_t mask_alternative(std::string_view name, size_t begin, std::string &out) {
    size_t start = begin;
    while (start < name.size() && name[start] == '{') {  // brace prefixes
        size_t close = name.find('}', start);
        if (close == std::string_view::npos) break;
        start = close + 1;
    }
    size_t user_end = start < name.size() && name[start] == ':' ? name.find(':', start + 1) : std::string_view::npos;
    if (user_end == std::string_view::npos) {
        size_t end = name.find(';', begin);
        out += name.substr(begin, end == std::string_view::npos ? end : end - begin);
        return end;
    }
    size_t password = user_end + 1;
    size_t password_end = name.find(':', password + kMinimumPasswordLength);
    // A field shorter than a real enciphered password still ends at its ':'.
    if (password_end == std::string_view::npos) password_end = name.find(':', password);
    out += name.substr(begin, password - begin);
    out += kMask;
    if (password_end == std::string_view::npos) return password_end;  // the rest is the password
    size_t end = name.find(';', password_end);
    out += name.substr(password_end, end == std::string_view::npos ? end : end - password_end);
    return end;
}

}  // namespace

std::string mask_credential_name(std::string_view name) {
    std::string result;
    for (size_t begin = 0;;) {
        size_t end = mask_alternative(name, begin, result);
        if (end == std::string_view::npos) break;
        result += ';';
        begin = end + 1;
    }
    return result;
}
