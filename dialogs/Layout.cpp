#include "dialogs/Layout.h"

#include <QFont>

namespace dialogs {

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

TGroupBox* PlaceGroup(QWidget* parent, const QString& caption, int left, int top, int width,
                      int height) {
    auto* box = new TGroupBox(caption, parent);
    box->setGeometry(left, top, width, height);
    return box;
}

TLabel* PlaceLabel(QWidget* parent, const QString& caption, int left, int top) {
    auto* label = new TLabel(caption, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

TEdit* PlaceEdit(QWidget* parent, int left, int top, int width, int height) {
    auto* edit = new TEdit(parent);
    edit->setGeometry(left, top, width, height);
    return edit;
}

TButton* PlaceButton(QWidget* parent, const QString& caption, int left, int top, int width,
                     int height) {
    auto* button = new TButton(caption, parent);
    button->setGeometry(left, top, width, height);
    return button;
}

TComboBox* PlaceCombo(QWidget* parent, const QStringList& items, int left, int top, int width,
                      int height) {
    auto* combo = new TComboBox(parent);
    combo->addItems(items);
    combo->setGeometry(left, top, width, height);
    return combo;
}

void ChainTabOrder(const std::vector<QWidget*>& widgets) {
    for (std::size_t i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

}  // namespace dialogs
