#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <future>
#include <string>

#include "QtTestSupport.h"
#include "ui/qt/QtMessageService.h"
#include "ui/qt/QtUiWait.h"
#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {
namespace {

using test::Drain;
using test::FindTopLevel;
using test::SpinUntil;

struct SeenBox {
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
};

// Once a box is on screen: note what it shows and press `press`.
void AnswerNextBox(QMessageBox::StandardButton press, SeenBox& seen) {
    QTimer::singleShot(0, [press, &seen] {
        ASSERT_TRUE(SpinUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                box->isModal()};
        box->button(press)->click();
    });
}

// On the UI thread a box is modal and answers the button pressed.
TEST(QtMessageService, UiThreadBoxIsModalAndAnswers) {
    struct Case {
        MessageButtons buttons;
        QMessageBox::StandardButton press;
        MessageAnswer want;
        QMessageBox::StandardButtons shown;
    };
    const Case cases[] = {
        {MessageButtons::Ok, QMessageBox::Ok, MessageAnswer::Ok, QMessageBox::Ok},
        {MessageButtons::YesNo, QMessageBox::Yes, MessageAnswer::Yes, QMessageBox::Yes | QMessageBox::No},
        {MessageButtons::YesNo, QMessageBox::No, MessageAnswer::No, QMessageBox::Yes | QMessageBox::No},
        {MessageButtons::OkCancel, QMessageBox::Cancel, MessageAnswer::Cancel,
         QMessageBox::Ok | QMessageBox::Cancel},
        {MessageButtons::RetryCancel, QMessageBox::Retry, MessageAnswer::Retry,
         QMessageBox::Retry | QMessageBox::Cancel},
        {MessageButtons::YesNoCancel, QMessageBox::Cancel, MessageAnswer::Cancel,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
    };
    QtMessageService service;
    for (const Case& c : cases) {
        SeenBox seen;
        AnswerNextBox(c.press, seen);
        const MessageAnswer answer = service.Show("Successfully determined Q51\rWould you like to search?",
                                                  "Trelvin", MessageIcon::Question, c.buttons);
        EXPECT_EQ(answer, c.want);
        EXPECT_EQ(seen.text, "Successfully determined Q51\nWould you like to search?");
        EXPECT_EQ(seen.caption, "Trelvin");
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, c.shown);
        EXPECT_TRUE(seen.modal);
    }
}

// A box asked for on a worker returns at once, while the UI thread is busy
// elsewhere; the box appears on the UI thread later and blocks nothing.
TEST(QtMessageService, WorkerBoxIsQueuedAndNeverBlocks) {
    UiEventGate gate;
    QtMessageService service(&gate);
    auto worker = std::async(std::launch::async, [&] {
        return service.Show("Unable to read firmware revision", "Firmware", MessageIcon::Error,
                            MessageButtons::Ok);
    });
    // The UI thread processes no event until the worker has its answer.
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the worker waited for the UI thread";
    EXPECT_EQ(worker.get(), MessageAnswer::Ok);
    EXPECT_EQ(FindTopLevel<QMessageBox>(), nullptr);

    Drain();  // returns: the box does not run a loop of its own
    QMessageBox* box = FindTopLevel<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Unable to read firmware revision");
    EXPECT_EQ(box->windowTitle(), "Firmware");
    EXPECT_EQ(service.OpenQueuedBoxes(), 1);
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(SpinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return service.OpenQueuedBoxes() == 0;
    }));
}

// Off the UI thread, a question is never answered for the operator with
// the choice that acts.
TEST(QtMessageService, WorkerAnswersTheSafeChoice) {
    EXPECT_EQ(QtMessageService::QueuedAnswer(MessageButtons::Ok), MessageAnswer::Ok);
    EXPECT_EQ(QtMessageService::QueuedAnswer(MessageButtons::YesNo), MessageAnswer::No);
    EXPECT_EQ(QtMessageService::QueuedAnswer(MessageButtons::OkCancel), MessageAnswer::Cancel);
    EXPECT_EQ(QtMessageService::QueuedAnswer(MessageButtons::YesNoCancel), MessageAnswer::Cancel);
    EXPECT_EQ(QtMessageService::QueuedAnswer(MessageButtons::RetryCancel), MessageAnswer::Cancel);
}

// A worker's box asked for during a fixed wait appears after the wait.
TEST(QtMessageService, WorkerBoxDuringAWaitAppearsAfterIt) {
    UiEventGate gate;
    QtUiWait wait(gate);
    QtMessageService service(&gate);
    std::future<MessageAnswer> worker;
    bool shownDuringWait = false;
    QTimer::singleShot(10, [&] {
        worker = std::async(std::launch::async, [&] {
            return service.Show("late", "Trelvin", MessageIcon::Warning, MessageButtons::Ok);
        });
    });
    QTimer::singleShot(150, [&] { shownDuringWait = FindTopLevel<QMessageBox>() != nullptr; });
    wait.WaitMs(250);
    ASSERT_TRUE(worker.valid());
    EXPECT_EQ(worker.get(), MessageAnswer::Ok);
    EXPECT_FALSE(shownDuringWait);
    Drain();
    QMessageBox* box = FindTopLevel<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "late");
    box->close();
    Drain();
}

}  // namespace
}  // namespace trelvin::ui::qt
