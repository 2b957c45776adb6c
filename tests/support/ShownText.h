#pragma once
// What controls show of a text that came from outside (a reply, the settings file): the text a
// control draws, what its tool tip shows, and the markup that must never be interpreted.
//
//     FifoTrap trap(fx_->Path() + "fifo");
//     for (const auto& [name, text] : MarkupPayloads(trap.Path())) ...
//     QVERIFY2(NotShownPlain(label, text).isEmpty(), ...);
//     QCOMPARE(trap.Opens(), 0);
#include <QApplication>
#include <QHelpEvent>
#include <QList>
#include <QProxyStyle>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QWidget>
#include <utility>

// Markup that a control which detects rich text would act on: a heading drawn red and large, a
// picture read from /dev/zero (endless: memory grows until the process dies) and one read from a
// FIFO (the open blocks until a writer comes). Rows as (name, text); /dev/zero comes last.
inline QList<std::pair<const char*, QString>> MarkupPayloads(const QString& fifoPath) {
    return {
        {"heading", QStringLiteral("<h1>X</h1>")},
        {"picture from a FIFO", QStringLiteral("<img src=%1>").arg(fifoPath)},
        {"picture from /dev/zero", QStringLiteral("<img src=/dev/zero>")},
    };
}

// Notes the texts that a control draws through its style (plain labels and button captions do; a
// label that lays out markup draws without it).
class DrawnTextRecorder : public QProxyStyle {
public:
    mutable QStringList texts;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override {
        texts << text;
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
    }
};

// The texts the control draws when painted.
inline QStringList DrawnTexts(QWidget* control) {
    DrawnTextRecorder recorder;
    control->setStyle(&recorder);
    control->grab();
    control->setStyle(nullptr);
    return recorder.texts;
}

// What the control's tool tip shows (a tool tip takes text that looks like markup as markup);
// a null text when no tool tip comes up.
inline QString ToolTipShown(QWidget* control) {
    // A tip of the test's own first: a control with no tool tip leaves it standing.
    const QString none = QStringLiteral("(no tool tip)");
    QToolTip::showText(control->mapToGlobal(QPoint()), none);
    const QPoint at(control->width() / 2, control->height() / 2);
    QHelpEvent help(QEvent::ToolTip, at, control->mapToGlobal(at));
    QApplication::sendEvent(control, &help);
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : none;
    QToolTip::hideText();
    if (tip == none) return QString();
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText();
}

// Empty when the control shows text as plain text: drawn whole, or drawn as its beginning and
// "…" with the whole text in its tool tip. Otherwise what it showed.
inline QString NotShownPlain(QWidget* control, const QString& text) {
    const QStringList drawn = DrawnTexts(control);
    if (drawn == QStringList{text}) return QString();
    const QString tip = ToolTipShown(control);
    if (drawn.size() == 1 && drawn[0].endsWith(QChar(0x2026)) && text.startsWith(drawn[0].chopped(1)) &&
        tip == text)
        return QString();
    return QStringLiteral("%1 shows [%2], tool tip [%3] for [%4]")
        .arg(control->objectName(), drawn.join(QStringLiteral("|")), tip, text);
}

// Whether words, the end of text, are laid out left to right in font after the rest: each character
// of them stands to the right of the one before, and the first to the right of all that precedes
// it, whatever that holds.
inline bool EndReadsLeftToRight(const QString& text, const QString& words, const QFont& font) {
    if (!text.endsWith(words)) return false;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const int first = int(text.size() - words.size());
    for (int i = 0; i < first; ++i)
        if (line.cursorToX(i) > line.cursorToX(first)) return false;
    for (int i = first; i + 1 < text.size(); ++i)
        if (line.cursorToX(i + 1) <= line.cursorToX(i)) return false;
    return true;
}
