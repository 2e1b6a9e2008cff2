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

struct Transfer {
    std::uint64_t maxBytes = 0;
    std::uint64_t received = 0;
    bool tooLarge = false;
    const std::atomic<bool>* stop = nullptr;
    bool stopped = false;
    // Text target.
    std::string* text = nullptr;
    std::size_t blockPos = 0;
    bool blockEnded = false;
    // File target.
    int fd = -1;
    int writeErrno = 0;
    // A conditional request answered 304.
    bool notModified = false;
    // The last answer's head ended (its blank line arrived).
    bool headEnded = false;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t len = size * count;
    const std::string_view line(data, len);
    // A redirect or a 100 Continue is followed by another head.
    if (line.rfind("HTTP/", 0) == 0) t.headEnded = false;
    if (line == "\r\n" || line == "\n") t.headEnded = true;
    return len;
}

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
    const std::string printable = PrintableText(why);
    if (options.outcome) options.outcome->error = printable;
    if (options.log)
        options.log(LOG_MARK_WARNING "Download of %s failed: %s", RedactUrl(url).c_str(), printable.c_str());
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
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h || !h->value) return {};
    std::string value = h->value;
    return fitsHeader(value) ? value : std::string();
}

// Runs one request into `t`; true when the whole body of a 2xx answer arrived.
bool perform(const std::string& url, Transfer& t, const DownloadOptions& options) {
    initCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        logLine(options, url, "cannot start a transfer");
        return false;
    }
    char error[CURL_ERROR_SIZE] = "";
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    const bool conditional = fitsHeader(options.ifChanged.etag) || fitsHeader(options.ifChanged.lastModified);
    if (fitsHeader(options.ifChanged.etag))
        headers = curl_slist_append(headers, ("If-None-Match: " + options.ifChanged.etag).c_str());
    if (fitsHeader(options.ifChanged.lastModified))
        headers = curl_slist_append(headers, ("If-Modified-Since: " + options.ifChanged.lastModified).c_str());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "orbiscape");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.totalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.minBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (options.outcome && rc == CURLE_OK) {
        options.outcome->validators.etag = answerHeader(curl, "ETag");
        options.outcome->validators.lastModified = answerHeader(curl, "Last-Modified");
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (t.stopped) {
        logLine(options, url, "stopped");
        return false;
    }
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        logLine(options, url, "larger than " + std::to_string(options.maxBytes) + " bytes");
        return false;
    }
    if (t.writeErrno != 0) {
        logLine(options, url, std::string("cannot write: ") + std::strerror(t.writeErrno));
        return false;
    }
    if (rc == CURLE_OUT_OF_MEMORY && !t.headEnded) {
        // curl holds one header line in a buffer of bounded size and says
        // "Out of memory" when a line outgrows it.
        logLine(options, url, "the answer's head has a line too long to read (over 100 KB)");
        return false;
    }
    if (rc != CURLE_OK) {
        logLine(options, url, error[0] ? error : curl_easy_strerror(rc));
        return false;
    }
    if (conditional && status == 304 && t.received == 0) {
        t.notModified = true;
        if (options.outcome) options.outcome->notModified = true;
        return true;
    }
    if (status < 200 || status > 299) {
        logLine(options, url, "HTTP status " + std::to_string(status));
        return false;
    }
    return true;
}

}  // namespace

std::string RedactUrl(const std::string& url) {
    CURLU* h = curl_url();
    if (!h) return "(address)";
    std::string out;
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
    if (options.outcome) *options.outcome = {};
    Transfer t;
    t.maxBytes = options.maxBytes;
    t.stop = options.stop;
    std::string body;
    t.text = &body;
    if (!perform(url, t, options)) return false;
    text = std::move(body);
    return true;
}

bool DownloadUrl(const std::string& url, const std::filesystem::path& file, const DownloadOptions& options) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    if (options.outcome) *options.outcome = {};
    std::string temp = (folder / ("." + file.filename().string() + ".part-XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        logLine(options, url, "cannot create a temporary file in " + folder.string() + ": " + std::strerror(errno));
        return false;
    }
    ::fchmod(fd, 0644);

    Transfer t;
    t.maxBytes = options.maxBytes;
    t.stop = options.stop;
    t.fd = fd;
    bool ok = perform(url, t, options);
    if (ok && ::fsync(fd) != 0) {
        logLine(options, url, std::string("cannot write: ") + std::strerror(errno));
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        logLine(options, url, std::string("cannot write: ") + std::strerror(errno));
        ok = false;
    }
    if (ok && t.notModified) {  // the target is current: nothing to replace
        ::unlink(temp.c_str());
        return true;
    }
    if (std::string why; ok && options.accept && !options.accept(temp, &why)) {
        logLine(options, url, why.empty() ? "the file was refused" : "the file was refused: " + why);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
        logLine(options, url, "cannot replace " + file.string() + ": " + std::strerror(errno));
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace orbiscape
