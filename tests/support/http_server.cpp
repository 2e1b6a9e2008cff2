/*
 * Serves scripted HTTP/1.1 answers on a loopback port. The constructor binds and listens, then a
 * polling accept thread hands each connection to a thread of its own. That thread reads the
 * request head, counts and records it under its path, and writes the path's scripted response.
 * Responses, hit and 304 counts, request heads and the list of connection threads share one mutex,
 * while the stop flag and the open-connection counter are atomics read without it. Destruction
 * sets the stop flag, joins the accept thread, then joins every connection thread and closes the
 * listening socket.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace orbiscape::test {

namespace {

// Any status outside this list still gets the placeholder reason "Status", so the status line
// always has its three parts.
const char* reasonFor(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// The value of a request header (name without regard to case), if present.
std::optional<std::string> requestHeader(const std::string& head, const std::string& name) {
    // Starts after the first CRLF, which skips the request line; each pass takes the text between
    // two CRLFs as one header line. A line matches only when its colon falls exactly at
    // name.size(), so "ETag-X: 1" never matches "ETag". The head's blank line supplies the CRLF
    // that ends the last header.
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        const std::size_t begin = at + 2;
        const std::size_t end = head.find("\r\n", begin);
        if (end == std::string::npos) break;
        const std::string line = head.substr(begin, end - begin);
        const std::size_t colon = line.find(':');
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            // Only spaces after the colon are skipped, so a tab or a trailing space stays in the
            // value; the first matching line wins.
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            return line.substr(v);
        }
        at = end;
    }
    return std::nullopt;
}

// Case-insensitive like the request side; the first scripted header of that name wins.
std::optional<std::string> responseHeader(const HttpResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
}

// When both ETag and If-None-Match exist, they alone decide, by exact text equality. For example,
// ETag "a" against If-None-Match "b" answers false even if the dates match. Only otherwise is
// Last-Modified compared with If-Modified-Since, also as text rather than as dates.
bool answersNotModified(const std::string& head, const HttpResponse& r) {
    const auto etag = responseHeader(r, "ETag");
    const auto ifNoneMatch = requestHeader(head, "If-None-Match");
    if (etag && ifNoneMatch) return *etag == *ifNoneMatch;
    const auto modified = responseHeader(r, "Last-Modified");
    const auto ifModifiedSince = requestHeader(head, "If-Modified-Since");
    return modified && ifModifiedSince && *modified == *ifModifiedSince;
}

// Port 0 lets the kernel pick a free port, and getsockname reads the choice back into `port`. A
// failed bind closes the socket before throwing; on success the caller owns the returned
// descriptor.
int bindLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

HttpResponse HttpResponse::ok(std::string body) {
    HttpResponse r;
    r.body = std::move(body);
    return r;
}

HttpResponse HttpResponse::withStatus(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// A redirect carries an empty body, so it goes out with Content-Length: 0 unless the script
// changes that.
HttpResponse HttpResponse::redirect(const std::string& location, int status) {
    HttpResponse r;
    r.status = status;
    r.headers.emplace_back("Location", location);
    return r;
}

// The accept thread starts only after listen succeeds, so a failed listen leaves no thread behind
// when the constructor throws.
HttpServer::HttpServer() {
    listenFd_ = bindLoopback(port_);
    if (::listen(listenFd_, 64) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("listen failed");
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The accept thread must be joined before connections_ is taken, or it could add a thread after
// the swap that nobody joins. The swap under the lock lets the joins run without holding mutex_,
// which connection threads need in order to record their request.
HttpServer::~HttpServer() {
    stop_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(connections_);
    }
    for (auto& t : threads) t.join();
    ::close(listenFd_);
}

std::string HttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

// A later call for the same path replaces the earlier script; a request already being served keeps
// the copy it took.
void HttpServer::on(const std::string& path, HttpResponse response) {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_[path] = std::move(response);
}

int HttpServer::hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

std::string HttpServer::lastRequestHead(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = heads_.find(path);
    return it == heads_.end() ? std::string() : it->second;
}

// The 50 ms poll means the stop flag is seen within about that time, and a failed accept is simply
// skipped.
void HttpServer::acceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Raised before the thread exists, so openConnections counts a connection whose thread has
        // not run yet.
        ++open_;
        std::lock_guard<std::mutex> lock(mutex_);
        // Finished threads stay in connections_ until destruction joins them. Each thread closes
        // its own descriptor after serve returns, then lowers open_.
        connections_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
            --open_;
        });
    }
}

// The 100 ms send timeout makes a blocked send fail with EAGAIN. sendAll retries it after checking
// the stop flag, so a client that stops reading cannot hold the thread past shutdown.
void HttpServer::serve(int fd) {
    timeval tv{0, 100 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    // True while the peer keeps the connection open; waits up to `ms`.
    auto peerOpen = [&](int ms) {
        // POLLRDHUP, POLLHUP, POLLERR or a zero-byte peek means the peer left. Pending unread data
        // returns true at once; otherwise the full `ms` passes.
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, ms) > 0) {
            if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return false;
            char c;
            if (::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return false;
        }
        return true;
    };
    auto sendAll = [&](const char* data, std::size_t len) {
        while (len > 0) {
            if (stop_) return false;
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE that would end the test program.
            ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                return false;
            }
            data += n;
            len -= static_cast<std::size_t>(n);
        }
        return true;
    };
    auto stallUntilClientLeaves = [&] {
        while (!stop_ && peerOpen(50)) {
        }
    };

    // Request head.
    std::string head;
    // Reads until the blank line that ends the head. It gives up without answering on stop, on EOF
    // or error, or once more than 65536 bytes arrive without that line. Bytes past the blank line
    // stay in `head`.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (stop_ || head.size() > 65536) return;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    // The target is the text between the first two spaces. For example, "GET /a?b=1 HTTP/1.1"
    // gives target "/a?b=1" and path "/a". A line without two spaces ends the connection with
    // neither an answer nor a hit.
    std::size_t sp1 = head.find(' ');
    std::size_t sp2 = head.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string path = target.substr(0, target.find('?'));

    HttpResponse r;
    bool found;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++hits_[path];
        // Keeps the head up to and including the last header's CRLF, dropping the blank line and
        // any body bytes.
        heads_[path] = head.substr(0, head.find("\r\n\r\n") + 2);
        auto it = responses_.find(path);
        found = it != responses_.end();
        // A copy, so the 304 rewrite below never changes the stored script.
        if (found) r = it->second;
    }
    if (!found) r = HttpResponse::withStatus(404, "not found\n");
    // Conditional requests, as a caching web server answers them: a validator
    // the client already holds gets 304 and no body.
    if (r.status == 200 && answersNotModified(head, r)) {
        // A 304 carries no body, so both length overrides are dropped and noContentLength
        // suppresses the Content-Length header; scripted headers are still sent.
        r.status = 304;
        r.body.clear();
        r.streamedLength.reset();
        r.announcedLength.reset();
        r.noContentLength = true;
        std::lock_guard<std::mutex> lock(mutex_);
        ++notModified_[path];
    }

    if (r.stallBeforeHeaders) {
        stallUntilClientLeaves();
        return;
    }
    // streamedLength replaces the body's size as the count of bytes to write; announcedLength
    // changes only the header.
    std::uint64_t length = r.streamedLength ? *r.streamedLength : r.body.size();
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reasonFor(r.status) + "\r\n";
    out += "Connection: close\r\n";
    if (!r.noContentLength)
        out += "Content-Length: " + std::to_string(r.announcedLength ? *r.announcedLength : length) + "\r\n";
    for (const auto& [name, value] : r.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!sendAll(out.data(), out.size())) return;

    std::uint64_t sent = 0;
    // For example, body "abc" with streamedLength 10 and stallAfterBytes 4 sends "abca", then
    // waits for the client to leave.
    std::uint64_t stallAt = r.stallAfterBytes ? std::min(*r.stallAfterBytes, length) : length;
    // An empty body repeats 'x', because the pattern needs at least one byte for the modulo below.
    std::string pattern = r.body.empty() ? std::string(1, 'x') : r.body;
    while (sent < stallAt) {
        // Pieces are trickleBytes long, or 64 KiB when that is zero, and never run past stallAt.
        std::size_t piece = r.trickleBytes ? r.trickleBytes : 65536;
        piece = static_cast<std::size_t>(std::min<std::uint64_t>(piece, stallAt - sent));
        std::string chunk;
        chunk.reserve(piece);
        while (chunk.size() < piece) {
            // The offset comes from the total position, so the repetition continues across pieces.
            // With pattern "abc" and 4 bytes sent, from is 1 and the next piece starts "bca".
            std::size_t from = static_cast<std::size_t>((sent + chunk.size()) % pattern.size());
            chunk.append(pattern, from, std::min(pattern.size() - from, piece - chunk.size()));
        }
        if (!sendAll(chunk.data(), chunk.size())) return;
        sent += piece;
        // The pause follows every piece, including the last, and a client closing during it ends
        // the answer.
        if (r.trickleIntervalMs > 0 && !peerOpen(r.trickleIntervalMs)) return;
    }
    // shutdown sends end-of-stream, so a client reading a body without Content-Length sees it end;
    // the connection thread closes the descriptor afterwards.
    if (r.stallAfterBytes) stallUntilClientLeaves();
    ::shutdown(fd, SHUT_WR);
}

int HttpServer::notModifiedAnswers(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = notModified_.find(path);
    return it == notModified_.end() ? 0 : it->second;
}

// Bound but never listening, so connections to the port are refused while no other socket can bind
// it.
RefusingPort::RefusingPort() { fd_ = bindLoopback(port_); }

RefusingPort::~RefusingPort() { ::close(fd_); }

}  // namespace orbiscape::test
