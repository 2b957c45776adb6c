#include "platform/ui/Controls.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QFrame>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/QuotedText.h"
#include "platform/ui/Picture.h"

namespace {

// Runs a handler from a copy, so that a handler that replaces or clears its own slot does not
// destroy the function while it runs.
void RunHandler(const std::function<void()>& slot) {
    if (const std::function<void()> handler = slot) handler();
}

// A hidden QAction reports itself disabled, so the item keeps its own enabled state here.
constexpr char kOwnEnabled[] = "tarvoOwnEnabled";

const QChar kEllipsis(0x2026);

// text, or text shortened with "…" when it is wider than width in fm (flags: how "&" is drawn).
// The kept beginning is set apart (see DirectionIsolated): direction marks in it must not carry the
// "…" away from the end.
QString Shortened(const QFontMetrics& fm, const QString& text, int width, int flags = 0) {
    if (fm.size(flags | Qt::TextSingleLine, text).width() <= width) return text;
    const QString elided = fm.elidedText(text, Qt::ElideRight, std::max(0, width), flags);
    return elided.endsWith(kEllipsis) ? DirectionIsolated(elided.chopped(1)) + kEllipsis : elided;
}

// A tool tip that shows text as it stands: a tool tip detects markup, so the text goes in escaped,
// as a paragraph that keeps its blanks.
QString PlainToolTip(const QString& text) {
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

// A tool tip event on a control that shows its text shortened: the whole text, plain. Otherwise
// the control's own tool tip, if any.
bool ShowWholeText(QWidget* control, QEvent* event, const QString& whole, bool shortened) {
    if (!shortened || !control->toolTip().isEmpty()) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), PlainToolTip(whole), control, control->rect());
    return true;
}

}  // namespace

// --- TLabel ---

TLabel::TLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // Plain before the text arrives: a label that detected markup would lay it out (and load the
    // pictures it names) at once.
    setTextFormat(Qt::PlainText);
    setText(text);
}

QString TLabel::ShownText() const {
    const int m = margin();
    return Shortened(fontMetrics(), text(), contentsRect().width() - 2 * m);
}

bool TLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && ShowWholeText(this, event, text(), ShownText() != text()))
        return true;
    return QLabel::event(event);
}

void TLabel::paintEvent(QPaintEvent* event) {
    const QString shown = ShownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const int m = margin();
    const QRect area = contentsRect().adjusted(m, m, -m, -m);
    const int align = QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextSingleLine;
    style()->drawItemText(&painter, area, align, palette(), isEnabled(), shown, foregroundRole());
}

// --- TButton ---

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    connect(this, &QPushButton::clicked, this, [this] { Guarded([this] { RunHandler(OnClick); }); });
}

void TButton::Click() { RunHandler(OnClick); }

namespace {

// Where the button's style draws the caption.
int CaptionWidth(const QStyleOptionButton& option, const QWidget* button) {
    int width = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    if (!option.icon.isNull()) width -= option.iconSize.width() + 4;
    return width;
}

}  // namespace

QString TButton::ShownText() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return Shortened(fontMetrics(), text(), CaptionWidth(option, this), Qt::TextShowMnemonic);
}

bool TButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && ShowWholeText(this, event, text(), ShownText() != text()))
        return true;
    return QPushButton::event(event);
}

void TButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = ShownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}

// --- TMenuItem ---

TMenuItem::TMenuItem(const QString& caption, TMenuItem* parent)
    : QObject(parent), action_(new QAction(caption, this)), caption_(caption), parent_(parent) {
    action_->setProperty(kOwnEnabled, true);
    if (parent_) parent_->Submenu()->addAction(action_);
    connect(action_, &QAction::triggered, this, [this] {
        RestoreMarks();
        Guarded([this] { RunHandler(OnClick); });
    });
}

void TMenuItem::RestoreMarks() {
    // Qt toggles a checkable action before the handler, and an exclusive group then takes the
    // mark from the others; the marks change only from code.
    const auto restore = [](QAction* action) {
        const auto* item = qobject_cast<TMenuItem*>(action->parent());
        if (item && action->isCheckable() && action->isChecked() != item->checked_)
            action->setChecked(item->checked_);
    };
    if (QActionGroup* group = action_->actionGroup()) {
        // Unmark first, so that the group does not drop a mark set back in the same pass.
        for (QAction* a : group->actions())
            if (a->isChecked()) restore(a);
        for (QAction* a : group->actions()) restore(a);
    } else {
        restore(action_);
    }
}

void TMenuItem::SetCaption(const QString& text) {
    caption_ = text;
    ShowCaption();
}

void TMenuItem::SetCaptionLimit(int characters) {
    captionLimit_ = characters;
    ShowCaption();
}

