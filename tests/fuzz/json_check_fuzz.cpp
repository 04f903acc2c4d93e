// The well-formedness check over any bytes: it never reads out of bounds and
// agrees with itself on a text and its blank-padded copy.
#include "core/json_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool whole = zel::jsonIsObject(text);
    if (whole != zel::jsonIsObject(" \n" + text + "\t")) std::abort();
    return 0;
}
