// HTTP(S) downloads on libcurl: a body fetched as text or into a file that is
// replaced only when the whole body arrived, bounded in size and time. A
// transfer is set up and judged the same way whether this thread performs it
// or an event loop drives it through curl's multi interface.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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
    // Set by another thread to end a transfer performed in that thread
    // (checked about once a second); a loop drops its transfers instead.
    const std::atomic<bool>* stop = nullptr;
    // For a file target: a last look at the complete temporary file; false keeps
    // the old target and fails the download, with *why (set by it) as the reason.
    std::function<bool(const std::filesystem::path& temporary, std::string* why)> accept;
    // Asks for the body only when it changed since these (If-None-Match,
    // If-Modified-Since); a 304 answer is then a success.
    CacheValidators ifChanged;
    // Filled in when set.
    DownloadOutcome* outcome = nullptr;
    // The caller's log, which then hears of a failure as a warning.
    const Log* log = nullptr;
};

// One request, prepared and not yet sent. Whoever performs it hands curl's
// result to finish(), which judges the answer (status, size, validators),
// and for a file target fsyncs and renames the temporary file over the
// target; a transfer destroyed unfinished removes its temporary file.
class HttpTransfer {
public:
    // Text target: the body is kept for text() (the rules of DownloadUrl below).
    static std::unique_ptr<HttpTransfer> toText(const std::string& url, const DownloadOptions& options);
    // File target: the body goes to a temporary file beside `file`.
    static std::unique_ptr<HttpTransfer> toFile(const std::string& url, const std::filesystem::path& file,
                                                const DownloadOptions& options);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // The easy handle to perform; null when the transfer could not be set up
    // (finish() then fails with the reason).
    CURL* handle() const { return curl_; }
    // Judges the transfer curl ended with `code`; true on success.
    [[nodiscard]] bool finish(CURLcode code);
    // The body of a text target, after a successful finish().
    std::string& text() { return body_; }
    const std::string& url() const { return url_; }

    struct State;

private:
    HttpTransfer(std::string url, DownloadOptions options);
    bool setUp();
    bool judge(CURLcode code);
    void fail(const std::string& why);

    std::string url_;
    DownloadOptions options_;
    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::unique_ptr<State> state_;
    std::string body_;
    std::filesystem::path file_;
    std::string temporary_;
    std::string setUpError_;
    bool conditional_ = false;
    bool finished_ = false;
};

// Text target: the body is stored in `text` on success (a NUL byte ends its
// 65535-byte block, as the text reader always did). Only http and https,
// redirects included; status 200-299 only; no caches; the agent "orbiscape";
// the user's proxy from the environment.
[[nodiscard]] bool DownloadUrl(const std::string& url, std::string& text, const DownloadOptions& options);

// File target: the body goes to a temporary file beside `file`, which is renamed
// over `file` only when the whole body arrived (and `accept` agreed).
[[nodiscard]] bool DownloadUrl(const std::string& url, const std::filesystem::path& file,
                               const DownloadOptions& options);

// The address without user name and password, control bytes escaped, for log lines.
std::string RedactUrl(const std::string& url);

}  // namespace orbiscape
