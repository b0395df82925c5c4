// Test access to the built libUxsConvert: loaded with dlopen and used only
// through exports resolved by name, as the program binds it.
#ifndef ZAMO_MB_UTFT_TESTS_UXSTESTLIBRARY_H
#define ZAMO_MB_UTFT_TESTS_UXSTESTLIBRARY_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mb/utft/UxsConvert.h"

namespace uxs_test {

inline void* LibraryHandle() {
  static void* handle = dlopen(UXSCONVERT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

inline void* Symbol(const char* name) {
  void* handle = LibraryHandle();
  return handle != nullptr ? dlsym(handle, name) : nullptr;
}

template <typename TFunction>
TFunction Resolve(const char* name) {
  void* address = Symbol(name);
  if (address == nullptr) ADD_FAILURE() << "libUxsConvert does not export " << name;
  return reinterpret_cast<TFunction>(address);
}

// The export of that name, typed by the public header's declaration.
#define UXS(name) (::uxs_test::Resolve<decltype(&::name)>(#name))

using Bytes = std::vector<uint8_t>;
using Units = std::vector<uint16_t>;

struct Outcome {
  int result = 0;
  std::vector<uint32_t> output;  // the whole buffer, untouched units as the fill value
  int32_t inputUsed = 0;
  int32_t charactersConverted = 0;
  int32_t outputUsed = 0;
};

struct Call {
  int32_t inputLength = -2;  // -2: the input's own length
  int32_t maxCharacters = -1;
  int32_t outputCapacity = 64;
  int32_t flags = 0;
  bool nullOutput = false;
};

inline constexpr uint32_t cFill = 0xEE;

// Runs one conversion; the output is returned trimmed to what was written
// (the buffer prefix before the first untouched unit).
template <typename TIn, typename TOut>
Outcome Convert(int (*convert)(const TIn*, TOut*, UxsConversionSettings*), const std::vector<TIn>& input,
                const Call& call) {
  UxsConversionSettings settings{call.inputLength == -2 ? static_cast<int32_t>(input.size()) : call.inputLength,
                                 call.maxCharacters,
                                 call.outputCapacity,
                                 call.flags,
                                 -7,
                                 -7,
                                 -7};
  const size_t capacity = call.outputCapacity > 0 ? static_cast<size_t>(call.outputCapacity) : 0;
  std::vector<TOut> buffer(capacity + 8, static_cast<TOut>(cFill));
  Outcome outcome;
  outcome.result =
      convert(input.empty() ? nullptr : input.data(), call.nullOutput ? nullptr : buffer.data(), &settings);
  size_t written = buffer.size();
  while (written > 0 && buffer[written - 1] == static_cast<TOut>(cFill)) --written;
  outcome.output.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written));
  EXPECT_LE(written, capacity) << "wrote beyond the capacity";
  outcome.inputUsed = settings.inputUsed;
  outcome.charactersConverted = settings.charactersConverted;
  outcome.outputUsed = settings.outputUsed;
  EXPECT_EQ(settings.inputLength, call.inputLength == -2 ? static_cast<int32_t>(input.size()) : call.inputLength);
  EXPECT_EQ(settings.flags, call.flags);
  return outcome;
}

template <typename T>
std::vector<uint32_t> Widen(const std::vector<T>& v) {
  return std::vector<uint32_t>(v.begin(), v.end());
}

// Reports received by the conversion error handler.
struct ErrorReport {
  std::string function;
  std::string format;
  std::string message;
};

inline std::vector<ErrorReport>& Reports() {
  static std::vector<ErrorReport> reports;
  return reports;
}

inline void RecordError(const char* function, const char* format, va_list arguments) {
  char message[256];
  std::vsnprintf(message, sizeof message, format, arguments);
  Reports().push_back({function, format, message});
}

// Every test starts from the library's load state: no handlers, entry 0 current.
class UxsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(LibraryHandle(), nullptr) << dlerror();
    Reset();
    UXS(UxsSetConversionErrorHandler)(RecordError);
  }
  void TearDown() override { Reset(); }

  static void Reset() {
    UXS(UxsSetConversionErrorHandler)(nullptr);
    UXS(UxsSetUtftModeHandler)(nullptr);
    UXS(UxsSetSingleByteMetaMaxToNativeHandler)(nullptr);
    UXS(UxsSetMetaMaxToNativeHandler)(nullptr);
    UXS(UxsSetSingleByteMetaMaxToUxsHandler)(nullptr);
    UXS(UxsSetMetaMaxToUxsHandler)(nullptr);
    UXS(UxsSetCurrentConverterIndex)(0);
    Reports().clear();
  }
};

inline int UtftOff() { return 0; }
inline int UtftOn() { return 1; }

}  // namespace uxs_test

#endif
