#include "ui/tab_page_ssl.h"

#include "ui/control_ids.h"

namespace orbiscape {

CTabPageSSL::CTabPageSSL(QWidget* parent) : QWidget(parent) {}

MessageTarget* CTabPageSSL::parentTarget() const { return targetAbove(this); }

bool CTabPageSSL::onCommand(int id, int code) {
    const bool own = handleCommand(id, code);
    if (routeCommand)
        if (MessageTarget* parent = parentTarget()) return parent->onCommand(id, code);
    return own;
}

bool CTabPageSSL::onNotify(int id, int code) {
    const bool own = handleNotify(id, code);
    if (routeNotify)
        if (MessageTarget* parent = parentTarget()) return parent->onNotify(id, code);
    return own;
}

bool CTabPageSSL::onControlEvent(int id, int code) {
    const bool own = handleControlEvent(id, code);
    if (routeControlEvents)
        if (MessageTarget* parent = parentTarget()) return parent->onControlEvent(id, code);
    return own;
}

bool CTabPageSSL::handleCommand(int, int) { return false; }
bool CTabPageSSL::handleNotify(int, int) { return false; }
bool CTabPageSSL::handleControlEvent(int, int) { return false; }

void CTabPageSSL::connectPageControls() { connectControls(this, this); }

}  // namespace orbiscape
