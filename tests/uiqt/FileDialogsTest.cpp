/*
 * Tests the Qt file dialogs in two ways. ConvertFilter is checked against a table of Windows-style
 * "description|patterns|" strings. OpenFile is driven for real by a timer that finds the dialog on
 * screen and accepts or rejects it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <string>

#include "QtTestSupport.h"
#include "ui/qt/QtFileDialogs.h"

namespace trelvin::ui::qt {
namespace {

using test::SpinUntil;

TEST(QtFileDialogs, WindowsFiltersBecomeQtFilters) {
    struct Case {
        const char* windows;
        const char* qt;
    };
    const Case cases[] = {
        {"Text (*.txt)|*.txt||", "Text (*.txt)"},
        {"PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||", "PDF Files (*.pdf);;All Files (*)"},
        {"S-Record Files|*.MHX;*.P.S||", "S-Record Files (*.MHX *.P.S)"},
        {"CSV (*.csv)|*.csv", "CSV (*.csv)"},          // without the closing bars
        {"Images|*.png; *.bmp|", "Images (*.png *.bmp)"},  // blanks around a pattern
        {"Anything||", "Anything (*)"},                 // no pattern: every file
        {"|*.txt||", "*.txt"},                          // no description
        {"", ""},
    };
    // For example, "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||" yields two Qt filters joined by
    // ";;", with *.* written as *.
    for (const Case& c : cases) EXPECT_EQ(QtFileDialogs::ConvertFilter(c.windows), c.qt) << c.windows;
}

// The dialogs answer the chosen path, or nothing when cancelled.
TEST(QtFileDialogs, OpenAnswersThePathOrNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("firmware.MHX");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QtFileDialogs dialogs;
    // The second round shows that the same dialogs object opens a dialog again after an accepted
    // one.
    for (bool accept : {true, false}) {
        // OpenFile blocks in the dialog's own loop, so the answer has to be scheduled beforehand;
        // the zero-delay timer fires from inside that loop.
        QTimer::singleShot(0, [&] {
            // The dialog may not be shown yet when the timer fires, so the loop is spun until it
            // is.
            ASSERT_TRUE(SpinUntil([] { return test::FindTopLevel<QFileDialog>() != nullptr; }));
            QFileDialog* dialog = test::FindTopLevel<QFileDialog>();
            if (accept) {
                dialog->selectFile(file);
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        const auto answer = dialogs.OpenFile("Open firmware", "S-Record Files|*.MHX;*.P.S||",
                                             dir.path().toStdString());
        if (accept) {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(*answer, file.toStdString());
        } else {
            EXPECT_FALSE(answer.has_value());
        }
    }
}

}  // namespace
}  // namespace trelvin::ui::qt
