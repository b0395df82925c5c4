// Password masking of credential-form remote names for messages and traces.
#include "al_1/credential_mask.h"

namespace {

// The enciphered password is at least this long and runs to the next ':' after that.
constexpr size_t kMinimumPasswordLength = 32;

std::string mask_alternative(std::string_view alternative) {
    size_t start = 0;
    while (start < alternative.size() && alternative[start] == '{') {  // brace prefixes
        size_t close = alternative.find('}', start);
        if (close == std::string_view::npos) break;
        start = close + 1;
    }
    if (start >= alternative.size() || alternative[start] != ':') return std::string(alternative);
    size_t user_end = alternative.find(':', start + 1);
    if (user_end == std::string_view::npos) return std::string(alternative);
    size_t password = user_end + 1;
    size_t password_end = alternative.find(':', password + kMinimumPasswordLength);
    // A field shorter than a real enciphered password still ends at its ':'.
    if (password_end == std::string_view::npos) password_end = alternative.find(':', password);
    std::string masked(alternative.substr(0, password));
    masked += "********";
    if (password_end != std::string_view::npos) masked += alternative.substr(password_end);
    return masked;
}

}  // namespace

std::string mask_credential_name(std::string_view name) {
    std::string result;
    size_t begin = 0;
    while (true) {
        size_t end = name.find(';', begin);
        result += mask_alternative(name.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos) break;
        result += ';';
        begin = end + 1;
    }
    return result;
}
