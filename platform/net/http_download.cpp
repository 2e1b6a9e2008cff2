/*
 * Fetches an HTTP or HTTPS address with libcurl into a string or a file. toText or toFile builds
 * the transfer and calls setUp to configure the easy handle; curl_easy_perform then drives
 * onHeader, onWrite and onProgress, which all work on one shared Transfer record. finish, whose
 * second call returns false, runs judge to turn that record and curl's code into success or a
 * logged reason, and for a file flushes, vets and renames the temporary file over the target. The
 * destructor releases whatever is left.
 */
#include "platform/net/http_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/os/printable_text.h"
#include "platform/os/write_all.h"

namespace orbiscape {

namespace {

constexpr std::size_t kBlock = 65535;

// Everything the callbacks learn during a transfer, reached through curl's user pointer and read
// afterwards by judge and finish; either text or fd is the target.
struct Transfer {
    std::uint64_t maxBytes = 0;
    std::uint64_t received = 0;
    bool tooLarge = false;
    const std::atomic<bool>* stop = nullptr;
    bool stopped = false;
    // Text target.
    std::string* text = nullptr;
    // Offset inside the current 65535-byte block, and whether a zero byte has already ended the
    // kept text of that block.
    std::size_t blockPos = 0;
    bool blockEnded = false;
    // File target.
    int fd = -1;
    int writeErrno = 0;
    // A conditional request answered 304.
    bool notModified = false;
    // The last answer's head ended (its blank line arrived).
    bool headEnded = false;
    char error[CURL_ERROR_SIZE] = "";
};

// Sees every header line of every answer, including status lines, so headEnded tells judge whether
// a failure came before the last head was complete.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t len = size * count;
    const std::string_view line(data, len);
    // A redirect or a 100 Continue is followed by another head.
    if (line.rfind("HTTP/", 0) == 0) t.headEnded = false;
    if (line == "\r\n" || line == "\n") t.headEnded = true;
    return len;
}

// Splits the body into kBlock-sized blocks counted from its first byte; in each block, bytes
// before the first zero byte are kept and the rest dropped. Example: 70000 bytes with a zero at
// offset 10 keep bytes 0-9 and 65535-69999.
void appendText(Transfer& t, const char* data, std::size_t len) {
    while (len > 0) {
        std::size_t take = std::min(len, kBlock - t.blockPos);
        if (!t.blockEnded) {
            const void* nul = std::memchr(data, 0, take);
            std::size_t keep = nul ? static_cast<const char*>(nul) - data : take;
            t.text->append(data, keep);
            if (nul) t.blockEnded = true;
        }
        t.blockPos += take;
        if (t.blockPos == kBlock) {
            t.blockPos = 0;
            t.blockEnded = false;
        }
        data += take;
        len -= take;
    }
}

size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t len = size * count;
    // Checked before counting, so with maxBytes 1000, 900 received and a 200-byte chunk the chunk
    // is refused whole and tooLarge tells judge why curl stopped.
    if (t.received + len > t.maxBytes) {
        t.tooLarge = true;
        return 0;  // any short count aborts the transfer
    }
    t.received += len;
    if (t.text) {
        appendText(t, data, len);
    } else if (!writeAll(t.fd, std::string_view(data, len))) {
        t.writeErrno = errno;
        return 0;
    }
    return len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    // curl calls this periodically, also while no data flows, so a stop request is seen on a
    // stalled transfer; returning nonzero aborts it.
    if (t.stop && t.stop->load()) {
        t.stopped = true;
        return 1;
    }
    return 0;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void logLine(const DownloadOptions& options, const std::string& url, const std::string& why) {
    // The reason is made printable once and used both for the caller's outcome and, with
    // credentials removed from the address, for the warning.
    const std::string printable = PrintableText(why);
    if (options.outcome) options.outcome->error = printable;
    if (options.log) options.log->warning("Download of %s failed: %s", RedactUrl(url).c_str(), printable.c_str());
}

// A validator goes back to the server in a header line of its own: one that
// could end that line is not sent.
bool fitsHeader(const std::string& value) {
    return !value.empty() && value.size() <= 1024 && std::none_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

std::string answerHeader(CURL* curl, const char* name) {
    curl_header* h = nullptr;
    // Asks for the first value of the header in the last request, after redirects; a value that
    // fitsHeader refuses comes back empty.
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h || !h->value) return {};
    std::string value = h->value;
    return fitsHeader(value) ? value : std::string();
}

}  // namespace

