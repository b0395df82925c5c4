// Error reporting shared by every pipeline.
#include "mb/utft/CPipeline.h"

#include "mb/utft/CConversionHandlers.h"

void PipelineError(CPipelineState& state, const char* format, const char* dump) {
  CConversionError::Report(state.functionName, format, dump);
  state.error = true;
}
