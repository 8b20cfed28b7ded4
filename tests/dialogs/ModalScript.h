#pragma once

// Drives modal dialogs from inside their own event loops: a dialog's exec()
// does not return until the dialog closes, so what the operator does in it
// is queued as steps that a timer tries in turn from whichever loop runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>

namespace trelvin::ui::qt::test {

// The active modal dialog when it is a T, else null.
template <typename T>
T* ActiveModal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// Presses a button from the event loop, not from the step that asks: a
// button that opens a modal dialog returns only when that dialog has closed.
inline void ClickLater(QWidget* button) {
    auto* b = qobject_cast<QAbstractButton*>(button);
    ASSERT_NE(b, nullptr);
    QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
}

// Steps tried every 10 ms; a step answers true when it has done its part,
// and the next one is tried from then on. A step that has not succeeded
// within the time limit fails the test and ends the script, closing the
// modal dialogs left open so that the test can go on to its checks.
class ModalScript final : public QObject {
public:
    explicit ModalScript(int stepLimitMs = 30000) : limitMs_(stepLimitMs) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    }
    // `name` says which step failed.
    ModalScript& Then(std::string name, std::function<bool()> step) {
        steps_.push_back({std::move(name), std::move(step)});
        return *this;
    }
    void Start() {
        clock_.start();
        timer_.start();
    }
    bool Finished() const { return steps_.empty(); }
    bool Failed() const { return failed_; }

private:
    struct Step {
        std::string name;
        std::function<bool()> run;
    };
    void Poll() {
        if (failed_) {
            // Closes every modal dialog left, one per poll.
            if (QWidget* modal = QApplication::activeModalWidget())
                QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
        if (busy_) return;
        busy_ = true;
        while (!steps_.empty() && steps_.front().run()) {
            steps_.pop_front();
            clock_.restart();
        }
        if (!steps_.empty() && clock_.elapsed() > limitMs_) {
            ADD_FAILURE() << "step '" << steps_.front().name << "' did not happen";
            failed_ = true;
            steps_.clear();
        }
        if (steps_.empty() && !failed_) timer_.stop();
        busy_ = false;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    std::deque<Step> steps_;
    int limitMs_;
    bool busy_ = false;
    bool failed_ = false;
};

}  // namespace trelvin::ui::qt::test