struct HttpTransfer::State : Transfer {};

HttpTransfer::HttpTransfer(std::string url, DownloadOptions options)
    : url_(std::move(url)), options_(std::move(options)), state_(std::make_unique<State>()) {
    if (options_.outcome) *options_.outcome = {};
    state_->maxBytes = options_.maxBytes;
    state_->stop = options_.stop;
}

HttpTransfer::~HttpTransfer() {
    if (curl_) curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
    if (state_->fd >= 0) ::close(state_->fd);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

std::unique_ptr<HttpTransfer> HttpTransfer::toText(const std::string& url, const DownloadOptions& options) {
    std::unique_ptr<HttpTransfer> t(new HttpTransfer(url, options));
    t->state_->text = &t->body_;
    t->setUp();
    return t;
}

std::unique_ptr<HttpTransfer> HttpTransfer::toFile(const std::string& url, const std::filesystem::path& file,
                                                   const DownloadOptions& options) {
    std::unique_ptr<HttpTransfer> t(new HttpTransfer(url, options));
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    t->file_ = file;
    // The temporary file sits in the target's own folder so the final rename stays on one file
    // system and replaces the target in one step; mkstemp fills the XXXXXX.
    std::string temp = (folder / ("." + file.filename().string() + ".part-XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        // setUp is skipped, so no curl handle is made, and judge reports this reason before
        // anything else.
        t->setUpError_ = "cannot create a temporary file in " + folder.string() + ": " + std::strerror(errno);
        return t;
    }
    ::fchmod(fd, 0644);
    t->temporary_ = temp;
    t->state_->fd = fd;
    t->setUp();
    return t;
}

void HttpTransfer::fail(const std::string& why) { logLine(options_, url_, why); }

bool HttpTransfer::setUp() {
    initCurlOnce();
    curl_ = curl_easy_init();
    if (!curl_) {
        setUpError_ = "cannot start a transfer";
        return false;
    }
    headers_ = curl_slist_append(headers_, "Cache-Control: no-cache");
    headers_ = curl_slist_append(headers_, "Pragma: no-cache");
    const CacheValidators& v = options_.ifChanged;
    // A 304 counts as success only when at least one validator was actually sent.
    conditional_ = fitsHeader(v.etag) || fitsHeader(v.lastModified);
    if (fitsHeader(v.etag)) headers_ = curl_slist_append(headers_, ("If-None-Match: " + v.etag).c_str());
    if (fitsHeader(v.lastModified))
        headers_ = curl_slist_append(headers_, ("If-Modified-Since: " + v.lastModified).c_str());

    Transfer* t = state_.get();
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, state_->error);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, "orbiscape");
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    // FAILONERROR makes statuses of 400 and above come back as a curl error; the two reuse options
    // give every transfer a new connection.
    curl_easy_setopt(curl_, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, 1L);
    // Lets curl refuse a body whose announced length exceeds the cap; onWrite still enforces it
    // when no length is announced.
    curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBytes));
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, options_.totalTimeoutSeconds);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, options_.minBytesPerSecond);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, options_.stallSeconds);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, t);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(curl_, CURLOPT_PRIVATE, this);
    return true;
}

