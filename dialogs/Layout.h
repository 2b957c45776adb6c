#pragma once
// Small helpers that place the dialogs' controls at their design positions.
#include <QString>
#include <QWidget>
#include <vector>

#include "platform/ui/Controls.h"

namespace dialogs {

// The dialogs were designed for an 8-point Tahoma (11 pixels high).
void UseDesignFont(QWidget* window);
// Title bar with the system menu, minimise and close only: the dialogs have no maximise button.
void UseDialogBorder(QWidget* window);

TGroupBox* PlaceGroup(QWidget* parent, const QString& caption, int left, int top, int width, int height);
// A label whose left edge stands at (left, top), as wide as its text.
TLabel* PlaceLabel(QWidget* parent, const QString& caption, int left, int top);
TEdit* PlaceEdit(QWidget* parent, int left, int top, int width, int height = 21);
TButton* PlaceButton(QWidget* parent, const QString& caption, int left, int top, int width = 75,
                     int height = 25);
// An editable drop-down box with the given items.
TComboBox* PlaceCombo(QWidget* parent, const QStringList& items, int left, int top, int width,
                      int height = 21);

// Makes the keyboard (Tab) order follow the list.
void ChainTabOrder(const std::vector<QWidget*>& widgets);

}  // namespace dialogs
