// Exported setters and getters of the conversion handlers.
#include "mb/utft/CConversionHandlers.h"

// Packs printf-style error reports for the installed handler and gives C callers a set and a get
// function for each of six callback slots. Each setter stores the new pointer and returns the one
// it replaced, so a caller can put the earlier handler back later; passing null restores the
// built-in behaviour. A slot is a separate static chosen by handler type and owner class, which
// keeps the two single-byte lookups apart although they share one function type.
void CConversionError::Report(const char* functionName, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Callback(functionName, format, arguments);
  va_end(arguments);
}

extern "C" {

UxsConversionErrorHandler UxsSetConversionErrorHandler(UxsConversionErrorHandler h) {
  return CConversionError::THolder::Set(h);
}
UxsConversionErrorHandler UxsGetConversionErrorHandler(void) { return CConversionError::THolder::sCallbackHandler; }
UxsSingleByteMetaMaxHandler UxsSetSingleByteMetaMaxToNativeHandler(UxsSingleByteMetaMaxHandler h) {
  return CSingleByteMetaMaxToNative::THolder::Set(h);
}
UxsSingleByteMetaMaxHandler UxsGetSingleByteMetaMaxToNativeHandler(void) {
  return CSingleByteMetaMaxToNative::THolder::sCallbackHandler;
}
UxsMetaMaxToNativeHandler UxsSetMetaMaxToNativeHandler(UxsMetaMaxToNativeHandler h) {
  return CMetaMaxToNative::THolder::Set(h);
}
UxsMetaMaxToNativeHandler UxsGetMetaMaxToNativeHandler(void) { return CMetaMaxToNative::THolder::sCallbackHandler; }
UxsSingleByteMetaMaxHandler UxsSetSingleByteMetaMaxToUxsHandler(UxsSingleByteMetaMaxHandler h) {
  return CSingleByteMetaMaxToUxs::THolder::Set(h);
}
UxsSingleByteMetaMaxHandler UxsGetSingleByteMetaMaxToUxsHandler(void) {
  return CSingleByteMetaMaxToUxs::THolder::sCallbackHandler;
}
UxsMetaMaxToUxsHandler UxsSetMetaMaxToUxsHandler(UxsMetaMaxToUxsHandler h) { return CMetaMaxToUxs::THolder::Set(h); }
UxsMetaMaxToUxsHandler UxsGetMetaMaxToUxsHandler(void) { return CMetaMaxToUxs::THolder::sCallbackHandler; }
// Passing null makes CUtftMode::Callback answer true, so removing a handler turns the mode on.
UxsUtftModeHandler UxsSetUtftModeHandler(UxsUtftModeHandler h) { return CUtftMode::THolder::Set(h); }
UxsUtftModeHandler UxsGetUtftModeHandler(void) { return CUtftMode::THolder::sCallbackHandler; }

}  // extern "C"
