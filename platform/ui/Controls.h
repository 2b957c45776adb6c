#pragma once
// The controls the forms are built from, with the behaviour the forms rely on.
#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <vector>

using TLabel = QLabel;
using TEdit = QLineEdit;
using TCheckBox = QCheckBox;
using TComboBox = QComboBox;  // editable ones: setEditable(true)
using TGroupBox = QGroupBox;
using TPageControl = QTabWidget;
using TTabSheet = QWidget;

// A push button. A user's click runs OnClick through Guarded(); Click() from code runs OnClick
// whatever the button's visibility or enabled state, and an exception passes to the caller.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(const QString& caption, QWidget* parent = nullptr);
    void Click();
    std::function<void()> OnClick;
};

// A menu item over a QAction. Click() from code runs OnClick only while the item itself is enabled
// (a hidden item, or one inside a hidden or disabled submenu, still runs). The check mark changes
// only when code sets it. An item with children shows them as its submenu.
class TMenuItem : public QObject {
    Q_OBJECT
public:
    // A top-level item of a menu bar, or a child of another item when parent is given.
    explicit TMenuItem(const QString& caption, TMenuItem* parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& text);
    bool Checked() const { return checked_; }
    void SetChecked(bool on);
    bool Enabled() const;
    void SetEnabled(bool on);
    bool Visible() const;
    void SetVisible(bool on);

    void Click();
    std::function<void()> OnClick;

    QAction* Action() const { return action_; }
    QMenu* Submenu();  // created on first use
    TMenuItem* Parent() const { return parent_; }

private:
    QAction* action_;
    QMenu* submenu_ = nullptr;
    TMenuItem* parent_;
    bool checked_ = false;
};

// A picture control that sizes itself to its picture.
class TImage : public QLabel {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    // Loads the file (see LoadPictureFromFile); on failure the previous picture stays.
    void LoadFromFile(const QString& path);
    const QString& PictureFile() const { return file_; }

private:
    QString file_;
};

// A filled circle.
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget* parent = nullptr);
    QColor BrushColor() const { return color_; }
    void SetBrushColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_{Qt::green};
};

// A status bar of fixed-width text panels, left to right (the last one takes the rest).
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    TStatusBar(const std::vector<int>& widths, QWidget* parent = nullptr);
    int PanelCount() const { return int(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);

private:
    std::vector<QLabel*> panels_;
};
