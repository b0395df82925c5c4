// The paths, query keys and flag value of CAS URLs.
#pragma once

namespace commcurl_cas {

// Supplies the fixed words from which CAS request URLs are put together: path endings, query keys
// and the text of a set flag.
inline constexpr const char *kPathLogin = "login";
inline constexpr const char *kPathLogout = "logout";
inline constexpr const char *kPathProxy = "proxy";
inline constexpr const char *kPathProxyValidate = "proxyValidate";
inline constexpr const char *kPathServiceValidate = "serviceValidate";

inline constexpr const char *kKeyGateway = "gateway";
inline constexpr const char *kKeyLt = "lt";
inline constexpr const char *kKeyPassword = "password";
inline constexpr const char *kKeyPgt = "pgt";
inline constexpr const char *kKeyPgtUrl = "pgtUrl";
inline constexpr const char *kKeyRenew = "renew";
inline constexpr const char *kKeyService = "service";
inline constexpr const char *kKeyTargetService = "targetService";
inline constexpr const char *kKeyTicket = "ticket";
inline constexpr const char *kKeyUrl = "url";
inline constexpr const char *kKeyUsername = "username";
inline constexpr const char *kKeyWarn = "warn";

// A set flag travels as text, as in "renew=true". The URL builder leaves out pairs whose value is
// null, so an unset flag needs no word of its own.
inline constexpr const char *kTrue = "true";

}  // namespace commcurl_cas
