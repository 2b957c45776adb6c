#include "dialogs/Layout.h"

#include <QEvent>
#include <QFont>

namespace dialogs {

namespace {

// Sizes a label to its text when its window is first shown. Measuring a caption resolves the
// dialog's font and lays the text out; a dialog that is never opened needs neither, and the
// dialogs are all built at start-up.
class FitOnFirstShow : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* label = static_cast<TLabel*>(watched);
            label->removeEventFilter(this);
            label->adjustSize();
        }
        return false;
    }
};

FitOnFirstShow* LabelFitter() {
    static FitOnFirstShow fitter;
    return &fitter;
}

}  // namespace

void UseDesignFont(QWidget* window) {
    // Tahoma is narrow; where it is missing a condensed face keeps the labels within the design.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Liberation Sans Narrow")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    window->setFont(font);
}

void UseDialogBorder(QWidget* window) {
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
}

TGroupBox* PlaceGroup(QWidget* parent, const QString& caption, int left, int top, int width, int height) {
    auto* box = new TGroupBox(caption, parent);
    box->setGeometry(left, top, width, height);
    return box;
}

TLabel* PlaceLabel(QWidget* parent, const QString& caption, int left, int top) {
    auto* label = new TLabel(caption, parent);
    label->move(left, top);
    if (parent->isVisible())
        label->adjustSize();
    else
        label->installEventFilter(LabelFitter());
    return label;
}

TEdit* PlaceEdit(QWidget* parent, int left, int top, int width, int height) {
    auto* edit = new TEdit(parent);
    edit->setGeometry(left, top, width, height);
    return edit;
}

TButton* PlaceButton(QWidget* parent, const QString& caption, int left, int top, int width, int height) {
    auto* button = new TButton(caption, parent);
    button->setGeometry(left, top, width, height);
    return button;
}

TComboBox* PlaceCombo(QWidget* parent, const QStringList& items, int left, int top, int width, int height) {
    auto* combo = new TComboBox(parent);
    combo->addItems(items);
    combo->setGeometry(left, top, width, height);
    return combo;
}

void ChainTabOrder(const std::vector<QWidget*>& widgets) {
    for (std::size_t i = 1; i < widgets.size(); ++i) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

}  // namespace dialogs
