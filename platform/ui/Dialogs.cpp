#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <optional>

#include "platform/ErrorGuard.h"

namespace {

QWidget* DialogParent() { return QApplication::activeWindow(); }

// Boxes waiting while one is open. Bounded, so a flood of distinct errors cannot pile up.
constexpr std::size_t kMaxWaiting = 16;

struct Box {
    bool error = false;
    QString text;
    bool operator==(const Box&) const = default;
};

struct BoxQueue {
    bool posted = false;   // a call to ShowWaiting() is on its way
    bool showing = false;  // ShowWaiting() has a box open
    std::optional<Box> current;
    std::deque<Box> waiting;
};

BoxQueue& Queue() {
    static BoxQueue queue;
    return queue;
}

// Runs from the event loop, never inside the handler that asked for the box: the modal loop of
// each box then goes on delivering that handler's later ticks and reads.
void ShowWaiting() {
    BoxQueue& q = Queue();
    q.posted = false;
    if (q.showing) return;
    q.showing = true;
    struct Reset {
        BoxQueue& q;
        ~Reset() {
            q.showing = false;
            q.current.reset();
        }
    } reset{q};
    while (!q.waiting.empty()) {
        q.current = q.waiting.front();
        q.waiting.pop_front();
        if (q.current->error)
            ShowErrorBox(q.current->text);
        else
            ShowMessage(q.current->text);
    }
}

void Enqueue(Box box) {
    BoxQueue& q = Queue();
    if (q.current == box || std::find(q.waiting.begin(), q.waiting.end(), box) != q.waiting.end()) return;
    if (q.waiting.size() >= kMaxWaiting) return;
    q.waiting.push_back(std::move(box));
    if (!q.showing && !q.posted) {
        q.posted = true;
        QTimer::singleShot(0, qApp, ShowWaiting);
    }
}

void ReportInBox(const QString& text) { Enqueue({true, text}); }

// text with a zero-width space wherever a run without blanks grows wider than width in fm: the box
// wraps lines only between words, and a word wider than the screen would widen the box past it.
QString Breakable(const QString& text, const QFontMetricsF& fm, qreal width) {
    QString out;
    out.reserve(text.size());
    // In fractions of a pixel: whole pixels for each character would add up short of the run.
    qreal run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            run = 0;
        } else if (!c.isLowSurrogate()) {
            const qreal advance = c.isHighSurrogate() && i + 1 < text.size()
                                      ? fm.horizontalAdvance(text.mid(i, 2))
                                      : fm.horizontalAdvance(c);
            if (run > 0 && run + advance > width) {
                out += QChar(0x200B);
                run = 0;
            }
            run += advance;
        }
        out += c;
    }
    return out;
}

// The box's text label, laid out as the program's own words read: left to right. A selectable label
// takes a paragraph's direction from its first strong letter, skipping no isolate, so a sentence
// that starts with a quoted right-to-left value would be laid out right to left.
void ReadLeftToRight(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label) return;
    label->setLayoutDirection(Qt::LeftToRight);
    for (QTextDocument* document : label->findChildren<QTextDocument*>()) {
        QTextOption option = document->defaultTextOption();
        option.setTextDirection(Qt::LeftToRight);
        document->setDefaultTextOption(option);
    }
}

// The height the box will take for its text, worked out as the box itself does once shown: one
// line each up to half the room's width (at most 500), wrapped beyond that.
int BoxHeight(QMessageBox& box, QLabel& label, int roomWidth) {
    const int hardLimit = roomWidth <= 1024 ? roomWidth : std::min(roomWidth - 480, 1000);
    const int softLimit = std::min(roomWidth / 2, 500);
    QLayout* layout = box.layout();
    label.setWordWrap(false);
    layout->activate();
    int width = layout->totalMinimumSize().width();
    if (width > softLimit) {
        label.setWordWrap(true);
        layout->activate();
        width = std::min(std::max(softLimit, layout->totalMinimumSize().width()), hardLimit);
    }
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                       : layout->totalMinimumSize().height();
}

// Cuts the box's text, ending in "…", until the box is no taller than height: its buttons stay on
// the screen. Quoted values are already short; this bounds any other text.
void FitHeight(QMessageBox& box, const QString& text, int height) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !box.layout()) return;
    const int roomWidth = box.screen() ? box.screen()->availableGeometry().width() : 640;
    if (BoxHeight(box, *label, roomWidth) <= height) return;
    const auto cut = [&](qsizetype n) {
        if (n > 0 && n < text.size() && text.at(n).isLowSurrogate()) --n;  // never half a character
        return text.left(n) + QChar(0x2026);
    };
    // The longest beginning that fits.
    qsizetype fits = 0;
    qsizetype over = text.size();
    while (over - fits > 1) {
        const qsizetype mid = fits + (over - fits) / 2;
        box.setText(cut(mid));
        (BoxHeight(box, *label, roomWidth) <= height ? fits : over) = mid;
    }
    box.setText(cut(fits));
}

// A modal box of the text as it stands: reports carry replies and settings values, whose markup
// must not be interpreted (nor the pictures it names loaded). Its lines wrap within the screen, it
// reads left to right, and it is never taller than the screen's usable height.
void ShowBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QApplication::applicationName(), QString(), QMessageBox::Ok, DialogParent());
    box.setTextFormat(Qt::PlainText);
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    // The box lays its text out wider than half the room only when it has to.
    const QString shown = Breakable(text, QFontMetricsF(box.font(), &box), std::max(100, room.width() / 2));
    box.setText(shown);
    ReadLeftToRight(box);
    // Room for the window manager's title bar and borders, which are not known before it is shown.
    FitHeight(box, shown, room.height() - std::max(48, 3 * box.fontMetrics().height()));
    box.exec();
}

}  // namespace

void ShowMessage(const QString& text) { ShowBox(QMessageBox::Information, text); }

void ShowMessageLater(const QString& text) { Enqueue({false, text}); }

void ShowErrorBox(const QString& text) { ShowBox(QMessageBox::Critical, text); }

void InstallMessageBoxReporter() { SetErrorReporter(ReportInBox); }
