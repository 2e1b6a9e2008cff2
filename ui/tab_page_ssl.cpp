/*
 * Runs a page's commands through its own handler first, then optionally through the message target
 * above it.
 */
#include "ui/tab_page_ssl.h"

#include "ui/control_ids.h"

namespace orbiscape {

CTabPageSSL::CTabPageSSL(QWidget* parent) : QWidget(parent) {}

MessageTarget* CTabPageSSL::parentTarget() const { return targetAbove(this); }

bool CTabPageSSL::onCommand(int id, int code) {
    const bool own = handleCommand(id, code);
    // When routed, the parent's result replaces the page's own.
    if (routeCommand)
        if (MessageTarget* parent = parentTarget()) return parent->onCommand(id, code);
    return own;
}

bool CTabPageSSL::handleCommand(int, int) { return false; }

void CTabPageSSL::connectPageControls() { connectControls(this, this); }

}  // namespace orbiscape
