/*
 * Runs the desktop's open or print program on a file and turns the outcome into a sentence for the
 * operator, which is empty on success. OpenDocument and PrintFile follow the same path. CheckFile
 * rejects a bad path, findExecutable resolves the configured program name, and Run starts the
 * program with the absolute path as its only argument and waits up to a bound set per operation. A
 * program still running at the open bound is left running and counts as success, while a print
 * program still running at its bound is killed and reported as a timeout. PrintFile also stores a
 * numeric code in lastPrintError_ for LastPrintError.
 */
#include "ui/qt/QtShell.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <optional>
#include <utility>

#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {

namespace {

// The outcome of one Run. When started is false, every field keeps its default. exitCode, crashed
// and errorText are filled only when finished is true.
struct RunResult {
    bool started = false;
    bool finished = false;  // false: still running when the bound passed
    int exitCode = 0;
    bool crashed = false;
    std::string errorText;  // the program's standard error, trimmed
};

// Runs `program` with `args` for at most `boundMs`. On the UI thread the
// event loop keeps painting meanwhile (user input waits, the gate is held).
// A process still running at the bound is killed unless `leaveRunning`.
RunResult Run(const QString& program, const QStringList& args, int boundMs, bool leaveRunning,
              UiEventGate* gate) {
    RunResult result;
    // The process is on the heap because one left running must outlive this call; every other
    // return deletes it here.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(args);
    // Standard input reads end-of-file at once and standard output is discarded; only standard
    // error stays piped, to be read into errorText.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start();
    // A program not started within 5 s gives a result with started false, which both callers
    // report as "could not be started".
    if (!process->waitForStarted(5000)) {
        delete process;
        return result;
    }
    result.started = true;

    QCoreApplication* app = QCoreApplication::instance();
    // A local event loop runs only on the application's own thread; with no application, or on
    // another thread, the call simply blocks in waitForFinished.
    if (app && QThread::currentThread() == app->thread()) {
        std::optional<UiEventGate::Scope> hold;
        if (gate) hold.emplace(*gate);
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
        bound.start(boundMs);
        // The loop quits on whichever comes first, the bound or the finished signal. The state
        // check skips exec for a process that already ended, whose finished signal would never
        // reach the loop.
        if (process->state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        process->waitForFinished(boundMs);
    }

    // Still running here means the bound passed before the program ended.
    if (process->state() != QProcess::NotRunning) {
        if (leaveRunning) {
            // The viewer stays open; the object goes once it has ended, or
            // with the application (xdg-open itself ends at once; the
            // viewer it starts is not our child).
            process->setParent(app);
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            return result;
        }
        process->kill();
        // Waiting up to 2 s after kill lets the process end before its object is deleted; finished
        // stays false, which PrintFile reports as a timeout.
        process->waitForFinished(2000);
        delete process;
        return result;
    }
    result.finished = true;
    result.crashed = process->exitStatus() == QProcess::CrashExit;
    result.exitCode = process->exitCode();
    // Standard error is trimmed so that a trailing newline does not end up inside the parentheses
    // of the message.
    result.errorText = QString::fromLocal8Bit(process->readAllStandardError()).trimmed().toStdString();
    delete process;
    return result;
}

// Quotes are only for the operator's messages; the programs get the bare path as one argument.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// "" when `path` names a readable regular file, else why not.
std::string CheckFile(const std::string& path) {
    // decodeName turns the byte path into a QString in the local file name encoding. Existence is
    // tested first because a missing path is also not a regular file.
    const QFileInfo info(QFile::decodeName(path.c_str()));
    if (!info.exists()) return "The file " + Quoted(path) + " was not found.";
    if (!info.isFile()) return Quoted(path) + " is not a regular file.";
    if (!info.isReadable()) return "The file " + Quoted(path) + " cannot be read.";
    return {};
}

}  // namespace

QtShell::QtShell(UiEventGate* gate) : QtShell(Options{}, gate) {}

QtShell::QtShell(Options options, UiEventGate* gate) : options_(std::move(options)), gate_(gate) {}

// Returns an empty string for success. That covers an exit code of 0 without a crash, and also a
// viewer still running when openWaitMs has passed.
std::string QtShell::OpenDocument(const std::string& path) {
    if (std::string problem = CheckFile(path); !problem.empty()) return problem;
    const QString program =
        QStandardPaths::findExecutable(QString::fromStdString(options_.openCommand));
    if (program.isEmpty())
        return "Unable to open " + Quoted(path) + ": the program " + options_.openCommand +
               " was not found (it comes with the xdg-utils package).";
    // The program gets an absolute path, so the result does not depend on this process's working
    // directory.
    const QString absolute = QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath();
    const RunResult run = Run(program, {absolute}, options_.openWaitMs, true, gate_);
    if (!run.started) return "Unable to open " + Quoted(path) + ": " + options_.openCommand + " could not be started.";
    // Example: when xdg-open exits with code 3, the message reads: Unable to open "a.pdf": no
    // program to show this kind of file is installed.
    if (!run.finished || (!run.crashed && run.exitCode == 0)) return {};
    std::string why;
    if (run.crashed)
        why = options_.openCommand + " stopped unexpectedly";
    else if (run.exitCode == 3)
        why = "no program to show this kind of file is installed";
    else
        why = options_.openCommand + " failed with exit code " + std::to_string(run.exitCode);
    if (!run.errorText.empty()) why += " (" + run.errorText + ")";
    return "Unable to open " + Quoted(path) + ": " + why + ".";
}

std::string QtShell::PrintFile(const std::string& path) {
    // The code is reset first, so a successful print leaves LastPrintError at 0.
    lastPrintError_ = 0;
    if (std::string problem = CheckFile(path); !problem.empty()) {
        const QFileInfo info(QFile::decodeName(path.c_str()));
        // A path that exists but fails CheckFile is EISDIR when it is a directory, and EACCES
        // otherwise, which covers both non-regular files and unreadable ones.
        lastPrintError_ = !info.exists() ? ENOENT : info.isDir() ? EISDIR : EACCES;
        return problem;
    }
    const QString program =
        QStandardPaths::findExecutable(QString::fromStdString(options_.printCommand));
    if (program.isEmpty()) {
        lastPrintError_ = ENOENT;
        return "Unable to print " + Quoted(path) + ": the program " + options_.printCommand +
               " was not found (it comes with the cups-client package).";
    }
    const QString absolute = QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath();
    const RunResult run = Run(program, {absolute}, options_.printWaitMs, false, gate_);
    if (!run.started) {
        lastPrintError_ = EACCES;
        return "Unable to print " + Quoted(path) + ": " + options_.printCommand + " could not be started.";
    }
    if (!run.finished) {
        lastPrintError_ = ETIMEDOUT;
        return "Unable to print " + Quoted(path) + ": " + options_.printCommand +
               " did not answer within " + std::to_string(options_.printWaitMs / 1000) + " s.";
    }
    if (!run.crashed && run.exitCode == 0) return {};
    // A crash stores -1; otherwise the program's nonzero exit code is stored as it came.
    lastPrintError_ = run.crashed ? -1 : run.exitCode;
    std::string why = run.crashed ? options_.printCommand + " stopped unexpectedly"
                                  : options_.printCommand + " failed with exit code " +
                                        std::to_string(run.exitCode);
    if (!run.errorText.empty()) why += " (" + run.errorText + ")";
    return "Unable to print " + Quoted(path) + ": " + why + ".";
}

}  // namespace trelvin::ui::qt
