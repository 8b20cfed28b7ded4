#pragma once

#include <QObject>

#include <string>

#include "common/MessageService.h"

class QWidget;

namespace trelvin::ui::qt {

class UiEventGate;

// Message boxes of the program.
// - Asked for on the UI thread, a box is modal over the active window, as
//   usual, and Show answers the button pressed.
// - Asked for on any other thread (a connection's worker), the box is queued
//   to the UI thread and Show returns at once, so the worker never waits on
//   the operator and StopWorker can always join it. The box then appears
//   without blocking anything (after any fixed wait in progress, in turn
//   with the connection results), and Show answers the box's safe choice
//   without asking: Ok for an OK box, No for Yes/No, Cancel otherwise.
// - Without a Qt application, boxes go to standard error.
// A "\r" in the text is a line break.
class QtMessageService final : public QObject, public MessageService {
    Q_OBJECT
public:
    explicit QtMessageService(UiEventGate* gate = nullptr, QObject* parent = nullptr);

    MessageAnswer Show(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override;

    // The answer given for a box asked for off the UI thread.
    static MessageAnswer QueuedAnswer(MessageButtons buttons);
    // Boxes queued from other threads that are on screen now.
    int OpenQueuedBoxes() const { return openQueued_; }

private:
    void ShowQueued(const std::string& text, const std::string& caption, MessageIcon icon,
                    MessageButtons buttons);

    UiEventGate* gate_;
    int openQueued_ = 0;
};

}  // namespace trelvin::ui::qt
