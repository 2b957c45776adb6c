#pragma once
// The controls the forms are built from, with the behaviour the forms rely on.
#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

using TEdit = QLineEdit;
using TCheckBox = QCheckBox;
using TGroupBox = QGroupBox;
using TPageControl = QTabWidget;
using TTabSheet = QWidget;

// A label whose text is plain text whatever it holds: names and captions come from the settings
// file, markup in them is shown as typed, never interpreted. A text wider than the label (one
// whose width is bounded by a maximum or a fixed size) is drawn shortened with "…", and the
// whole text shows as its tool tip; text() keeps the whole text.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(const QString& text = QString(), QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the label draws: its text, or the text shortened with "…" when it is wider.
    QString ShownText() const;
};

// An editable drop-down list: a text that is the box's value, and a drop-down button that offers
// the items. What the user types stays as typed: no completion, nothing added to the items. The
// timer window holds close to a thousand of these, so a box is a light widget that paints its
// text and creates its line edit only when it first takes the focus or is asked for it; boxes
// may share one item list.
class TComboBox : public QWidget {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);

    void SetItems(std::shared_ptr<const QStringList> items);
    void addItems(const QStringList& items);
    int count() const { return int(items_->size()); }
    QString itemText(int index) const;

    QString currentText() const;
    void setEditText(const QString& value);
    void setCurrentText(const QString& value) { setEditText(value); }
    // Shows item index as the text; an index outside the items changes nothing.
    void setCurrentIndex(int index);
    bool isEditable() const { return true; }
    QLineEdit* lineEdit();

    void showPopup();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect ButtonRect() const;
    QRect TextRect() const;
    std::shared_ptr<const QStringList> items_;
    QString text_;  // the value until the line edit exists
    QLineEdit* editor_ = nullptr;
};

// A push button. A user's click runs OnClick through Guarded(); Click() from code runs OnClick
// whatever the button's visibility or enabled state, and an exception passes to the caller.
// A caption wider than the button is drawn shortened with "…", its whole text as the tool tip.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(const QString& caption, QWidget* parent = nullptr);
    void Click();
    std::function<void()> OnClick;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the button draws as its caption: text(), or text() shortened with "…" when wider.
    QString ShownText() const;
};

// A menu item over a QAction. Click() from code runs OnClick only while the item itself is enabled
// (a hidden item, or one inside a hidden or disabled submenu, still runs). The check mark changes
// only when code sets it. An item with children shows them as its submenu.
class TMenuItem : public QObject {
    Q_OBJECT
public:
    // A top-level item of a menu bar, or a child of another item when parent is given.
    explicit TMenuItem(const QString& caption, TMenuItem* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& text);
    // Shows a caption of more than this many characters as its first characters and "…", this
    // many in all; Caption() keeps the whole text. 0 (the default) shows every caption whole.
    void SetCaptionLimit(int characters);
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

    // Makes the items one choice: the menu draws them with radio marks. Their marks still change
    // only when code sets them; checking one from code takes the mark from the others.
    static void MakeRadioGroup(const std::vector<TMenuItem*>& items);

private:
    void ShowCaption();
    // Undoes what Qt did to the marks of this item (and its radio group) on a trigger.
    void RestoreMarks();

    QAction* action_;
    QString caption_;
    int captionLimit_ = 0;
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

// A status bar of plain-text panels, left to right, at their design widths (the last one takes the
// rest). A panel keeps its place and width whatever its text: a longer text is cut at its edge.
// A panel given the texts it will show is widened until the widest of them fits in its font, and
// the first panel gives up that room (cut at its edge, down to nothing).
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    TStatusBar(const std::vector<int>& widths, QWidget* parent = nullptr);
    int PanelCount() const { return int(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    // The texts panel index (not the first) will show; each shows whole from then on.
    void SetPanelTexts(int index, const QStringList& texts);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlacePanels();
    // Measures the width panel i needs for the widest of its texts, in its own font.
    void MeasurePanel(std::size_t i);

    std::vector<int> widths_;
    std::vector<QStringList> texts_;
    // What each panel's texts need, measured when they or the panel's font change: the status
    // texts are many, and the panels are placed again at every resize.
    std::vector<int> needed_;
    std::vector<QFont> measuredIn_;
    std::vector<QLabel*> panels_;
    std::vector<QFrame*> separators_;
};
