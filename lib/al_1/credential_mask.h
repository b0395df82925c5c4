// Hides the password field of ":user:passwd:qve@machine!path" names before they are shown.
#pragma once

#include <string>
#include <string_view>

// The name with the password field of every credential-form alternative shown as "********".
std::string mask_credential_name(std::string_view name);
