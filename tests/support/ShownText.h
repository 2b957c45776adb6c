#pragma once
// What controls show of a text that came from outside (a reply, the settings file): the text a
// control draws, what its tool tip shows, the markup that must never be interpreted, and a FIFO
// that notices (and lets go of) whoever opens it for reading.
//
//     FifoTrap trap(fx_->Path() + "fifo");
//     for (const auto& [name, text] : MarkupPayloads(trap.Path())) ...
//     QVERIFY2(NotShownPlain(label, text).isEmpty(), ...);
//     QCOMPARE(trap.Opens(), 0);
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QHelpEvent>
#include <QList>
#include <QProxyStyle>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>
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

// A FIFO that counts the opens for reading. A reader is let go at once (its open returns and it
// reads an empty file), so that a control that opens it cannot hang the test.
class FifoTrap {
public:
    explicit FifoTrap(const QString& path) : path_(path), native_(path.toLocal8Bit()) {
        made_ = ::mkfifo(native_.constData(), 0600) == 0;
        if (made_) watcher_ = std::thread([this] { Watch(); });
    }
    ~FifoTrap() {
        stop_ = true;
        if (watcher_.joinable()) watcher_.join();
    }
    FifoTrap(const FifoTrap&) = delete;
    FifoTrap& operator=(const FifoTrap&) = delete;

    bool Made() const { return made_; }
    const QString& Path() const { return path_; }
    // How often something opened the FIFO for reading.
    int Opens() const { return opens_; }

private:
    void Watch() {
        while (!stop_) {
            // A writer's non-blocking open succeeds only while a reader has the FIFO open (or is
            // blocked opening it, which this open then releases).
            const int fd = ::open(native_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ++opens_;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QString path_;
    QByteArray native_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> opens_{0};
    std::thread watcher_;
};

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
