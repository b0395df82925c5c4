// Error reporting and the finish of the out fields shared by every conversion.
#include "mb/utft/CPipeline.h"

#include "mb/utft/CConversionHandlers.h"

// Records a decoding failure in the shared state, then at the end turns that state and the sink's
// totals into the out fields and the result.
void PipelineError(CPipelineState& state, const char* format, const char* dump) {
  CConversionError::Report(state.functionName, format, dump);
  state.error = true;
}

int FinishConversion(UxsConversionSettings* settings, uint32_t inputLeft, const CPipelineState& state,
                     uint32_t heldBlanks, uint32_t count) {
  settings->inputUsed = static_cast<int32_t>(static_cast<uint32_t>(settings->inputLength) - inputLeft);
  // Held blanks used up budget when read but were not stored, so they are taken off: maxCharacters
  // 10, budget 4 and 2 held give 4.
  settings->charactersConverted =
      static_cast<int32_t>(static_cast<uint32_t>(settings->maxCharacters) - state.budget - heldBlanks);
  settings->outputUsed = static_cast<int32_t>(count);
  if (state.error) return UXS_CONVERSION_ERROR;
  if (count > static_cast<uint32_t>(settings->outputCapacity)) return UXS_OUTPUT_TOO_SMALL;
  if (state.replaced) return UXS_CHARACTERS_REPLACED;
  return static_cast<int>(count);
}
