#include "platform/ui/Form.h"

#include <QMenuBar>
#include <algorithm>

#include "platform/ui/Controls.h"

TForm::TForm(const QString& caption, int clientWidth, int clientHeight, QWidget* parent)
    : QMainWindow(parent), client_(new QWidget(this)) {
    setWindowTitle(caption);
    setCentralWidget(client_);
    client_->resize(clientWidth, clientHeight);
    resize(clientWidth, clientHeight);
}

void TForm::AddMenu(TMenuItem* item) {
    QMenuBar* bar = menuBar();
    // The menu bar sits above the client area: the window grows by its height once, so the
    // client area keeps its size.
    const bool first = bar->actions().isEmpty();
    bar->addAction(item->Action());
    if (first) resize(width(), height() + bar->sizeHint().height());
    if (!item->parent()) item->setParent(this);
}

void TForm::Show() {
    show();
    raise();
    activateWindow();
}

void TForm::SetWidth(int outerWidth) {
    const int frame = frameGeometry().width() - geometry().width();
    resize(std::max(0, outerWidth - frame), height());
}