void TMenuItem::ShowCaption() {
    QString shown = caption_;
    if (captionLimit_ > 0) {
        // Counted in characters, a surrogate pair as one, and never cut between the two halves.
        const QList<uint> characters = caption_.toUcs4();
        if (characters.size() > captionLimit_) {
            const QList<uint> kept = characters.first(captionLimit_ - 1);
            QString beginning =
                QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
            // A last "&" that is half of a "&&", or marks a letter cut off, would mark the "…".
            qsizetype run = 0;
            while (run < beginning.size() && beginning.at(beginning.size() - 1 - run) == u'&') ++run;
            if (run % 2 == 1) beginning.chop(1);
            shown = DirectionIsolated(beginning) + kEllipsis;
        }
    }
    action_->setText(shown);
    if (submenu_) submenu_->setTitle(shown);
}

void TMenuItem::SetChecked(bool on) {
    checked_ = on;
    action_->setCheckable(true);
    action_->setChecked(on);
    // One choice: the group has already taken the others' marks.
    if (on && action_->actionGroup())
        for (QAction* a : action_->actionGroup()->actions())
            if (auto* item = qobject_cast<TMenuItem*>(a->parent()); item && item != this)
                item->checked_ = false;
}

void TMenuItem::MakeRadioGroup(const std::vector<TMenuItem*>& items) {
    if (items.empty()) return;
    auto* group = new QActionGroup(items.front());
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (TMenuItem* item : items) {
        item->action_->setCheckable(true);
        group->addAction(item->action_);
    }
}

bool TMenuItem::Enabled() const { return action_->property(kOwnEnabled).toBool(); }

void TMenuItem::SetEnabled(bool on) {
    action_->setProperty(kOwnEnabled, on);
    action_->setEnabled(on);
}

bool TMenuItem::Visible() const { return action_->isVisible(); }

void TMenuItem::SetVisible(bool on) { action_->setVisible(on); }

void TMenuItem::Click() {
    if (Enabled()) RunHandler(OnClick);
}

QMenu* TMenuItem::Submenu() {
    if (!submenu_) {
        submenu_ = new QMenu(action_->text());
        action_->setMenu(submenu_);
        // A QMenu cannot be owned by a QObject that is not a widget: it goes with the item.
        connect(this, &QObject::destroyed, submenu_, [menu = submenu_] { delete menu; });
    }
    return submenu_;
}

// --- TImage ---

TImage::TImage(QWidget* parent) : QLabel(parent) {}

void TImage::LoadFromFile(const QString& path) {
    const QPixmap picture = LoadPicture(path);  // raises before anything changes
    setPixmap(picture);
    resize(picture.size());
    file_ = path;
}

// --- TShape ---

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetBrushColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(color_);
    // The largest circle centred in the control, its outline inside the bounds.
    const int side = std::min(width(), height()) - 1;
    if (side <= 0) return;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
}

// --- TStatusBar ---

namespace {
// Text keeps this far from a panel's edges, clear of the separator drawn over the edge.
constexpr int kPanelInset = 3;
constexpr int kSeparatorWidth = 3;
}  // namespace

TStatusBar::TStatusBar(const std::vector<int>& widths, QWidget* parent)
    : QWidget(parent),
      widths_(widths),
      texts_(widths.size()),
      needed_(widths.size(), 0),
      measuredIn_(widths.size()) {
    // Panels are placed by hand, not by a layout: a layout would give a panel the room its text
    // asks for and push its neighbours aside.
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setTextFormat(Qt::PlainText);
        panel->setContentsMargins(kPanelInset, 0, kPanelInset, 0);
        // The room a panel's texts need changes with the font it is given (by the window, or a style).
        panel->installEventFilter(this);
        panels_.push_back(panel);
    }
    for (std::size_t i = 1; i < widths_.size(); ++i) {
        auto* separator = new QFrame(this);
        separator->setFrameShape(QFrame::VLine);
        separator->setFrameShadow(QFrame::Sunken);
        separators_.push_back(separator);
    }
    PlacePanels();
}

void TStatusBar::resizeEvent(QResizeEvent*) { PlacePanels(); }

bool TStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        const auto panel = std::find(panels_.begin(), panels_.end(), watched);
        const auto i = std::size_t(panel - panels_.begin());
        // A window hands its font down more than once; only a new one is measured.
        if (panel != panels_.end() && (*panel)->font() != measuredIn_[i]) {
            MeasurePanel(i);
            PlacePanels();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TStatusBar::MeasurePanel(std::size_t i) {
    measuredIn_[i] = panels_[i]->font();
    const QFontMetricsF fm(measuredIn_[i]);
    std::vector<qreal> advances;
    advances.reserve(std::size_t(texts_[i].size()));
    for (const QString& text : texts_[i]) advances.push_back(fm.horizontalAdvance(text));
    const qreal longest = advances.empty() ? 0 : *std::max_element(advances.begin(), advances.end());
    // A glyph may reach past its advance (an italic's overhang), never by a line's height: only
    // the texts near the longest are measured to the last drawn pixel, which costs far more.
    qreal widest = longest;
    for (std::size_t t = 0; t < advances.size(); ++t)
        if (advances[t] > longest - fm.height())
            widest = std::max(widest, fm.boundingRect(texts_[i][qsizetype(t)]).right());
    needed_[i] = texts_[i].isEmpty() ? 0 : int(std::ceil(widest)) + 2 * kPanelInset;
}

void TStatusBar::PlacePanels() {
    // What the panels after the first need beyond their design widths comes off the first.
    std::vector<int> widths = widths_;
    for (std::size_t i = 1; i < widths.size(); ++i) {
        const int extra = std::max(0, needed_[i] - widths[i]);
        widths[i] += extra;
        widths[0] = std::max(0, widths[0] - extra);
    }
    int left = 0;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        const bool last = i + 1 == panels_.size();
        const int width = last ? std::max({0, this->width() - left, needed_[i]}) : widths[i];
        panels_[i]->setGeometry(left, 1, width, std::max(0, height() - 2));
        if (i > 0)
            separators_[i - 1]->setGeometry(left - kSeparatorWidth / 2, 1, kSeparatorWidth,
                                            std::max(0, height() - 2));
        left += width;
    }
}

