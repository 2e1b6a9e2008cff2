// HttpLoop: downloads driven by the Qt event loop through curl's multi
// interface. curl names the sockets it waits on and when it next needs time;
// one QSocketNotifier per socket direction and one QTimer answer it, so a
// transfer costs no thread and is dropped at once (its temporary file gone).
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/net/http_download.h"

class QSocketNotifier;

namespace orbiscape {

class HttpLoop : public QObject {
    Q_OBJECT
public:
    // Called on the loop with the transfer's verdict (HttpTransfer::finish);
    // the transfer is still alive for the call (its text, its outcome).
    using Done = std::function<void(bool ok, HttpTransfer& transfer)>;
    using Id = std::uint64_t;

    explicit HttpLoop(QObject* parent = nullptr);
    // Drops every transfer in flight without calling its Done.
    ~HttpLoop() override;
    HttpLoop(const HttpLoop&) = delete;
    HttpLoop& operator=(const HttpLoop&) = delete;

    // Starts the transfer; `done` runs once, later, from the loop (never from
    // within this call). Returns an id for cancel().
    Id start(std::unique_ptr<HttpTransfer> transfer, Done done);
    // Drops a transfer in flight: its connection closed, its temporary file
    // removed, its Done never called. Nothing for an id that has ended.
    void cancel(Id id);
    std::size_t inFlight() const { return transfers_.size(); }

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    struct Entry {
        std::unique_ptr<HttpTransfer> transfer;
        Done done;
    };

    static int onSocket(CURL* easy, curl_socket_t fd, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watchSocket(curl_socket_t fd, int what);
    void forgetSocket(curl_socket_t fd);
    void act(curl_socket_t fd, int events);
    void collectEnded();
    // Takes the transfer out, gives it its verdict and tells its caller.
    void complete(Id id, CURLcode code);

    CURLM* multi_ = nullptr;
    QTimer timer_;
    std::map<curl_socket_t, Watch> watches_;
    std::map<Id, Entry> transfers_;
    std::map<CURL*, Id> ids_;
    Id nextId_ = 1;
    // A transfer that could not be handed to curl ends on the next turn of the loop.
    std::map<Id, CURLcode> failedToStart_;
};

}  // namespace orbiscape
