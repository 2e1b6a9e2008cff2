// CTabPageSSL: a page owned by a tab of CTabCtrlSSL. Messages from its controls
// are handled by the page first and, where its routing flags say so, passed on
// to its parent (the tab control).
#pragma once

#include <QWidget>

#include "ui/message_target.h"

namespace orbiscape {

class CTabPageSSL : public QWidget, public MessageTarget {
    Q_OBJECT

public:
    explicit CTabPageSSL(QWidget* parent = nullptr);

    // Forward commands / control events / notifications to the parent.
    bool routeCommand = false;
    bool routeControlEvents = false;
    bool routeNotify = false;

    bool onCommand(int id, int code) override;
    bool onNotify(int id, int code) override;
    bool onControlEvent(int id, int code) override;

protected:
    // The page's own handlers; each returns whether it handled the message.
    virtual bool handleCommand(int id, int code);
    virtual bool handleNotify(int id, int code);
    virtual bool handleControlEvent(int id, int code);

    // Wires the id-tagged controls of the page to its handlers; call once the
    // page's controls exist.
    void connectPageControls();

    MessageTarget* parentTarget() const;
};

}  // namespace orbiscape
