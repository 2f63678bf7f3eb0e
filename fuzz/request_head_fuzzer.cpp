// libFuzzer target for the loopback server's request head reader, the only parser that a network
// peer reaches. The property: reading the bytes in one piece and in pieces of any size gives the
// same outcome, and every accepted head satisfies what the server relies on.
#include "net/request_head.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using morvane::net::RequestHeadReader;

// Prints the reason first and then aborts, since the abort is what libFuzzer reports as a failed
// input.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

morvane::net::ServerLimits small_limits() {
    morvane::net::ServerLimits limits;
    // Small caps so that the fuzzer reaches them with short inputs.
    limits.max_request_line = 256;
    limits.max_header_bytes = 1024;
    limits.max_header_count = 12;
    return limits;
}

// Expects a reader in state Complete. Only the whole reading is passed in; the reading in pieces
// is compared with it field by field afterwards, so these checks cover both.
void check_complete(RequestHeadReader& reader, const morvane::net::ServerLimits& limits) {
    const auto& request = reader.request();
    if (request.method.empty() || request.target.empty()) {
        fail("an accepted request has no method or target");
    }
    if (request.version != "HTTP/1.0" && request.version != "HTTP/1.1") {
        fail("an accepted request has another HTTP version");
    }
    if (request.request_line.size() > limits.max_request_line) {
        fail("an accepted request line is longer than allowed");
    }
    if (request.headers.size() > limits.max_header_count) {
        fail("an accepted request has more headers than allowed");
    }
    // Counts names and values only, without colons, blanks and line ends, so the sum is a lower
    // bound for the size of the header lines.
    std::size_t bytes = 0;
    int hosts = 0;
    for (const auto& [name, value] : request.headers) {
        bytes += name.size() + value.size();
        if (name.empty()) {
            fail("an accepted header has no name");
        }
        for (unsigned char c : value) {
            if ((c < 0x20 && c != '\t') || c == 0x7f) {
                fail("an accepted header value holds a control byte");
            }
        }
        // Setting bit 0x20 folds ASCII capitals to small letters: 'H' is 0x48 and becomes 0x68,
        // 'h'. So HOST and Host both count.
        if (name.size() == 4 && (name[0] | 0x20) == 'h' && (name[1] | 0x20) == 'o' &&
            (name[2] | 0x20) == 's' && (name[3] | 0x20) == 't') {
            ++hosts;
            if (!morvane::net::is_loopback_host(value)) {
                fail("an accepted request names another host");
            }
        }
    }
    if (bytes > limits.max_header_bytes) {
        fail("accepted headers are larger than allowed");
    }
    // A request with no Host header passes; a second one fails.
    if (hosts > 1) {
        fail("an accepted request has two Host headers");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is no piece size, and size - 1 below would wrap around.
    if (size == 0) {
        return 0;
    }
    const morvane::net::ServerLimits limits = small_limits();
    // The first byte chooses the size of the pieces of the second reading.
    const std::size_t piece = data[0] % 17 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    RequestHeadReader whole(limits);
    whole.feed(text);

    RequestHeadReader pieces(limits);
    // Pieces are 1 to 17 bytes long: a first byte of 16 gives 17, one of 17 gives 1 again. The
    // last piece may be shorter, as substr() stops at the end. Feeding ends once the reader has
    // its outcome.
    for (std::size_t at = 0; at < text.size() && pieces.state() == RequestHeadReader::State::Reading;
         at += piece) {
        pieces.feed(text.substr(at, piece));
    }

    if (whole.state() != pieces.state()) {
        fail("reading in pieces gives another state");
    }
    if (whole.state() == RequestHeadReader::State::Refused) {
        const int s = whole.status();
        if (s != pieces.status()) {
            fail("reading in pieces gives another refusal");
        }
        if (s != 400 && s != 414 && s != 421 && s != 431 && s != 505) {
            fail("an unexpected refusal status");
        }
        return 0;
    }
    if (whole.state() == RequestHeadReader::State::Complete) {
        check_complete(whole, limits);
        const auto& a = whole.request();
        const auto& b = pieces.request();
        if (a.method != b.method || a.target != b.target || a.version != b.version ||
            a.headers != b.headers || a.request_line != b.request_line) {
            fail("reading in pieces gives another request");
        }
        // Fails only when the pieces saw more and the whole did not. The reverse is expected: the
        // whole reading gets the bytes after the head in its one feed, while the pieces stop with
        // the one that completes the head.
        if (whole.more_follows() != pieces.more_follows() &&
            !(whole.more_follows() && !pieces.more_follows())) {
            fail("reading in pieces disagrees on a body");
        }
    }
    return 0;
}
