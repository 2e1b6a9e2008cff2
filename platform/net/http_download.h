// HTTP(S) downloads on libcurl: a body fetched as text or into a file that is
// replaced only when the whole body arrived, bounded in size and time.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/os/log.h"

namespace orbiscape {

// The validators of a stored copy: the ETag and Last-Modified of the answer
// that brought it. Given to a download, they make it conditional.
struct CacheValidators {
    std::string etag;
    std::string lastModified;
    bool empty() const { return etag.empty() && lastModified.empty(); }
    bool operator==(const CacheValidators&) const = default;
};

// How a download ended, for callers that need more than yes or no.
struct DownloadOutcome {
    // A conditional request was answered 304: no body, the target untouched.
    bool notModified = false;
    // The answer's validators (empty when it sent none).
    CacheValidators validators;
    // Why it failed, printable; empty on success.
    std::string error;
};

struct DownloadOptions {
    // Largest body accepted; a longer one (announced or arriving) fails.
    std::uint64_t maxBytes = 64ull << 20;
    // A transfer slower than minBytesPerSecond over stallSeconds (a server
    // that accepts and then stalls or trickles) is given up.
    long minBytesPerSecond = 256;
    long stallSeconds = 30;
    long connectTimeoutSeconds = 30;
    // Upper bound for the whole transfer.
    long totalTimeoutSeconds = 900;
    // Set by another thread to end a transfer in progress (checked about once a second).
    const std::atomic<bool>* stop = nullptr;
    // For a file target: a last look at the complete temporary file; false keeps
    // the old target and fails the download, with *why (set by it) as the reason.
    std::function<bool(const std::filesystem::path& temporary, std::string* why)> accept;
    // Asks for the body only when it changed since these (If-None-Match,
    // If-Modified-Since); a 304 answer is then a success.
    CacheValidators ifChanged;
    // Filled in when set.
    DownloadOutcome* outcome = nullptr;
    LogFn log = nullptr;
};

// Text target: the body is stored in `text` on success (a NUL byte ends its
// 65535-byte block, as the text reader always did). Only http and https,
// redirects included; status 200-299 only; no caches; the agent "orbiscape";
// the user's proxy from the environment.
bool DownloadUrl(const std::string& url, std::string& text, const DownloadOptions& options);

// File target: the body goes to a temporary file beside `file`, which is renamed
// over `file` only when the whole body arrived (and `accept` agreed).
bool DownloadUrl(const std::string& url, const std::filesystem::path& file, const DownloadOptions& options);

// The address without user name and password, control bytes escaped, for log lines.
std::string RedactUrl(const std::string& url);

}  // namespace orbiscape