QString TStatusBar::PanelText(int index) const {
    if (index < 0 || index >= PanelCount())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    return panels_[std::size_t(index)]->text();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    if (index < 0 || index >= PanelCount())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    panels_[std::size_t(index)]->setText(text);
}

void TStatusBar::SetPanelTexts(int index, const QStringList& texts) {
    if (index < 1 || index >= PanelCount())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    texts_[std::size_t(index)] = texts;
    MeasurePanel(std::size_t(index));
    PlacePanels();
}

// --- TComboBox ---

namespace {
constexpr int kDropButtonWidth = 16;
constexpr int kFrame = 2;

const std::shared_ptr<const QStringList>& NoItems() {
    static const auto empty = std::make_shared<const QStringList>();
    return empty;
}
}  // namespace

TComboBox::TComboBox(QWidget* parent) : QWidget(parent), items_(NoItems()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
}

void TComboBox::SetItems(std::shared_ptr<const QStringList> items) {
    items_ = items ? std::move(items) : NoItems();
}

void TComboBox::addItems(const QStringList& items) {
    auto own = std::make_shared<QStringList>(*items_);
    own->append(items);
    items_ = std::move(own);
}

QString TComboBox::itemText(int index) const {
    return index >= 0 && index < count() ? items_->at(index) : QString();
}

QString TComboBox::currentText() const { return editor_ ? editor_->text() : text_; }

void TComboBox::setEditText(const QString& value) {
    if (editor_) {
        editor_->setText(value);
    } else {
        text_ = value;
        update();
    }
}

void TComboBox::setCurrentIndex(int index) {
    if (index >= 0 && index < count()) setEditText(items_->at(index));
}

QLineEdit* TComboBox::lineEdit() {
    if (!editor_) {
        editor_ = new QLineEdit(text_, this);
        text_.clear();
        editor_->setFrame(false);
        editor_->setGeometry(TextRect());
        editor_->installEventFilter(this);
        // From now on the line edit takes the focus in this box's place in the tab order.
        QWidget::setTabOrder(this, editor_);
        setFocusPolicy(Qt::NoFocus);
        unsetCursor();
        editor_->show();
    }
    return editor_;
}

QRect TComboBox::ButtonRect() const {
    return QRect(width() - kDropButtonWidth - kFrame, kFrame, kDropButtonWidth, height() - 2 * kFrame);
}

QRect TComboBox::TextRect() const {
    return QRect(kFrame, kFrame, width() - kDropButtonWidth - 2 * kFrame, height() - 2 * kFrame);
}

QSize TComboBox::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + kDropButtonWidth + 4 * kFrame,
                 fontMetrics().height() + 4 * kFrame);
}

void TComboBox::showPopup() {
    if (items_->isEmpty()) return;
    QMenu menu(this);
    const QString current = currentText();
    for (int i = 0; i < count(); ++i) {
        QAction* item = menu.addAction(items_->at(i).isEmpty() ? QStringLiteral(" ") : items_->at(i));
        item->setData(i);
        if (items_->at(i) == current) menu.setActiveAction(item);
    }
    if (QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height()))))
        setCurrentIndex(chosen->data().toInt());
}

void TComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    if (!editor_) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        painter.drawText(TextRect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = ButtonRect();
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = ButtonRect().adjusted(3, 4, -3, -4);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
}

void TComboBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && ButtonRect().contains(event->position().toPoint())) {
        showPopup();
        return;
    }
    if (event->button() == Qt::LeftButton && !editor_) {
        lineEdit()->setFocus(Qt::MouseFocusReason);
        return;
    }
    QWidget::mousePressEvent(event);
}

void TComboBox::keyPressEvent(QKeyEvent* event) {
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    if (altDown || event->key() == Qt::Key_F4) {
        showPopup();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) ||
            key->key() == Qt::Key_F4) {
            showPopup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TComboBox::focusInEvent(QFocusEvent* event) {
    // Typing starts in a real line edit, made on first focus.
    lineEdit()->setFocus(event->reason());
}

void TComboBox::resizeEvent(QResizeEvent*) {
    if (editor_) editor_->setGeometry(TextRect());
}
