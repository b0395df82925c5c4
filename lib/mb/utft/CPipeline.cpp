// Error reporting and the failure answer shared by every entry point.
#include "mb/utft/CPipeline.h"

#include "mb/utft/CConversionHandlers.h"

void PipelineError(CPipelineState& state, const char* format, const char* dump) {
  CConversionError::Report(state.functionName, format, dump);
  state.error = true;
}

int NotAvailable(UxsConversionSettings* settings) {
  settings->inputUsed = 0;
  settings->charactersConverted = 0;
  settings->outputUsed = 0;
  return UXS_CONVERSION_ERROR;
}
