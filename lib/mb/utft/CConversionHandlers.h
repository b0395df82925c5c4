// The six process-wide callbacks the program installs (error report, four
// meta-max lookups, UTF-T mode) and the library's defaults when none is set.
#ifndef ZAMO_MB_UTFT_CCONVERSIONHANDLERS_H
#define ZAMO_MB_UTFT_CCONVERSIONHANDLERS_H

#include <cstdarg>
#include <cstdint>

#include "mb/utft/UxsConvert.h"

// One holder per callback type and owner class: the pointer is null at load.
template <typename THandler, typename TOwner>
struct CCallbackHandler {
  static inline THandler sCallbackHandler = nullptr;

  static THandler Set(THandler handler) {
    THandler previous = sCallbackHandler;
    sCallbackHandler = handler;
    return previous;
  }
};

class CConversionError {
 public:
  using THolder = CCallbackHandler<UxsConversionErrorHandler, CConversionError>;
  // Hands the report to the installed handler unchanged; nothing without one.
  static void Callback(const char* functionName, const char* format, va_list arguments) {
    if (THolder::sCallbackHandler != nullptr) THolder::sCallbackHandler(functionName, format, arguments);
  }
  static void Report(const char* functionName, const char* format, ...) __attribute__((format(printf, 2, 3)));
};

class CUtftMode {
 public:
  using THolder = CCallbackHandler<UxsUtftModeHandler, CUtftMode>;
  // On unless a handler is installed that answers 0.
  static bool Callback() { return THolder::sCallbackHandler == nullptr || THolder::sCallbackHandler() != 0; }
};

// Owner tags of the four meta-max handlers: (width, target).
struct CTargetNative {};
struct CTargetUxs {};
template <typename TValue, typename TTarget, typename THandler>
class CMetaMaxToNativeTemplate {
 public:
  using THolder = CCallbackHandler<THandler, CMetaMaxToNativeTemplate>;
  static constexpr TValue cDefault = '?';
  static TValue Lookup() { return THolder::sCallbackHandler != nullptr ? THolder::sCallbackHandler() : cDefault; }
};

using CSingleByteMetaMaxToNative = CMetaMaxToNativeTemplate<uint8_t, CTargetNative, UxsSingleByteMetaMaxHandler>;
using CMetaMaxToNative = CMetaMaxToNativeTemplate<uint16_t, CTargetNative, UxsMetaMaxToNativeHandler>;
using CSingleByteMetaMaxToUxs = CMetaMaxToNativeTemplate<uint8_t, CTargetUxs, UxsSingleByteMetaMaxHandler>;
using CMetaMaxToUxs = CMetaMaxToNativeTemplate<uint32_t, CTargetUxs, UxsMetaMaxToUxsHandler>;

// The code points of Unicode input that stand for the top of a range.
inline constexpr uint32_t cSingleByteMetaMax = 0x007F;
inline constexpr uint32_t cMetaMax = 0xFFFD;

#endif
