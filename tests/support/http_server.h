// A small HTTP/1.1 server for tests: binds 127.0.0.1 on a free port and answers
// each path with a scripted response (status, headers, body, stalls, redirects,
// slow trickles, early closes). A 200 that carries an ETag or Last-Modified
// header answers a request holding the same validator with 304 and no body.
// One thread per connection; stops on destruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orbiscape::test {

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When set, the body is `body` repeated up to this many bytes, streamed
    // without being held in memory (for endless or huge answers).
    std::optional<std::uint64_t> streamedLength;
    // Content-Length to announce instead of the real length (more than is sent
    // makes a close-early answer).
    std::optional<std::uint64_t> announcedLength;
    // No Content-Length: the body ends when the connection closes.
    bool noContentLength = false;
    // Read the request, then send nothing until the client gives up.
    bool stallBeforeHeaders = false;
    // Send the head and this many body bytes, then nothing until the client gives up.
    std::optional<std::uint64_t> stallAfterBytes;
    // Send the body in pieces of this many bytes with a pause between them.
    std::size_t trickleBytes = 0;
    int trickleIntervalMs = 0;

    static HttpResponse ok(std::string body);
    static HttpResponse withStatus(int status, std::string body = {});
    static HttpResponse redirect(const std::string& location, int status = 301);
};

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Scripts the answer for a path (the request target without its query);
    // unknown paths get 404.
    void on(const std::string& path, HttpResponse response);
    int port() const { return port_; }
    std::string baseUrl() const;
    std::string url(const std::string& path) const { return baseUrl() + path; }
    // Requests seen for a path, and the head of the last one.
    int hits(const std::string& path) const;
    std::string lastRequestHead(const std::string& path) const;
    // Requests for a path answered 304 Not Modified (without a body).
    int notModifiedAnswers(const std::string& path) const;
    // Connections still being served (a client that gave up closes its own).
    int openConnections() const { return open_.load(); }

private:
    void acceptLoop();
    void serve(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::map<std::string, HttpResponse> responses_;
    std::map<std::string, int> hits_;
    std::map<std::string, int> notModified_;
    std::map<std::string, std::string> heads_;
    std::vector<std::thread> connections_;
};

// A port on 127.0.0.1 that refuses connections for the object's lifetime (bound,
// never listening, so no other program can take it meanwhile).
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace orbiscape::test
