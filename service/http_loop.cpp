/*
 * Runs curl's multi interface on Qt's event loop. curl reports sockets through onSocket and
 * deadlines through onTimer, and these become QSocketNotifiers and a single-shot QTimer. Each
 * event calls act, which lets curl make progress; collectEnded then hands finished transfers to
 * complete. transfers_ owns each transfer and its callback by id, and ids_ maps a curl handle back
 * to its id only while curl holds that handle.
 */
#include "service/http_loop.h"

#include <QSocketNotifier>
#include <algorithm>

namespace orbiscape {

HttpLoop::HttpLoop(QObject* parent) : QObject(parent) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &HttpLoop::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &HttpLoop::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    // An expired deadline is reported to curl as CURL_SOCKET_TIMEOUT with no events.
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

HttpLoop::~HttpLoop() {
    // Handles leave the multi handle before the transfers that own them are destroyed, and no Done
    // is called.
    for (auto& [easy, id] : ids_) curl_multi_remove_handle(multi_, easy);
    ids_.clear();
    transfers_.clear();
    for (auto& [fd, watch] : watches_) {
        delete watch.read;
        delete watch.write;
    }
    watches_.clear();
    curl_multi_cleanup(multi_);
}

HttpLoop::Id HttpLoop::start(std::unique_ptr<HttpTransfer> transfer, Done done) {
    const Id id = nextId_++;
    CURL* easy = transfer->handle();
    // The entry is stored before the add, so that a refused add still leaves an entry for the
    // queued complete to find.
    transfers_[id] = Entry{std::move(transfer), std::move(done)};
    CURLcode refused = CURLE_FAILED_INIT;
    if (easy) {
        const CURLMcode rc = curl_multi_add_handle(multi_, easy);
        if (rc == CURLM_OK) {
            ids_[easy] = id;
            return id;
        }
        // Turns the multi error into a transfer error for finish: out of memory stays out of
        // memory, and anything else becomes a failed init.
        refused = rc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
    }
    // Done never runs inside start(): the caller may not be ready for it.
    QMetaObject::invokeMethod(
        this, [this, id, refused] { complete(id, refused); }, Qt::QueuedConnection);
    // If cancel runs before the queued call, complete finds no entry and Done never runs.
    return id;
}

void HttpLoop::cancel(Id id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    // The erase succeeds only while curl still holds the handle, so a handle that collectEnded
    // already removed is not removed twice.
    if (CURL* easy = it->second.transfer->handle(); easy && ids_.erase(easy)) curl_multi_remove_handle(multi_, easy);
    transfers_.erase(it);
}

int HttpLoop::onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    auto* loop = static_cast<HttpLoop*>(self);
    if (what == CURL_POLL_REMOVE)
        loop->forgetSocket(fd);
    else
        loop->watchSocket(fd, what);
    return 0;
}

int HttpLoop::onTimer(CURLM*, long timeoutMs, void* self) {
    auto* loop = static_cast<HttpLoop*>(self);
    if (timeoutMs < 0)
        loop->timer_.stop();
    else
        loop->timer_.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void HttpLoop::watchSocket(curl_socket_t fd, int what) {
    // operator[] creates an empty Watch for a socket seen for the first time.
    Watch& watch = watches_[fd];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !watch.read) {
        watch.read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(watch.read, &QSocketNotifier::activated, this, [this, fd] { act(fd, CURL_CSELECT_IN); });
    }
    if (wantWrite && !watch.write) {
        watch.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this, [this, fd] { act(fd, CURL_CSELECT_OUT); });
    }
    // A direction curl no longer wants is disabled rather than deleted, so switching back to it
    // reuses the notifier.
    if (watch.read) watch.read->setEnabled(wantRead);
    if (watch.write) watch.write->setEnabled(wantWrite);
}

void HttpLoop::forgetSocket(curl_socket_t fd) {
    auto it = watches_.find(fd);
    if (it == watches_.end()) return;
    // Possibly inside the notifier's own signal: disabled now, deleted later,
    // so that the next socket with this number gets notifiers of its own.
    for (QSocketNotifier* n : {it->second.read, it->second.write}) {
        if (!n) continue;
        n->setEnabled(false);
        n->deleteLater();
    }
    watches_.erase(it);
}

void HttpLoop::act(curl_socket_t fd, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, fd, events, &running);
    collectEnded();
}

void HttpLoop::collectEnded() {
    int left = 0;
    // Messages other than DONE, and handles missing from ids_ (already cancelled), are skipped.
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        auto idIt = ids_.find(easy);
        if (idIt == ids_.end()) continue;
        const Id id = idIt->second;
        ids_.erase(idIt);
        // The handle leaves ids_ and curl before complete runs, so a cancel of this id from Done
        // finds nothing to remove.
        curl_multi_remove_handle(multi_, easy);
        complete(id, code);
    }
}

void HttpLoop::complete(Id id, CURLcode code) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    // The entry is moved out and erased before Done, so Done may start or cancel transfers while
    // this transfer stays alive on the stack.
    Entry entry = std::move(it->second);
    transfers_.erase(it);
    const bool ok = entry.transfer->finish(code);
    if (entry.done) entry.done(ok, *entry.transfer);
}

}  // namespace orbiscape