// True when the whole body of a 2xx answer (or a 304 to a conditional
// request) arrived.
bool HttpTransfer::judge(CURLcode rc) {
    Transfer& t = *state_;
    if (!setUpError_.empty()) {
        fail(setUpError_);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    // Validators are recorded whenever curl succeeded, before any other check, so a caller gets
    // them even when a later check rejects the answer.
    if (options_.outcome && rc == CURLE_OK) {
        options_.outcome->validators.etag = answerHeader(curl_, "ETag");
        options_.outcome->validators.lastModified = answerHeader(curl_, "Last-Modified");
    }
    if (t.stopped) {
        fail("stopped");
        return false;
    }
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        fail("larger than " + std::to_string(options_.maxBytes) + " bytes");
        return false;
    }
    if (t.writeErrno != 0) {
        fail(std::string("cannot write: ") + std::strerror(t.writeErrno));
        return false;
    }
    if (rc == CURLE_OUT_OF_MEMORY && !t.headEnded) {
        // curl holds one header line in a buffer of bounded size and says
        // "Out of memory" when a line outgrows it.
        fail("the answer's head has a line too long to read (over 100 KB)");
        return false;
    }
    if (rc != CURLE_OK) {
        fail(t.error[0] ? t.error : curl_easy_strerror(rc));
        return false;
    }
    // A 304 with no body is success only for a conditional request; notModified then tells finish
    // to leave the target alone.
    if (conditional_ && status == 304 && t.received == 0) {
        t.notModified = true;
        if (options_.outcome) options_.outcome->notModified = true;
        return true;
    }
    // Reached with 1xx, 3xx or an unconditional 304, since FAILONERROR already turned 4xx and 5xx
    // into errors.
    if (status < 200 || status > 299) {
        fail("HTTP status " + std::to_string(status));
        return false;
    }
    return true;
}

bool HttpTransfer::finish(CURLcode code) {
    if (finished_) return false;
    finished_ = true;
    bool ok = judge(code);
    if (temporary_.empty()) return ok;  // a text target, or no temporary file to judge

    Transfer& t = *state_;
    // The data must reach the disk before the rename makes it the target; close runs even after a
    // failure, and its own error still fails a good transfer.
    if (ok && ::fsync(t.fd) != 0) {
        fail(std::string("cannot write: ") + std::strerror(errno));
        ok = false;
    }
    const int closed = ::close(t.fd);
    t.fd = -1;
    if (closed != 0 && ok) {
        fail(std::string("cannot write: ") + std::strerror(errno));
        ok = false;
    }
    if (ok && t.notModified) return true;  // the target is current: nothing to replace; the destructor cleans up
    // The accept check sees the complete temporary file and can give a reason, which is logged
    // with the refusal.
    if (std::string why; ok && options_.accept && !options_.accept(temporary_, &why)) {
        fail(why.empty() ? "the file was refused" : "the file was refused: " + why);
        ok = false;
    }
    if (ok && ::rename(temporary_.c_str(), file_.c_str()) != 0) {
        fail("cannot replace " + file_.string() + ": " + std::strerror(errno));
        ok = false;
    }
    // Cleared only after the rename, so the destructor unlinks the temporary file on every failure
    // but never the file now at the target path.
    if (ok) temporary_.clear();
    return ok;
}

namespace {

bool performHere(HttpTransfer& transfer) {
    const CURLcode rc = transfer.handle() ? curl_easy_perform(transfer.handle()) : CURLE_FAILED_INIT;
    return transfer.finish(rc);
}

}  // namespace

std::string RedactUrl(const std::string& url) {
    CURLU* h = curl_url();
    if (!h) return "(address)";
    std::string out;
    // CURLU_NON_SUPPORT_SCHEME lets any scheme parse, so even non-HTTP addresses lose their user
    // name and password; an unparsable one is shown only when it contains no '@'.
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        curl_url_set(h, CURLUPART_USER, nullptr, 0);
        curl_url_set(h, CURLUPART_PASSWORD, nullptr, 0);
        char* s = nullptr;
        if (curl_url_get(h, CURLUPART_URL, &s, 0) == CURLUE_OK && s) {
            out = s;
            curl_free(s);
        }
    } else if (url.find('@') == std::string::npos) {
        out = url;  // unparsable but holds no credentials
    } else {
        out = "(unparsable address)";
    }
    curl_url_cleanup(h);
    return PrintableText(out);
}

bool DownloadUrl(const std::string& url, std::string& text, const DownloadOptions& options) {
    auto transfer = HttpTransfer::toText(url, options);
    if (!performHere(*transfer)) return false;
    text = std::move(transfer->text());
    return true;
}

bool DownloadUrl(const std::string& url, const std::filesystem::path& file, const DownloadOptions& options) {
    auto transfer = HttpTransfer::toFile(url, file, options);
    return performHere(*transfer);
}

}  // namespace orbiscape
