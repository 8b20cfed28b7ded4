/*
 * Adapts the FileDialogs service to Qt's static file dialogs. Windows-style filters are translated
 * into Qt's ";;" form, and each dialog is parented to the active window. Paths cross between
 * std::string and QString through QFile's file-name encoding. A cancelled dialog returns an empty
 * path, which becomes std::nullopt.
 */
#include "ui/qt/QtFileDialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace trelvin::ui::qt {

namespace {

QString Patterns(const QString& windowsPatterns) {
    QStringList out;
    // SkipEmptyParts together with the trim drops blank patterns, so "*.txt; ;*.log" gives "*.txt
    // *.log".
    for (QString pattern : windowsPatterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        pattern = pattern.trimmed();
        if (pattern.isEmpty()) continue;
        if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        out << pattern;
    }
    // An entry with no usable pattern matches every file.
    if (out.isEmpty()) out << QStringLiteral("*");
    return out.join(QLatin1Char(' '));
}

QString Description(QString text) {
    text = text.trimmed();
    // "Text (*.txt)": the patterns are added again from the pattern part.
    if (text.endsWith(QLatin1Char(')'))) {
        const qsizetype open = text.lastIndexOf(QLatin1Char('('));
        // open > 0 leaves a text that is only "(...)" as it is instead of trimming it to nothing;
        // "Text (*.txt)" becomes "Text".
        if (open > 0) text = text.left(open).trimmed();
    }
    return text;
}

}  // namespace

QString QtFileDialogs::ConvertFilter(const std::string& windowsFilter) {
    const QStringList parts = QString::fromStdString(windowsFilter).split(QLatin1Char('|'));
    QStringList entries;
    // The pieces are read as description and pattern pairs; "Text (*.txt)|*.txt|All (*.*)|*.*||"
    // splits into six pieces, giving two entries plus the empty pair left by "||", which is
    // skipped. A last description with no pattern piece gets "*".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = Description(parts[i]);
        const QString patterns = i + 1 < parts.size() ? parts[i + 1] : QString();
        if (description.isEmpty() && patterns.trimmed().isEmpty()) continue;  // the closing "||"
        const QString qtPatterns = Patterns(patterns);
        entries << (description.isEmpty() ? qtPatterns
                                          : description + QStringLiteral(" (") + qtPatterns +
                                                QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}

std::optional<std::string> QtFileDialogs::OpenFile(const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& initialPath) {
    const QString path = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), QString::fromStdString(title),
        QFile::decodeName(initialPath.c_str()), ConvertFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    // encodeName gives back the file-system bytes for the path, the reverse of decodeName above.
    return QFile::encodeName(path).toStdString();
}

std::optional<std::string> QtFileDialogs::SaveFile(const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& proposedName) {
    const QString path = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), QString::fromStdString(title),
        QFile::decodeName(proposedName.c_str()), ConvertFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return QFile::encodeName(path).toStdString();
}

}  // namespace trelvin::ui::qt
