// Message text converted for output: UXS to the native code page (classic mode) or UTF-8
// (UTF-T mode) once the converter library is bound, unchanged before.
#pragma once

#include <string>

namespace logw {

std::string outputText(const std::string &uxs);

}  // namespace logw
