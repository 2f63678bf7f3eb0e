/*
 * Turns raw bytes into a checked request head as they come in. feed() appends to buffer_ and works
 * in two stages: until line_end_ is set it looks for the end of the request line, and after that
 * for the blank line, with scanned_ remembering how far it got. The helpers return 0 or an HTTP
 * status, and a nonzero one goes through refuse(), which ends the reading for good. Headers are
 * parsed and the Host value is checked in one go after the blank line, so request_ is filled
 * completely only in State::Complete.
 */
#include "net/request_head.h"

#include <algorithm>

namespace morvane::net {

namespace {

bool is_tchar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    // The view made from the literal leaves out its closing NUL, so a NUL byte in a name finds no
    // match and is refused.
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (unsigned char c : s) {
        if (!is_tchar(c)) {
            return false;
        }
    }
    return true;
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Takes off one '\r' at most, so a line may end in CR LF or in a bare LF. A second '\r' stays in
// the line and makes the two parsers below answer 400.
std::string_view strip_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// Parses the request line (without its line end). Returns 0 on success, 400 or 505.
int parse_request_line(std::string_view line, ServerRequest& request) {
    request.request_line = std::string(line);
    const std::size_t sp1 = line.find(' ');
    // Two spaces are required, no more and no fewer. "GET /a HTTP/1.1" gives sp1 = 3 and sp2 = 6,
    // so the target has 6 - 3 - 1 = 2 characters. Without a first space npos is handed on, since
    // npos + 1 would wrap to 0 and search from the start.
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
        return 400;
    }
    const std::string_view method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (!is_token(method) || target.empty()) {
        return 400;
    }
    for (unsigned char c : target) {
        if (c <= 0x20 || c == 0x7f) {
            return 400;
        }
    }
    // The size test comes first and makes the fixed indexes valid. A version of the right shape
    // but another number goes on to the 505 below: "HTTP/2.0" gets 505, "HTTP/2" gets 400.
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[5] < '0' || version[5] > '9' ||
        version[6] != '.' || version[7] < '0' || version[7] > '9') {
        return 400;
    }
    if (version != "HTTP/1.0" && version != "HTTP/1.1") {
        return 505;
    }
    request.method = std::string(method);
    request.target = std::string(target);
    request.version = std::string(version);
    return 0;
}

// Parses the header lines of a complete head (from just after the request line's '\n' up to the
// blank line). Returns 0 on success or 400.
int parse_headers(std::string_view lines, ServerRequest& request) {
    while (!lines.empty()) {
        const std::size_t eol = lines.find('\n');
        const std::string_view line = strip_cr(lines.substr(0, eol));
        lines.remove_prefix(eol == std::string_view::npos ? lines.size() : eol + 1);
        if (line.empty()) {
            break;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            return 400;  // folded header lines are not accepted
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
            return 400;
        }
        const std::string_view value = trim_ows(line.substr(colon + 1));
        for (unsigned char c : value) {
            if ((c < 0x20 && c != '\t') || c == 0x7f) {
                return 400;
            }
        }
        // Repeated names are kept as separate entries in order of arrival; check_host() needs that
        // to notice a second Host.
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return 0;
}

bool has_header(const ServerRequest& request, std::string_view name) {
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [&](const auto& h) { return ascii_iequals(h.first, name); });
}

