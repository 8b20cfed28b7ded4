/*
 * Tests QtShell's open and print commands by pointing its Options at small shell scripts in a
 * temporary folder. The "ok" script writes each argument it gets on its own line into an "args"
 * file beside it, and Args() reads that file back. The other scripts fail with a message on
 * stderr, or sleep. An empty answer from OpenDocument or PrintFile means success; otherwise the
 * answer must give the reason and name the file. The first test also checks that the fixture's
 * UiEventGate is not left held.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "QtTestSupport.h"
#include "ui/qt/QtShell.h"
#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {
namespace {

// A folder with a document and stand-ins for xdg-open and lp.
class ShellFixture : public ::testing::Test {
protected:
    // The document's name contains a space, so a command that split the path would leave two lines
    // in args instead of one.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        document = dir.filePath("report one.txt").toStdString();
        Write(dir.filePath("report one.txt"), "report\n", false);
        // Records its arguments, one per line.
        Write(dir.filePath("ok"), "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args\"\n", true);
        // Exits 3 after a stderr message; the test below expects the shell to answer "no program
        // to show this kind of file" for it.
        Write(dir.filePath("no-viewer"), "#!/bin/sh\necho 'no method available' >&2\nexit 3\n", true);
        Write(dir.filePath("printer-off"), "#!/bin/sh\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n", true);
        // Sleeps 5 s, far past the 200 ms open bound that ViewerStillRunningIsSuccess sets.
        Write(dir.filePath("viewer-stays"), "#!/bin/sh\nsleep 5\n", true);
    }
    void Write(const QString& path, const char* text, bool executable) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        // The owner-execute bit lets the scripts be launched directly by their path.
        if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    std::string Tool(const char* name) const { return dir.filePath(name).toStdString(); }
    std::string Args() const {
        QFile f(dir.filePath("args"));
        // No args file means no "ok" script ran since the last removal.
        if (!f.open(QIODevice::ReadOnly)) return "<not run>";
        return QString::fromUtf8(f.readAll()).toStdString();
    }
    // Each shell shares the fixture's gate; openWaitMs bounds how long OpenDocument waits for the
    // opener.
    QtShell Make(const char* opener, const char* printer, int openWaitMs = 3000) {
        QtShell::Options options;
        options.openCommand = Tool(opener);
        options.printCommand = Tool(printer);
        options.openWaitMs = openWaitMs;
        return QtShell(options, &gate);
    }

    QTemporaryDir dir;
    std::string document;
    UiEventGate gate;
};

TEST_F(ShellFixture, OpenAndPrintPassThePathAsOneArgument) {
    QtShell shell = Make("ok", "ok");
    EXPECT_EQ(shell.OpenDocument(document), "");
    // Exactly one line equal to the full path proves the path arrived as a single argument.
    EXPECT_EQ(Args(), document + "\n");
    // Removed so the print check cannot pass on the file left by the open.
    QFile::remove(dir.filePath("args"));
    EXPECT_EQ(shell.PrintFile(document), "");
    EXPECT_EQ(Args(), document + "\n");
    EXPECT_FALSE(gate.IsHeld());
}

TEST_F(ShellFixture, FailuresSayWhatWentWrong) {
    struct Case {
        const char* what;
        bool print;
        std::string opener, printer, path;
        std::string wantedPart;
    };
    const std::string missingFile = dir.filePath("missing.pdf").toStdString();
    const Case cases[] = {
        {"open, no such file", false, "ok", "ok", missingFile, "was not found"},
        {"print, no such file", true, "ok", "ok", missingFile, "was not found"},
        {"open, a folder", false, "ok", "ok", dir.path().toStdString(), "is not a regular file"},
        {"open, no xdg-open", false, "no-such-opener", "ok", document, "no-such-opener was not found"},
        {"print, no lp", true, "ok", "no-such-lp", document, "no-such-lp was not found"},
        {"open, no viewer", false, "no-viewer", "ok", document, "no program to show this kind of file"},
        {"print, printer gone", true, "ok", "printer-off", document,
         "The printer or class does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QtShell::Options options;
        // Stand-ins by their path; a missing program by a name PATH lacks.
        auto program = [&](const std::string& name) {
            // Names starting "no-such" stay bare, so they are looked up on PATH and not found; any
            // other name becomes the path of a script in the folder.
            return name.rfind("no-such", 0) == 0 ? name : Tool(name.c_str());
        };
        options.openCommand = program(c.opener);
        options.printCommand = program(c.printer);
        QtShell shell(options, &gate);
        const std::string answer = c.print ? shell.PrintFile(c.path) : shell.OpenDocument(c.path);
        EXPECT_NE(answer.find(c.wantedPart), std::string::npos) << answer;
        // Every failure message must contain the path it was given, including the folder case.
        EXPECT_NE(answer.find(c.path), std::string::npos) << "names the file: " << answer;
    }
    // No case may write args: the file checks stop the first three, and the other cases launch
    // missing programs or scripts that write nothing.
    EXPECT_EQ(Args(), "<not run>") << "a stand-in ran although the check should have stopped it";
}

// A viewer that stays open past the bound counts as opened.
TEST_F(ShellFixture, ViewerStillRunningIsSuccess) {
    // With a 200 ms bound, the script is still asleep when the wait ends, and the test expects
    // that to count as success.
    QtShell shell = Make("viewer-stays", "ok", 200);
    EXPECT_EQ(shell.OpenDocument(document), "");
}

}  // namespace
}  // namespace trelvin::ui::qt
