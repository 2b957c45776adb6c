#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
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
QString Breakable(const QString& text, const QFontMetrics& fm, int width) {
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            run = 0;
        } else if (!c.isLowSurrogate()) {
            const int advance = c.isHighSurrogate() && i + 1 < text.size()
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

// A modal box of the text as it stands: reports carry replies and settings values, whose markup
// must not be interpreted (nor the pictures it names loaded). Its lines wrap within the screen.
void ShowBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QApplication::applicationName(), QString(), QMessageBox::Ok, DialogParent());
    box.setTextFormat(Qt::PlainText);
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() : 640;
    // The box lays its text out wider than half the room only when it has to.
    box.setText(Breakable(text, box.fontMetrics(), std::max(100, room / 2)));
    box.exec();
}

}  // namespace

void ShowMessage(const QString& text) { ShowBox(QMessageBox::Information, text); }

void ShowMessageLater(const QString& text) { Enqueue({false, text}); }

void ShowErrorBox(const QString& text) { ShowBox(QMessageBox::Critical, text); }

void InstallMessageBoxReporter() { SetErrorReporter(ReportInBox); }