// Checks the Host header: at most one, and naming the loopback interface when present. A client
// that sends none (HTTP/1.0 allows it) cannot be a browser following a rebound name.
int check_host(const ServerRequest& request) {
    const std::string* host = nullptr;
    for (const auto& [name, value] : request.headers) {
        if (ascii_iequals(name, "Host")) {
            if (host) {
                return 400;
            }
            host = &value;
        }
    }
    // A Host header that is present but empty is not the same as none: is_loopback_host() says no
    // to it and the answer is 421.
    return !host || is_loopback_host(*host) ? 0 : 421;
}

}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool is_loopback_host(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    // An optional port: ':' and up to five digits.
    std::string_view name = host;
    // The last ':' starts a port unless it belongs to a bracketed address. In "[::1]" it has
    // another ':' before it and is left alone; in "[::1]:8080" it follows the ']' and splits off
    // 8080. A host that starts with ':' passes the first half of the test, so host[colon - 1] is
    // not read at index -1.
    if (const std::size_t colon = host.rfind(':');
        colon != std::string_view::npos && (host.front() != '[' || host[colon - 1] == ']')) {
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        name = host.substr(0, colon);
    }
    if (ascii_iequals(name, "localhost") || name == "[::1]") {
        return true;
    }
    // 127.a.b.c in dotted decimal, each part 0-255 without leading zeros.
    int parts = 0;
    std::string_view rest = name;
    while (parts < 4) {
        const std::size_t dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        // Lets one to three digits through, so std::stoi() below can neither throw nor overflow. A
        // lone "0" is fine, "01" is not.
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0') ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        const int value = std::stoi(std::string(part));
        if (value > 255 || (parts == 0 && value != 127)) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    return parts == 4 && rest.find('.') == std::string_view::npos;
}

RequestHeadReader::State RequestHeadReader::refuse(int status) {
    status_ = status;
    state_ = State::Refused;
    return state_;
}

std::string RequestHeadReader::log_line() const {
    // line_end_ is still npos after a 414 too, because feed() refuses the long line before setting
    // it. The first 64 bytes then stand in for the line.
    if (line_end_ == std::string::npos) {
        return buffer_.substr(0, 64);
    }
    return std::string(strip_cr(std::string_view(buffer_).substr(0, std::min<std::size_t>(line_end_, 256))));
}

RequestHeadReader::State RequestHeadReader::feed(std::string_view bytes) {
    if (state_ != State::Reading) {
        return state_;
    }
    buffer_.append(bytes);

    if (line_end_ == std::string::npos) {
        const std::size_t line_end = buffer_.find('\n');
        const std::size_t line_length = line_end == std::string::npos ? buffer_.size() : line_end;
        if (line_length > limits_.max_request_line) {
            return refuse(414);
        }
        if (line_end == std::string::npos) {
            return state_;
        }
        // Set before the parse, so that log_line() can show the whole line even when it is
        // refused.
        line_end_ = line_end;
        // A malformed request line is refused at once, without waiting for the rest.
        if (const int status =
                parse_request_line(strip_cr(std::string_view(buffer_).substr(0, line_end_)), request_);
            status != 0) {
            return refuse(status);
        }
        scanned_ = line_end_;
    }

    // Look for the blank line that ends the head, counting header lines on the way.
    std::size_t head_end = std::string::npos;  // the '\n' before the blank line
    std::size_t body_start = 0;
    std::size_t pos = scanned_;
    for (;;) {
        const std::size_t nl = buffer_.find('\n', pos + 1);
        if (nl == std::string::npos) {
            break;
        }
        const std::size_t line_length = nl - pos - 1;
        if (line_length == 0 || (line_length == 1 && buffer_[pos + 1] == '\r')) {
            head_end = pos;
            body_start = nl + 1;
            break;
        }
        ++lines_;
        pos = nl;
    }
    // Remembers the last line end, so the next call neither searches the finished lines again nor
    // counts them twice in lines_.
    scanned_ = pos;
    // The header section's size, or while it is incomplete the least it will be: a partial line
    // that is empty or a lone '\r' may still turn out to be the blank line at the end.
    std::size_t header_bytes = 0;
    if (head_end != std::string::npos) {
        header_bytes = head_end - line_end_;
    } else {
        const std::size_t partial = buffer_.size() - pos - 1;
        // With two bytes "Ho" after the last '\n', buffer_.size() - line_end_ is one more than the
        // bytes received since the request line: it counts the '\n' that still has to come. An
        // empty or lone '\r' remainder adds nothing, or a head exactly at the limit would be
        // refused before its blank line is complete.
        header_bytes = partial == 0 || (partial == 1 && buffer_.back() == '\r') ? pos - line_end_
                                                                                : buffer_.size() - line_end_;
    }
    if (header_bytes > limits_.max_header_bytes || lines_ > limits_.max_header_count) {
        return refuse(431);
    }
    if (head_end == std::string::npos) {
        return state_;
    }

    // Starts after the request line's '\n' and includes the one at head_end. Without headers the
    // two are the same position and the view is empty.
    const std::string_view header_lines =
        std::string_view(buffer_).substr(line_end_ + 1, head_end - line_end_);
    if (const int status = parse_headers(header_lines, request_); status != 0) {
        return refuse(status);
    }
    if (const int status = check_host(request_); status != 0) {
        return refuse(status);
    }
    // The mere presence of either header counts; its value is not read, so "Content-Length: 0"
    // sets the flag as well.
    more_follows_ = body_start < buffer_.size() || has_header(request_, "Content-Length") ||
                    has_header(request_, "Transfer-Encoding");
    state_ = State::Complete;
    return state_;
}

}  // namespace morvane::net
