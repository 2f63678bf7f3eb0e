// libFuzzer target for the YAML converter (see convert_fuzz_common.h for the property).
#include "convert_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return morvane::fuzz::check_conversion(data, size, morvane::formats::yaml_to_json);
}
