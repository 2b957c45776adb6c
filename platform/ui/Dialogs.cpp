#include "platform/ui/Dialogs.h"

#include "platform/ErrorGuard.h"

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <deque>

namespace {

QWidget* DialogParent()
{
    return QApplication::activeWindow();
}

// Reports waiting while a box is open. Bounded, so a flood of distinct errors cannot pile up.
constexpr std::size_t kMaxWaiting = 16;

struct BoxReporterState {
    bool showing = false;
    QString current;
    std::deque<QString> waiting;
};

BoxReporterState& State()
{
    static BoxReporterState state;
    return state;
}

void ReportInBox(const QString& text)
{
    BoxReporterState& s = State();
    if (s.showing) {
        // Called from the open box's own event loop (a timer or socket event): never nest.
        if (text == s.current || std::find(s.waiting.begin(), s.waiting.end(), text) != s.waiting.end())
            return;
        if (s.waiting.size() < kMaxWaiting)
            s.waiting.push_back(text);
        return;
    }
    s.showing = true;
    s.current = text;
    struct Reset {
        BoxReporterState& s;
        ~Reset()
        {
            s.showing = false;
            s.current.clear();
            s.waiting.clear();
        }
    } reset{s};
    for (;;) {
        ShowErrorBox(s.current);
        if (s.waiting.empty())
            break;
        s.current = s.waiting.front();
        s.waiting.pop_front();
    }
}

}  // namespace

void ShowMessage(const QString& text)
{
    QMessageBox::information(DialogParent(), QApplication::applicationName(), text);
}

void ShowErrorBox(const QString& text)
{
    QMessageBox::critical(DialogParent(), QApplication::applicationName(), text, QMessageBox::Ok);
}

void InstallMessageBoxReporter()
{
    SetErrorReporter(ReportInBox);
}
