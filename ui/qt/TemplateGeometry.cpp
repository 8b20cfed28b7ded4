/*
 * Helpers that turn dialog template data into Qt values: screen text, pixel rectangles, the dialog
 * font and base units measured from that font.
 */
#include "ui/qt/TemplateGeometry.h"

#include <QFontMetrics>

namespace trelvin::ui::qt {

QString ScreenText(const std::string& text) {
    QString s = QString::fromStdString(text);
    // CR LF pairs are replaced first, so "a\r\nb" gives one line break, not two; lone CRs then
    // become line feeds.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

QFont DialogFont(const DialogTemplate& t) {
    QFont font(QString::fromStdString(t.fontName), t.fontPoints);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

DialogBaseUnits MeasureBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    return BaseUnitsFromFont(metrics.horizontalAdvance(QString::fromLatin1(kBaseUnitAlphabet)), metrics.height());
}

}  // namespace trelvin::ui::qt
