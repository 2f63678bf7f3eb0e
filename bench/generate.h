// Generator of large JSON documents for benchmarks: deterministic from a seed, with nesting, short and
// long strings, non-ASCII text (two-, three- and four-byte UTF-8), escapes, integers (some beyond 64
// bits), doubles, booleans and nulls.
#pragma once

#include <cstddef>
#include <string>

namespace morvane::bench {

// A compact JSON text (an object holding an array of records) of at least approx_bytes bytes and at
// most a few kilobytes more. The same size and seed always give the same text.
std::string generate_document(std::size_t approx_bytes, unsigned seed = 1);

}  // namespace morvane::bench
