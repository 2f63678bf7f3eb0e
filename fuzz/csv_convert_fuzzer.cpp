// libFuzzer target for the CSV converter (see convert_fuzz_common.h for the property).
#include "convert_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return morvane::fuzz::check_conversion(data, size, morvane::formats::csv_to_json);
}
