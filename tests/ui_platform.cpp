// The GUI platform layer: the click and menu semantics the forms rely on, the picture loader,
// the report boxes and the sound call.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCommonStyle>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>

#include "platform/Convert.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/Timer.h"
#include "platform/ui/AppStyle.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Sound.h"
#include "support/BoxAnswerer.h"
#include "support/FifoTrap.h"
#include "support/Fixture.h"
#include "support/ProcessFigure.h"
#include "support/ShownText.h"
#include "support/StderrCapture.h"
#include "support/UserInput.h"

namespace {

void WritePng(const QString& path, int width, int height, const QByteArray& format = "PNG") {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY2(image.save(path, format.constData()), qPrintable(path));
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What an icon draws: its sizes and its pixmaps in every mode at sizes below, between and above
// the ones it holds.
struct IconLook {
    QList<QSize> sizes;
    QList<QImage> images;
    bool operator==(const IconLook&) const = default;
};

IconLook LookOf(const QIcon& icon) {
    IconLook look{icon.availableSizes(), {}};
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        for (int size : {4, 8, 12, 16, 24, 32, 64})
            look.images << icon.pixmap(QSize(size, size), mode).toImage();
    return look;
}

// Reports `first` through the message-box reporter, from a handler that must return before any
// box opens. Once its box is open, runs `whileOpen` from another event (as a timer or socket event
// would), then closes each box that appears, noting its text and the most boxes open at once.
struct BoxDriver {
    QStringList shown;
    QList<QMessageBox::Icon> icons;  // of the boxes in `shown`
    int mostBoxes = 0;
    bool boxBeforeReturn = true;

    void Run(const QString& first, const std::function<void()>& whileOpen) {
        const ErrorReporter previous = SetErrorReporter(nullptr);
        InstallMessageBoxReporter();
        bool started = false;
        bool entered = false;
        QObject context;
        BoxAnswerer closer([&](QMessageBox* box) {
            if (!started) {
                started = true;
                QTimer::singleShot(0, &context, [&] {
                    entered = true;
                    whileOpen();
                    closer.Note();
                });
                return;
            }
            if (!entered) return;
            shown << box->text();
            icons << box->icon();
            PressOk(box);
        });
        closer.Start();
        Guarded([&] { throw Exception(first); });
        boxBeforeReturn = VisibleMessageBoxes() > 0;
        // Until every box has been closed and none follows for a while.
        QElapsedTimer quiet;
        quiet.start();
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && !(entered && quiet.elapsed() > 200)) {
            QTest::qWait(10);
            if (VisibleMessageBoxes() > 0) quiet.restart();
        }
        closer.Stop();
        mostBoxes = closer.MostBoxes();
        SetErrorReporter(previous);
    }
};

// The player's source: the descriptor number its address names, -1 when it names none.
int SourceDescriptor(const QUrl& source) {
    const QString path = source.toLocalFile();
    const QString prefix = QStringLiteral("/proc/self/fd/");
    bool ok = false;
    const int fd = path.startsWith(prefix) ? path.mid(prefix.size()).toInt(&ok) : -1;
    return ok ? fd : -1;
}

// The descriptors this process holds open on sound copies.
int SoundCopiesOpen() {
    int open = 0;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System);
    for (const QString& fd : fds) {
        char target[256] = {};
        const QByteArray link = "/proc/self/fd/" + fd.toLatin1();
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n > 0 && QByteArray(target, int(n)).startsWith("/memfd:alarm.wav")) ++open;
    }
    return open;
}

// Hands the first box that open shows to look, then answers it.
void LookAtBox(const std::function<void()>& open, const std::function<void(QMessageBox*)>& look) {
    bool seen = false;
    BoxAnswerer boxes([&](QMessageBox* box) {
        if (seen) return;
        seen = true;
        look(box);
        PressOk(box);
    });
    open();
    QTRY_VERIFY_WITH_TIMEOUT(seen && VisibleMessageBoxes() == 0, 10000);
}

// Opens the box of a report raised by raise, as the program does, and hands it to look before
// answering it.
void WithReportBox(const std::function<void()>& raise, const std::function<void(QMessageBox*)>& look) {
    const ErrorReporter previous = SetErrorReporter(nullptr);
    InstallMessageBoxReporter();
    LookAtBox([&] { Guarded(raise); }, look);
    SetErrorReporter(previous);
}

}  // namespace

class UiPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void comboBoxItemsAndText();
    void comboBoxEditorKeepsTextAndTabOrder();
    void comboBoxDropDownChoosesAnItem();

    void buttonClickFromCodeIgnoresState_data();
    void buttonClickFromCodeIgnoresState();
    void buttonClickFromCodePassesException();
    void buttonUserClickIsGuarded();
    void buttonHandlerMayClearItself();

    void menuClickFromCode_data();
    void menuClickFromCode();
    void menuUserTriggerKeepsCheckMark_data();
    void menuUserTriggerKeepsCheckMark();
    void menuUserTriggerIsGuarded();
    void menuCaptionLimitCountsCharacters_data();
    void menuCaptionLimitCountsCharacters();
    void formMenuBarAndClientArea();
    void appStyleIconsMatchBaseStyle_data();
    void appStyleIconsMatchBaseStyle();
    void appStyleLeavesOtherStylesArrowsAlone();
    void installedAppStyleKeepsStyleAndMenuBarLook();

    void loadPicture_data();
    void loadPicture();
    void loadPictureReadsFileEveryTime();

    void shapeFillsCircleWithBrush();
    void statusBarPanels();
    void statusPanelsKeepTheirPlaces();
    void statusPanelsWidenForTheirTexts();

    void outsideTextShownPlain_data();
    void outsideTextShownPlain();
    void textWiderThanItsControlIsShortened_data();
    void textWiderThanItsControlIsShortened();
    void directionMarksStayInTheirShortenedText_data();
    void directionMarksStayInTheirShortenedText();

    void reportBoxesDoNotNest();
    void reportBoxDoesNotHoldUpItsTimer();
    void reportFloodIsBounded();
    void reportShownAgainAfterItsBoxClosed();
    void messageAndReportOfOneTextAreTwoBoxes();
    void boxReadsLeftToRight_data();
    void boxReadsLeftToRight();
    void boxFitsTheScreensHeight_data();
    void boxFitsTheScreensHeight();
    void boxBreaksRunsWiderThanItsLines_data();
    void boxBreaksRunsWiderThanItsLines();

    void soundOfMissingOrBadFileRaisesNothing();
    void soundPlayerIsMade();
    void soundPlaysTheBytesReadAtTheCall();
    void soundOfAnUnchangedFileIsNotReadAgain_data();
    void soundOfAnUnchangedFileIsNotReadAgain();
    void soundCopiesAreSealedAndOneAtATime();
    void soundProblemWrittenOncePerReason();

private:
    // One for the whole program: its folder holds the pictures made at the start.
    std::unique_ptr<Fixture> fx_;
    std::unique_ptr<FifoTrap> fifo_;
    QString Path(const QString& name) const { return fx_->Path() + name; }
};

void UiPlatformTest::initTestCase() {
    fx_ = std::make_unique<Fixture>();
    QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
    WritePng(Path("pic.png"), 64, 64);
    WritePng(Path("UPPER.PNG"), 20, 30);
    WritePng(Path("prev.png"), 16, 8);
    WritePng(Path("noext"), 10, 10);
    WritePng(Path("png-inside.jpg"), 10, 10);
    WritePng(Path("pic.bmp"), 12, 14, "BMP");
    WriteBytes(Path("notes.txt"), "just text\n");
    QFile png(Path("pic.png"));
    QVERIFY(png.open(QIODevice::ReadOnly));
    // A valid PNG header followed by a cut-off, corrupted body.
    WriteBytes(Path("damaged.png"), png.read(40) + QByteArray(60, '\x5a'));
    QVERIFY(QDir(fx_->Path()).mkdir("folder.d"));
    WritePng(Path("folder.d/inner"), 10, 10);
    QVERIFY(QDir(fx_->Path()).mkdir("folder.png"));
    QVERIFY(QFile::link("/dev/zero", Path("zero.png")));
    // Empty files of the largest size read and one byte more, holding no disk space.
    for (const auto& [name, size] :
         {std::pair{"limit.png", 32 * 1024 * 1024}, {"large.png", 32 * 1024 * 1024 + 1}}) {
        QFile file(Path(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    fifo_ = std::make_unique<FifoTrap>(Path("fifo"));
    QVERIFY(fifo_->Made());
}

void UiPlatformTest::init() { fx_->reports.clear(); }

// A report the test did not look at fails it.
void UiPlatformTest::cleanup() {
    const QStringList reports = fx_->reports;
    fx_->reports.clear();
    QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'|')));
}

void UiPlatformTest::cleanupTestCase() {
    fifo_.reset();
    fx_.reset();
}

// --- TButton ---

void UiPlatformTest::buttonClickFromCodeIgnoresState_data() {
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("hidden") << false << true;
    QTest::newRow("disabled") << true << false;
    QTest::newRow("hidden and disabled") << false << false;
}

void UiPlatformTest::buttonClickFromCodeIgnoresState() {
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    QWidget window;
    TButton button("ON", &window);
    window.show();
    button.setVisible(visible);
    button.setEnabled(enabled);
    int runs = 0;
    button.OnClick = [&] { ++runs; };
    button.Click();
    QCOMPARE(runs, 1);
}

void UiPlatformTest::buttonClickFromCodePassesException() {
    TButton button("ON");
    button.OnClick = [] { throw EConvertError("'x' is not a valid integer value"); };
    try {
        button.Click();
        QFAIL("Click() swallowed the handler's exception");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message, QStringLiteral("'x' is not a valid integer value"));
    }
    QVERIFY(fx_->reports.isEmpty());
}

void UiPlatformTest::buttonUserClickIsGuarded() {
    QWidget window;
    TButton button("ON", &window);
    button.resize(80, 25);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int runs = 0;
    button.OnClick = [&] {
        ++runs;
        throw Exception("Connect Failed");
    };
    QVERIFY(UserClick(&button));  // must not throw out of the event loop
    QCOMPARE(runs, 1);
    QCOMPARE(fx_->reports, QStringList{"Connect Failed."});
    fx_->reports.clear();
}

void UiPlatformTest::buttonHandlerMayClearItself() {
    QWidget window;
    TButton button("ON", &window);
    int runs = 0;
    const QString captured = QStringLiteral("captured state");
    QString seen;
    button.OnClick = [&button, &runs, &seen, captured] {
        button.OnClick = nullptr;  // destroys the stored function while it runs
        ++runs;
        seen = captured;
    };
    QVERIFY(UserClick(&button));
    QCOMPARE(runs, 1);
    QCOMPARE(seen, captured);
    QVERIFY(UserClick(&button));
    QCOMPARE(runs, 1);
}

// --- TMenuItem ---

void UiPlatformTest::menuClickFromCode_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("parentVisible");
    QTest::addColumn<bool>("parentEnabled");
    QTest::addColumn<bool>("runs");
    QTest::newRow("plain") << true << true << true << true << true;
    QTest::newRow("disabled") << false << true << true << true << false;
    QTest::newRow("hidden") << true << false << true << true << true;
    QTest::newRow("hidden and disabled") << false << false << true << true << false;
    QTest::newRow("parent hidden") << true << true << false << true << true;
    QTest::newRow("parent disabled") << true << true << true << false << true;
    QTest::newRow("parent hidden and disabled") << true << true << false << false << true;
    QTest::newRow("hidden in disabled parent") << true << false << true << false << true;
    QTest::newRow("disabled in hidden parent") << false << true << false << true << false;
}

void UiPlatformTest::menuClickFromCode() {
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    QFETCH(bool, parentVisible);
    QFETCH(bool, parentEnabled);
    QFETCH(bool, runs);
    TMenuItem parent("Work mode");
    auto* item = new TMenuItem("LAN", &parent);
    // Hiding first and enabling after, and the reverse, must both leave the item's own state.
    item->SetVisible(visible);
    item->SetEnabled(enabled);
    parent.SetEnabled(parentEnabled);
    parent.SetVisible(parentVisible);
    QCOMPARE(item->Enabled(), enabled);
    QCOMPARE(item->Visible(), visible);
    int count = 0;
    item->OnClick = [&] { ++count; };
    item->Click();
    QCOMPARE(count, runs ? 1 : 0);
}

void UiPlatformTest::menuUserTriggerKeepsCheckMark_data() {
    QTest::addColumn<bool>("checked");
    QTest::newRow("checked") << true;
    QTest::newRow("unchecked") << false;
}

void UiPlatformTest::menuUserTriggerKeepsCheckMark() {
    QFETCH(bool, checked);
    TMenuItem parent("Config");
    auto* item = new TMenuItem("Alarm voice", &parent);
    item->SetChecked(checked);
    bool markInHandler = !checked;
    item->OnClick = [&] { markInHandler = item->Action()->isChecked(); };
    QVERIFY(UserPick(item));
    QCOMPARE(markInHandler, checked);
    QCOMPARE(item->Checked(), checked);
    QCOMPARE(item->Action()->isChecked(), checked);
    // Code still sets the mark.
    item->SetChecked(!checked);
    QCOMPARE(item->Action()->isChecked(), !checked);
}

void UiPlatformTest::menuUserTriggerIsGuarded() {
    TMenuItem item("Refresh");
    item.OnClick = [] { throw EFOpenError("Cannot open file \"x\". No such file or directory"); };
    QVERIFY(UserPick(&item));
    QCOMPARE(fx_->reports, QStringList{"Cannot open file \"x\". No such file or directory."});
    fx_->reports.clear();
}

// A caption limit counts characters, whatever their width; a character beyond the basic plane is
// one character and is never cut in half.
void UiPlatformTest::menuCaptionLimitCountsCharacters_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    const QString ellipsis(QChar(0x2026));
    const QString clef = QString::fromUcs4(U"\U0001D11E");  // two UTF-16 units
    QTest::newRow("wide letters at the limit") << 10 << QString(10, 'W') << QString(10, 'W');
    QTest::newRow("wide letters over it") << 10 << QString(11, 'W') << QString(9, 'W') + ellipsis;
    QTest::newRow("narrow letters over it") << 10 << QString(11, 'i') << QString(9, 'i') + ellipsis;
    QTest::newRow("pairs at the limit") << 3 << clef.repeated(3) << clef.repeated(3);
    QTest::newRow("pairs over it") << 3 << clef.repeated(4) << clef.repeated(2) + ellipsis;
    QTest::newRow("no limit") << 0 << QString(300, 'W') << QString(300, 'W');
    // "&&" draws one "&": the cut never leaves half of it, nor an access-key mark without its letter,
    // to mark the "…".
    QTest::newRow("&& across the cut") << 4 << "ab&&cd"
                                       << "ab" + ellipsis;
    QTest::newRow("&& before the cut") << 5 << "ab&&cd"
                                       << "ab&&" + ellipsis;
    QTest::newRow("access key across the cut") << 4 << "ab&cd"
                                               << "ab" + ellipsis;
    QTest::newRow("&&& across the cut") << 5 << "a&&&bc"
                                        << "a&&" + ellipsis;
}

void UiPlatformTest::menuCaptionLimitCountsCharacters() {
    QFETCH(int, limit);
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    TMenuItem parent("Controller List");
    auto* item = new TMenuItem("Controller1", &parent);
    item->SetCaptionLimit(limit);
    item->SetCaption(caption);
    QCOMPARE(item->Action()->text(), shown);
    QCOMPARE(item->Caption(), caption);
}

void UiPlatformTest::formMenuBarAndClientArea() {
    TForm form("Relay", 300, 200);
    auto* top = new TMenuItem("System");
    auto* child = new TMenuItem("Exit", top);
    auto* plain = new TMenuItem("Refresh");
    form.AddMenu(top);
    form.AddMenu(plain);
    QCOMPARE(form.menuBar()->actions(), (QList<QAction*>{top->Action(), plain->Action()}));
    QVERIFY(top->Action()->menu());
    QCOMPARE(top->Submenu()->actions(), QList<QAction*>{child->Action()});
    QCOMPARE(form.windowTitle(), QStringLiteral("Relay"));

    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.Client()->size(), QSize(300, 200));
    QVERIFY(form.Client()->mapTo(&form, QPoint(0, 0)).y() >= form.menuBar()->geometry().bottom());

    // The form owns its top-level menu items.
    QCOMPARE(top->parent(), &form);
    QCOMPARE(plain->parent(), &form);
}

// --- The application style ---

void UiPlatformTest::appStyleIconsMatchBaseStyle_data() {
    QTest::addColumn<QString>("styleKey");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("direction");  // of the style option; -1: no option, the application's
    QTest::addColumn<bool>("appRightToLeft");
    for (const QString& key : QStyleFactory::keys()) {
        const std::pair<const char*, QStyle::StandardPixmap> icons[] = {
            {"horizontal extension", QStyle::SP_ToolBarHorizontalExtensionButton},
            {"vertical extension", QStyle::SP_ToolBarVerticalExtensionButton},
            {"title bar close", QStyle::SP_TitleBarCloseButton}};
        for (const auto& [iconName, icon] : icons) {
            const QByteArray name = key.toLatin1() + '/' + iconName;
            QTest::newRow(name + "/ltr option") << key << int(icon) << int(Qt::LeftToRight) << false;
            QTest::newRow(name + "/rtl option") << key << int(icon) << int(Qt::RightToLeft) << false;
            QTest::newRow(name + "/ltr app") << key << int(icon) << -1 << false;
            QTest::newRow(name + "/rtl app") << key << int(icon) << -1 << true;
        }
    }
}

void UiPlatformTest::appStyleIconsMatchBaseStyle() {
    QFETCH(QString, styleKey);
    QFETCH(int, icon);
    QFETCH(int, direction);
    QFETCH(bool, appRightToLeft);
    const std::unique_ptr<QStyle> base(QStyleFactory::create(styleKey));
    const TAppStyle style(QStyleFactory::create(styleKey));
    QVERIFY(base);

    QStyleOption option;
    option.direction = Qt::LayoutDirection(direction);
    const QStyleOption* given = direction < 0 ? nullptr : &option;
    QGuiApplication::setLayoutDirection(appRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    const IconLook expected = LookOf(base->standardIcon(QStyle::StandardPixmap(icon), given));
    const IconLook actual = LookOf(style.standardIcon(QStyle::StandardPixmap(icon), given));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);

    QVERIFY(!expected.sizes.isEmpty());
    QCOMPARE(actual.sizes, expected.sizes);
    QVERIFY(actual == expected);
}

void UiPlatformTest::appStyleLeavesOtherStylesArrowsAlone() {
    // A style with arrows of its own keeps them.
    struct OwnArrows : QCommonStyle {
        QIcon standardIcon(StandardPixmap, const QStyleOption* = nullptr,
                           const QWidget* = nullptr) const override {
            QPixmap red(16, 10);
            red.fill(Qt::red);
            return QIcon(red);
        }
    };
    const TAppStyle style(new OwnArrows);
    const IconLook arrows = LookOf(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    QCOMPARE(arrows.sizes, QList<QSize>{QSize(16, 10)});
    QCOMPARE(arrows.images.front().pixelColor(0, 0), QColor(Qt::red));
}

void UiPlatformTest::installedAppStyleKeepsStyleAndMenuBarLook() {
    const QString before = QApplication::style()->name();
    const QPalette palette = QApplication::palette();
    const IconLook arrows =
        LookOf(QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));

    InstallAppStyle();
    auto* installed = qobject_cast<TAppStyle*>(QApplication::style());
    QVERIFY(installed);
    QCOMPARE(installed->baseStyle()->name(), before);
    QCOMPARE(QApplication::palette(), palette);

    TForm form("Relay", 300, 200);
    form.AddMenu(new TMenuItem("System"));
    QCOMPARE(form.menuBar()->style(), installed);
    auto* overflow = form.menuBar()->findChild<QToolButton*>();
    QVERIFY(overflow);
    QVERIFY(LookOf(overflow->icon()) == arrows);

    QApplication::setStyle(before);  // the other cases run under the plain style
}

// --- Pictures ---

void UiPlatformTest::loadPicture_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");       // valid when the load succeeds
    QTest::addColumn<QString>("error");    // exception class otherwise
    QTest::addColumn<QString>("message");  // exact, or prefix when it ends in "*"
    const QSize none;
    const QString unknown = QStringLiteral("Unknown picture file extension (.%1)");
    QTest::newRow("png") << "pic.png" << QSize(64, 64) << ""
                         << "";
    QTest::newRow("upper-case extension") << "UPPER.PNG" << QSize(20, 30) << ""
                                          << "";
    QTest::newRow("bmp") << "pic.bmp" << QSize(12, 14) << ""
                         << "";
    QTest::newRow("text file") << "notes.txt" << none << "EInvalidGraphic" << unknown.arg("txt");
    QTest::newRow("unknown extension, no file")
        << "absent.txt" << none << "EInvalidGraphic" << unknown.arg("txt");
    QTest::newRow("no extension") << "noext" << none << "EInvalidGraphic" << unknown.arg("");
    // Set apart: its override cannot turn the sentence around it.
    QTest::newRow("an extension holding an override")
        << QStringLiteral("pic.\u202Etxt") << none << "EInvalidGraphic"
        << unknown.arg(QStringLiteral("\u2068\u202Etxt\u2069"));
    QTest::newRow("dot only in folder name")
        << "folder.d/inner" << none << "EInvalidGraphic" << unknown.arg("");
    QTest::newRow("folder path") << "" << none << "EInvalidGraphic" << unknown.arg("");
    QTest::newRow("missing file") << "missing.png" << none << "EFOpenError"
                                  << "Cannot open file \"@missing.png\". No such file or directory";
    QTest::newRow("folder") << "folder.png" << none << "EFOpenError"
                            << "Cannot open file \"@folder.png\". Is a directory";
    QTest::newRow("named pipe") << "pipe.png" << none << "EFOpenError"
                                << "Cannot open file \"@pipe.png\". Not a regular file";
    QTest::newRow("link to an endless device") << "zero.png" << none << "EFOpenError"
                                               << "Cannot open file \"@zero.png\". Not a regular file";
    QTest::newRow("one byte over 32 MiB") << "large.png" << none << "EFOpenError"
                                          << "Cannot open file \"@large.png\". File too large";
    QTest::newRow("32 MiB, read") << "limit.png" << none << "EInvalidGraphic"
                                  << "PNG image is damaged: *";
    QTest::newRow("damaged png") << "damaged.png" << none << "EInvalidGraphic"
                                 << "PNG image is damaged: *";
    QTest::newRow("png content named jpg") << "png-inside.jpg" << none << "EInvalidGraphic"
                                           << "JPG image is damaged: *";
}

void UiPlatformTest::loadPicture() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QString, error);
    QFETCH(QString, message);
    const QString path = name.isEmpty() ? fx_->Path() : Path(name);
    message.replace("@", fx_->Path());
    std::optional<FifoTrap> pipe;
    if (name == QLatin1String("pipe.png")) {
        pipe.emplace(path);
        QVERIFY(pipe->Made());
    }

    TImage image;
    image.LoadFromFile(Path("prev.png"));
    QCOMPARE(image.size(), QSize(16, 8));

    QString caught;
    QString text;
    try {
        image.LoadFromFile(path);
    } catch (const EInvalidGraphic& e) {
        caught = "EInvalidGraphic";
        text = e.Message;
    } catch (const EFOpenError& e) {
        caught = "EFOpenError";
        text = e.Message;
    }
    QCOMPARE(caught, error);
    if (size.isValid()) {
        QCOMPARE(image.pixmap().size(), size);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.PictureFile(), path);
        return;
    }
    if (message.endsWith('*')) {
        message.chop(1);
        QVERIFY2(text.startsWith(message) && text.size() > message.size(), qPrintable(text));
    } else {
        QCOMPARE(text, message);
    }
    // A failed load keeps the previous picture.
    QCOMPARE(image.pixmap().size(), QSize(16, 8));
    QCOMPARE(image.size(), QSize(16, 8));
    QCOMPARE(image.PictureFile(), Path("prev.png"));
}

void UiPlatformTest::loadPictureReadsFileEveryTime() {
    const QString path = Path("changing.png");
    WritePng(path, 10, 10);
    QCOMPARE(LoadPicture(path).size(), QSize(10, 10));
    WritePng(path, 33, 21);
    QCOMPARE(LoadPicture(path).size(), QSize(33, 21));
    if (QImageReader::supportedImageFormats().contains("tiff")) {
        WritePng(Path("pic.TIF"), 7, 9, "TIFF");
        QCOMPARE(LoadPicture(Path("pic.TIF")).size(), QSize(7, 9));
    }
}

// --- Shape and status bar ---

void UiPlatformTest::shapeFillsCircleWithBrush() {
    TShape shape;
    shape.resize(30, 30);
    QImage lime = shape.grab().toImage();
    QCOMPARE(lime.pixelColor(15, 15), QColor(Qt::green));
    QVERIFY(lime.pixelColor(1, 1) != QColor(Qt::green));  // outside the circle
    shape.SetBrushColor(Qt::red);
    QCOMPARE(shape.BrushColor(), QColor(Qt::red));
    QCOMPARE(shape.grab().toImage().pixelColor(15, 15), QColor(Qt::red));
}

void UiPlatformTest::statusBarPanels() {
    TStatusBar bar({120, 200, 90, 50});
    bar.resize(600, 19);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.PanelCount(), 4);
    bar.SetPanelText(1, "Connect OK! ");
    bar.SetPanelText(3, "Timer ON");
    QCOMPARE(bar.PanelText(1), QStringLiteral("Connect OK! "));
    QCOMPARE(bar.PanelText(3), QStringLiteral("Timer ON"));
    QCOMPARE(bar.PanelText(0), QString());
    QVERIFY_THROWS_EXCEPTION(Exception, bar.SetPanelText(4, "x"));
    QVERIFY_THROWS_EXCEPTION(Exception, bar.PanelText(-1));

    QList<QLabel*> panels = bar.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(panels.size(), 4);
    QCOMPARE(panels[0]->width(), 120);
    QCOMPARE(panels[1]->width(), 200);
    QCOMPARE(panels[2]->width(), 90);
    for (int i = 1; i < 4; ++i) QVERIFY(panels[i]->x() >= panels[i - 1]->x() + panels[i - 1]->width());
    // The last panel takes the rest of the bar, whatever its own width.
    QVERIFY(panels[3]->width() > 100);
    QVERIFY(panels[3]->geometry().right() >= bar.width() - 4);
}

// The panels' widths add up to the bar's, as in the main window. Texts longer than their panels
// move no panel and change no width (a text is cut at its panel's edge), neither does a narrower
// bar move the fixed panels.
void UiPlatformTest::statusPanelsKeepTheirPlaces() {
    TStatusBar bar({300, 230, 90, 50});
    bar.resize(670, 19);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QList<QLabel*> panels = bar.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(panels.size(), 4);
    const auto places = [&] {
        QCoreApplication::sendPostedEvents();  // a layout would move them from a posted request
        QList<QRect> r;
        for (QLabel* p : panels) r << p->geometry();
        return r;
    };
    const QList<QRect> design = places();
    QCOMPARE(design[0].width(), 300);
    QCOMPARE(design[1].width(), 230);
    QCOMPARE(design[2].width(), 90);
    QCOMPARE(design[3].width(), 50);  // the rest of the bar: its own width
    for (int i = 1; i < 4; ++i) QCOMPARE(design[i].x(), design[i - 1].x() + design[i - 1].width());

    bar.SetPanelText(3, QStringLiteral("Timer OFF"));
    QCOMPARE(places(), design);
    bar.SetPanelText(0, QStringLiteral("Made by a company with a long name, ").repeated(4));
    bar.SetPanelText(1, QStringLiteral("Read Relay State OK!").repeated(5));
    bar.SetPanelText(2, QStringLiteral("VER:20201027").repeated(5));
    bar.SetPanelText(3, QStringLiteral("Timer OFF").repeated(5));
    QCOMPARE(places(), design);
    for (int i = 0; i < 4; ++i) QVERIFY(panels[i]->isVisible());

    bar.resize(600, 19);
    QList<QRect> narrow = places();
    QCOMPARE(narrow.mid(0, 3), design.mid(0, 3));
    QCOMPARE(narrow[3].x(), design[3].x());
}

// A panel given its texts is as wide as the widest needs in the panel's font, now and after the
// font changes; the first panel gives up the room, down to nothing, and no panel overlaps another.
void UiPlatformTest::statusPanelsWidenForTheirTexts() {
    TStatusBar bar({300, 100, 50});
    bar.resize(450, 19);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QList<QLabel*> panels = bar.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(panels.size(), 3);
    QVERIFY_THROWS_EXCEPTION(Exception, bar.SetPanelTexts(0, {"x"}));
    QVERIFY_THROWS_EXCEPTION(Exception, bar.SetPanelTexts(3, {"x"}));
    const QStringList timer = {"Timer ON", "Timer OFF"};
    bar.SetPanelTexts(1, {"OK"});  // fits its design width: nothing moves
    bar.SetPanelTexts(2, timer);
    const auto check = [&](const QString& step) {
        QCoreApplication::sendPostedEvents();
        int extra = 0;
        for (int i = 1; i < 3; ++i) {
            const QFontMetricsF fm(panels[i]->font());
            const QStringList texts = i == 1 ? QStringList{"OK"} : timer;
            // To the last pixel drawn: a slanted letter may reach past its advance.
            for (const QString& text : texts)
                QVERIFY2(std::max(fm.horizontalAdvance(text), fm.boundingRect(text).right()) <=
                             panels[i]->contentsRect().width(),
                         qPrintable(QStringLiteral("%1: %2 in %3").arg(step, text).arg(panels[i]->width())));
            extra += std::max(0, panels[i]->width() - (i == 1 ? 100 : 50));
            QCOMPARE(panels[i]->x(), panels[i - 1]->x() + panels[i - 1]->width());
        }
        QCOMPARE(panels[0]->width(), std::max(0, 300 - extra));
    };
    check("the bar's font");
    QFont large = bar.font();
    large.setPointSize(large.pointSize() * 3);
    bar.setFont(large);
    check("three times the font");
    QVERIFY(panels[2]->width() > 100);
    large.setPointSize(large.pointSize() * 4);
    bar.setFont(large);
    check("twelve times the font");
    QCOMPARE(panels[0]->width(), 0);
    large.setPointSize(large.pointSize() / 4);
    large.setItalic(true);
    bar.setFont(large);
    const QFontMetricsF slanted(large);
    QVERIFY2(slanted.boundingRect(timer[1]).right() > slanted.horizontalAdvance(timer[1]) + 1,
             "the italic letters reach no further than their advances");
    check("three times the font, italic");
}

// --- Text from outside ---

// Markup in a text from outside is shown as it stands by every control that shows such texts,
// whole or shortened, in its tool tip and in the message boxes; nothing it names is opened.
void UiPlatformTest::outsideTextShownPlain_data() {
    QTest::addColumn<QString>("text");
    for (const auto& [name, text] : MarkupPayloads(fifo_->Path())) QTest::newRow(name) << text;
}

void UiPlatformTest::outsideTextShownPlain() {
    QFETCH(QString, text);
    QWidget window;
    window.resize(800, 120);
    auto* whole = new TLabel(text, &window);
    whole->setObjectName("whole label");
    whole->adjustSize();
    auto* narrow = new TLabel(text, &window);
    narrow->setObjectName("narrow label");
    narrow->move(0, 30);
    narrow->setMaximumWidth(40);
    narrow->adjustSize();
    auto* button = new TButton(text, &window);
    button->setObjectName("button");
    button->setGeometry(0, 60, 34, 25);
    auto* bar = new TStatusBar({600, 100}, &window);
    bar->setGeometry(0, 100, 800, 19);
    bar->SetPanelText(0, text);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(whole->text(), text);
    QCOMPARE(DrawnTexts(whole), QStringList{text});
    QCOMPARE(narrow->text(), text);
    QVERIFY(DrawnTexts(narrow) != QStringList{text});  // shortened
    for (QWidget* control : std::initializer_list<QWidget*>{whole, narrow, button}) {
        const QString fault = NotShownPlain(control, text);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    QCOMPARE(DrawnTexts(bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).value(0)), QStringList{text});

    // Both kinds of box, through the reporter as the program opens them.
    const ErrorReporter previous = SetErrorReporter(nullptr);
    InstallMessageBoxReporter();
    BoxAnswerer boxes;  // answers OK, keeping texts and formats
    Guarded([&] { throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text)); });
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 10000);
    ShowMessageLater(text);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, 10000);
    boxes.Stop();
    SetErrorReporter(previous);
    QCOMPARE(boxes.texts,
             (QStringList{QStringLiteral("'%1' is not a valid integer value.").arg(text), text}));
    QCOMPARE(boxes.formats, (QList<Qt::TextFormat>{Qt::PlainText, Qt::PlainText}));

    QCOMPARE(fifo_->Opens(), 0);
}

// A label bounded in width and a button show a text that does not fit as its beginning and "…",
// the whole text in the tool tip; a text that fits is shown whole, with no tool tip.
void UiPlatformTest::textWiderThanItsControlIsShortened_data() {
    QTest::addColumn<bool>("button");
    QTest::addColumn<int>("width");  // the label's largest width, the button's width
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("label: short name") << false << 95 << "Light1" << false;
    QTest::newRow("label: 16 characters") << false << 95 << "Living room lamp" << true;
    QTest::newRow("label: wide letters") << false << 95 << QString(40, 'W') << true;
    QTest::newRow("label: unbounded") << false << QWIDGETSIZE_MAX << QString(40, 'W') << false;
    QTest::newRow("button: ON") << true << 34 << "ON" << false;
    QTest::newRow("button: OFF") << true << 34 << "OFF" << false;
    QTest::newRow("button: Einschalten") << true << 34 << "Einschalten" << true;
    QTest::newRow("button: long ALL ON") << true << 101 << "Alle Ausgaenge einschalten" << true;
    // The tool tip keeps the blanks as they are, runs and all.
    QTest::newRow("label: runs of blanks") << false << 95 << "  Living   room    ceiling lamp  " << true;
    // "&" marks the access key and is not drawn ("&&" draws one): not measured either.
    QTest::newRow("button: access key, just fits") << true << 34 << "O&FF" << false;
    QTest::newRow("button: && draws one &") << true << 34 << "O&&N" << false;
}

void UiPlatformTest::textWiderThanItsControlIsShortened() {
    QFETCH(bool, button);
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(bool, shortened);
    QWidget window;
    window.resize(400, 100);
    QWidget* control = nullptr;
    if (button) {
        auto* b = new TButton(text, &window);
        b->setGeometry(10, 10, width, 25);
        control = b;
    } else {
        auto* label = new TLabel(text, &window);
        label->move(10, 10);
        label->setMaximumWidth(width);
        label->adjustSize();
        control = label;
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect place = control->geometry();
    const QStringList drawn = DrawnTexts(control);
    QCOMPARE(drawn.size(), 1);
    QCOMPARE(drawn[0] != text, shortened);
    if (shortened) {
        QVERIFY2(
            drawn[0].endsWith(QChar(0x2026)) && drawn[0].size() > 1 && text.startsWith(drawn[0].chopped(1)),
            qPrintable(drawn[0]));
        QVERIFY(control->fontMetrics().horizontalAdvance(drawn[0]) <= control->width());
        QCOMPARE(ToolTipShown(control), text);
    } else {
        QVERIFY(ToolTipShown(control).isNull());
    }
    QCOMPARE(control->geometry(), place);
    if (!button) QVERIFY(control->width() <= width);
    QCOMPARE(button ? static_cast<TButton*>(control)->text() : static_cast<TLabel*>(control)->text(), text);
}

// A shortened name that holds a right-to-left override keeps the "…" at its end, to the right of
// what it shows of the name: the label, the button and the menu item (a controller's name) set the
// name apart from their own mark. The name itself is kept as it stands.
void UiPlatformTest::directionMarksStayInTheirShortenedText_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    const QString rlo(QChar(0x202E));
    QTest::newRow("label") << "label" << rlo + "Living room ceiling lamp";
    QTest::newRow("button") << "button" << rlo + "Einschalten";
    QTest::newRow("menu item") << "menu item" << rlo + "Controller in the far shed";
    QTest::newRow("label: Hebrew, then an override")
        << "label" << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u202Eliving room ceiling lamp");
}

void UiPlatformTest::directionMarksStayInTheirShortenedText() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QWidget window;
    window.resize(400, 100);
    QString shown;
    QString kept;
    QFont font = window.font();
    if (kind == "menu item") {
        TMenuItem parent("Controller List");
        auto* item = new TMenuItem("Controller1", &parent);
        item->SetCaptionLimit(10);
        item->SetCaption(text);
        shown = item->Action()->text();
        kept = item->Caption();
    } else {
        QWidget* control = nullptr;
        if (kind == "button") {
            auto* button = new TButton(text, &window);
            button->setGeometry(10, 10, 34, 25);
            control = button;
        } else {
            auto* label = new TLabel(text, &window);
            label->move(10, 10);
            label->setMaximumWidth(95);
            label->adjustSize();
            control = label;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList drawn = DrawnTexts(control);
        QCOMPARE(drawn.size(), 1);
        shown = drawn[0];
        kept =
            kind == "button" ? static_cast<TButton*>(control)->text() : static_cast<TLabel*>(control)->text();
        QCOMPARE(ToolTipShown(control), text);
        font = control->font();
    }
    QCOMPARE(kept, text);
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(EndReadsLeftToRight(shown, QString(QChar(0x2026)), font), qPrintable(shown));
}

// --- Report boxes ---

void UiPlatformTest::reportBoxesDoNotNest() {
    BoxDriver driver;
    driver.Run("Repeat", [] {
        // Errors raised by events while the first box is open, e.g. a timer ticking again.
        Guarded([] { throw Exception("Repeat"); });
        Guarded([] { throw Exception("Other"); });
        Guarded([] { throw Exception("Other"); });
        Guarded([] { throw EAbort("silent"); });
    });
    QVERIFY(!driver.boxBeforeReturn);
    QCOMPARE(driver.shown, (QStringList{"Repeat.", "Other."}));
    QCOMPARE(driver.mostBoxes, 1);
    QCOMPARE(VisibleMessageBoxes(), 0);
}

// A timer whose tick raises goes on ticking while the box of its report is open, and its equal
// reports do not stack; a report from another source waits for the open box to close.
void UiPlatformTest::reportBoxDoesNotHoldUpItsTimer() {
    const ErrorReporter previous = SetErrorReporter(nullptr);
    InstallMessageBoxReporter();
    int ticks = 0;
    TTimer timer(nullptr, 20, true);
    timer.OnTimer = [&] {
        ++ticks;
        throw Exception("Tick failed");
    };
    // The checks run from another timer: a box's modal loop runs inside the test's own waits.
    QStringList shown;
    int ticksAtOpen = -1;
    int ticksAtClose = -1;
    BoxAnswerer closer([&](QMessageBox* box) {
        if (ticksAtOpen < 0) ticksAtOpen = ticks;
        if (shown.isEmpty()) {
            if (ticks < ticksAtOpen + 5) return;  // the failing timer goes on ticking meanwhile
            ticksAtClose = ticks;
            timer.SetEnabled(false);
            Guarded([] { throw Exception("Other"); });  // waits for the open box
        }
        shown << box->text();
        PressOk(box);
    });
    closer.Start();
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 10000);
    QTest::qWait(100);
    closer.Stop();
    SetErrorReporter(previous);
    QCOMPARE(shown, (QStringList{"Tick failed.", "Other."}));
    QVERIFY2(ticksAtClose >= ticksAtOpen + 5,
             qPrintable(QStringLiteral("%1 %2").arg(ticksAtOpen).arg(ticksAtClose)));
    QCOMPARE(closer.MostBoxes(), 1);
    QCOMPARE(VisibleMessageBoxes(), 0);
}

// While one box is open, 16 more wait; later ones are dropped until the queue has room again.
void UiPlatformTest::reportFloodIsBounded() {
    BoxDriver driver;
    driver.Run("First", [] {
        for (int i = 0; i < 500; ++i) Guarded([i] { throw Exception(QStringLiteral("Error %1").arg(i)); });
    });
    QCOMPARE(driver.mostBoxes, 1);
    QStringList expected{"First."};
    for (int i = 0; i < 16; ++i) expected << QStringLiteral("Error %1.").arg(i);
    QCOMPARE(driver.shown, expected);
}

// A report equal to one whose box has closed is a new report: it shows again.
void UiPlatformTest::reportShownAgainAfterItsBoxClosed() {
    const ErrorReporter previous = SetErrorReporter(nullptr);
    InstallMessageBoxReporter();
    QStringList shown;
    BoxAnswerer closer([&](QMessageBox* box) {
        shown << box->text();
        PressOk(box);
    });
    closer.Start();
    Guarded([] { throw Exception("Connect Failed"); });
    QTRY_COMPARE(shown.size(), 1);
    QTRY_COMPARE(VisibleMessageBoxes(), 0);
    QTest::qWait(50);  // the queue has run dry
    Guarded([] { throw Exception("Connect Failed"); });
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 5000);
    closer.Stop();
    SetErrorReporter(previous);
    QCOMPARE(shown, (QStringList{"Connect Failed.", "Connect Failed."}));
}

// A message and an error report of the same text are two boxes of their own kinds; equal reports,
// and equal messages, are one box each.
void UiPlatformTest::messageAndReportOfOneTextAreTwoBoxes() {
    BoxDriver driver;
    driver.Run("First", [] {
        ShowMessageLater("Link lost.");
        Guarded([] { throw Exception("Link lost."); });
        Guarded([] { throw Exception("Link lost."); });
        ShowMessageLater("Link lost.");
    });
    QCOMPARE(driver.mostBoxes, 1);
    QCOMPARE(driver.shown, (QStringList{"First.", "Link lost.", "Link lost."}));
    QCOMPARE(driver.icons, (QList<QMessageBox::Icon>{QMessageBox::Critical, QMessageBox::Information,
                                                     QMessageBox::Critical}));
}

// A message that starts with a quoted value of right-to-left letters still reads left to right in
// the box: laid out as the box lays it out, the opening quote stands at the left of the line and
// the program's own words after the value to the right of it.
void UiPlatformTest::boxReadsLeftToRight_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("Hebrew and a number") << QStringLiteral("\u05D0\u05D1\u05D2\u05D3 42");
    QTest::newRow("Arabic") << QStringLiteral("\u0627\u0644\u0628");
    QTest::newRow("right-to-left override") << QStringLiteral("\u202Eabc");
    QTest::newRow("Hebrew on two lines") << QStringLiteral("\u05D0\u05D1\n\u05D2\u05D3 42");
}

void UiPlatformTest::boxReadsLeftToRight() {
    QFETCH(QString, value);
    const QString words = QStringLiteral("is not a valid integer value");
    QString text;
    QList<qreal> quoteAndWords;  // x of the opening quote and of the words, in their lines
    QList<bool> lineLeftToRight;
    WithReportBox([&] { StrToInt(value); },
                  [&](QMessageBox* box) {
                      text = box->text();
                      auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                      auto* document = label ? label->findChild<QTextDocument*>() : nullptr;
                      if (!document) return;
                      for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                          const QTextLine line = block.layout()->lineAt(0);
                          const qsizetype at = block.text().indexOf(words);
                          if (block == document->begin()) quoteAndWords << line.cursorToX(0);
                          if (at >= 0) quoteAndWords << line.cursorToX(int(at));
                          // A line of the program's own, or of the value set apart, starts at the left.
                          lineLeftToRight << (line.cursorToX(0) <= line.naturalTextRect().left() + 1);
                      }
                  });
    QVERIFY2(text.contains(words), qPrintable(text));
    QCOMPARE(quoteAndWords.size(), 2);
    QVERIFY2(
        quoteAndWords[0] < quoteAndWords[1],
        qPrintable(QStringLiteral("quote at %1, words at %2").arg(quoteAndWords[0]).arg(quoteAndWords[1])));
    QVERIFY(!lineLeftToRight.contains(false));
}

// However many lines a text holds, the box is no taller than the screen's usable height and its
// button stays on the screen. A value from a reply or the settings is quoted in three lines at
// most, so the program's own words still show; any other text is cut, ending in "…".
void UiPlatformTest::boxFitsTheScreensHeight_data() {
    QTest::addColumn<QString>("value");     // converted, its report shown
    QTest::addColumn<QString>("message");   // or shown as a message
    QTest::addColumn<QString>("expected");  // the box's text, breaks in long runs left out
    QTest::addColumn<int>("screenWidth");   // of a screen 1080 px high; 0: the program's own
    const QString words = QStringLiteral("' is not a valid integer value.");
    QTest::newRow("a value of 250 line breaks")
        << QString(250, '\n') + "42" << QString() << "'\n\n\u2026" + words << 0;
    QTest::newRow("a value of 250 line separators")
        << QString(250, QChar(0x2028)) + "42" << QString() << "'\u2028\u2028\u2026" + words << 0;
    QTest::newRow("a message of 250 lines")
        << QString() << QStringLiteral("Line\n").repeated(250) << QString() << 0;
    QTest::newRow("a message of one long run") << QString() << QString(20000, 'x') << QString() << 0;
    // The run makes the box as wide as it may be; the words then wrap at that width, which on a
    // screen wider than 1024 px is not the screen's.
    const QString runThenWords = QString(400, 'x') + QStringLiteral(" words").repeated(3000);
    QTest::newRow("a long run, then words") << QString() << runThenWords << QString() << 0;
    QTest::newRow("a long run, then words, 2560 px wide") << QString() << runThenWords << QString() << 2560;
}

void UiPlatformTest::boxFitsTheScreensHeight() {
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QFETCH(int, screenWidth);
    if (screenWidth && QGuiApplication::primaryScreen()->geometry().width() != screenWidth) {
        // The row again, in this program run on such a screen.
        const QString config = Path("screen.json");
        WriteBytes(config, QStringLiteral(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": %1, )"
                                          R"("height": 1080, "logicalDpi": 96, "dpr": 1}]})")
                               .arg(screenWidth)
                               .toUtf8());
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        const QString row =
            QStringLiteral("boxFitsTheScreensHeight:") + QLatin1String(QTest::currentDataTag());
        run.start(QCoreApplication::applicationFilePath(), {row});
        QVERIFY(run.waitForFinished(-1));
        const QByteArray said = run.readAll();
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, said.constData());
        QVERIFY2(said.contains("PASS   : UiPlatformTest::boxFitsTheScreensHeight(" +
                               QByteArray(QTest::currentDataTag())),
                 said.constData());
        return;
    }
    QString text;
    QRect frame;
    QRect button;
    QRect room;
    const auto look = [&](QMessageBox* box) {
        text = box->text();
        frame = box->frameGeometry();
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        if (ok) button = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        room = box->screen()->availableGeometry();
    };
    if (message.isEmpty())
        WithReportBox([&] { StrToInt(value); }, look);
    else
        LookAtBox([&] { ShowMessageLater(message); }, look);
    QVERIFY(!text.isEmpty());
    QVERIFY2(frame.height() <= room.height(), qPrintable(QStringLiteral("%1 px tall").arg(frame.height())));
    QVERIFY2(room.contains(button),
             qPrintable(QStringLiteral("button at %1,%2").arg(button.x()).arg(button.y())));
    if (!expected.isEmpty()) {
        QCOMPARE(QString(text).remove(QChar(0x200B)), expected);
    } else {
        QVERIFY2(text.endsWith(QChar(0x2026)), qPrintable(text.right(20)));
        QVERIFY(message.startsWith(QString(text).remove(QChar(0x200B)).chopped(1)));
    }
}

// A run without blanks wider than a line of the box is given a break (a zero-width space) just
// before the character that would make it too wide: never a character late, never between the
// halves of a character, and a blank or a break starts a new run.
void UiPlatformTest::boxBreaksRunsWiderThanItsLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("breaks");
    const QFontMetrics fm(QApplication::font("QMessageBox"));
    const int width = std::max(100, QGuiApplication::primaryScreen()->availableGeometry().width() / 2);
    const int fitting = width / fm.horizontalAdvance(u'x') - 2;  // an 'x' run this long fits
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // one character, two code units
    QTest::newRow("words that fit") << (QString(fitting, 'x') + ' ').repeated(4) << false;
    QTest::newRow("one long run") << QString(fitting * 5, 'x') << true;
    QTest::newRow("a long run after words") << "a few words " + QString(fitting * 3, 'x') + " end" << true;
    QTest::newRow("characters of two code units") << clef.repeated(fitting * 3) << true;
    QTest::newRow("a blank just before the edge")
        << QString(fitting, 'x') + ' ' + QString(fitting, 'x') << false;
}

void UiPlatformTest::boxBreaksRunsWiderThanItsLines() {
    QFETCH(QString, text);
    QFETCH(bool, breaks);
    QString shown;
    QFont font;
    bool seen = false;
    BoxAnswerer boxes([&](QMessageBox* box) {
        if (seen) return;
        seen = true;
        shown = box->text();
        font = box->font();
        PressOk(box);
    });
    ShowMessageLater(text);
    QTRY_VERIFY_WITH_TIMEOUT(seen && VisibleMessageBoxes() == 0, 10000);
    const QFontMetrics fm(font);
    const int width = std::max(100, QGuiApplication::primaryScreen()->availableGeometry().width() / 2);
    QCOMPARE(QString(shown).remove(QChar(0x200B)), text);
    // The runs between blanks and breaks, and what followed each break.
    QStringList runs{QString()};
    QStringList afterBreak;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c == QChar(0x200B)) {
            QVERIFY2(i > 0 && i + 1 < shown.size() && !shown.at(i + 1).isLowSurrogate(), "a character split");
            const qsizetype next = shown.at(i + 1).isHighSurrogate() ? 2 : 1;
            afterBreak << runs.last() + shown.mid(i + 1, next);
            runs << QString();
        } else if (c.isSpace()) {
            runs << QString();
        } else {
            runs.last() += c;
        }
    }
    for (const QString& run : runs)
        QVERIFY2(fm.horizontalAdvance(run) <= width,
                 qPrintable(QStringLiteral("a run of %1 px: %2").arg(fm.horizontalAdvance(run)).arg(run)));
    for (const QString& run : afterBreak)
        QVERIFY2(fm.horizontalAdvance(run) > width,
                 qPrintable(QStringLiteral("a break where the run would fit: %1").arg(run)));
    QCOMPARE(!afterBreak.isEmpty(), breaks);
}

// --- Sound ---

void UiPlatformTest::soundOfMissingOrBadFileRaisesNothing() {
    const QString bad = Path("not-a-wave.wav");
    WriteBytes(bad, "RIFF but not really");
    const QString alarm = RuntimeDir() + "/alarm.wav";
    // The real alarm twice (the second start replaces the first), then files that cannot play, each
    // stopping the sound before it.
    for (const QString& file : {alarm, alarm, Path("missing.wav"), bad, Path("folder.d"), QString()}) {
        try {
            PlaySound(file);
        } catch (const std::exception& e) {
            QFAIL(qPrintable(file + ": " + QString::fromUtf8(e.what())));
        } catch (...) {
            QFAIL(qPrintable(file + ": raised"));
        }
        QTest::qWait(20);  // the player's asynchronous loading runs, nothing waits for playback
    }
    QCOMPARE(fx_->reports, QStringList());
}

// The player comes from Qt Multimedia, loaded by name at run time: where that fails, PlaySound
// stays silent and raises nothing, so only this shows it.
void UiPlatformTest::soundPlayerIsMade() {
    const QString alarm = RuntimeDir() + "/alarm.wav";
    PlaySound(alarm);
    const QObject* player = SoundPlayer();
    QVERIFY2(player, "no sound player could be made (Qt Multimedia's QSoundEffect)");
    QCOMPARE(player->metaObject()->className(), "QSoundEffect");
    QVERIFY(player->property("playing").toBool());
    // Loaded and decoded, whether or not there is a sound device to play it on.
    QTRY_COMPARE(player->property("status").toString(), QStringLiteral("Ready"));
}

// The player reads its file itself, later, on a thread of its own: it is given a copy of the bytes
// that PlaySound read and checked, so a pipe put in the file's place after the call is never
// opened, and a different sound from the same file name is played as it is.
void UiPlatformTest::soundPlaysTheBytesReadAtTheCall() {
    const QString path = Path("swapped.wav");
    QFile alarm(RuntimeDir() + "/alarm.wav");
    QVERIFY(alarm.open(QIODevice::ReadOnly));
    const QByteArray sound = alarm.readAll();
    WriteBytes(path, sound);
    PlaySound(path);
    QVERIFY(QFile::remove(path));
    std::optional<FifoTrap> pipe(std::in_place, path);
    QVERIFY(pipe->Made());
    const QObject* player = SoundPlayer();
    QVERIFY(player);
    const QUrl source = player->property("source").toUrl();
    QVERIFY2(source.isLocalFile(), qPrintable(source.toString()));
    const QByteArray name = QFile::encodeName(source.toLocalFile());
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY2(fd >= 0, name.constData());
    QFile given;
    QVERIFY(given.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(given.readAll(), sound);
    QTRY_COMPARE(player->property("status").toString(), QStringLiteral("Ready"));
    QCOMPARE(pipe->Opens(), 0);

    // Another sound under the same name: the player is given the new bytes, not the sound it
    // loaded before.
    const QByteArray other = "RIFF but not a sound";
    pipe.reset();
    WriteBytes(path, other);
    PlaySound(path);
    const QUrl second = player->property("source").toUrl();
    QFile secondGiven(second.toLocalFile());
    QVERIFY(secondGiven.open(QIODevice::ReadOnly));
    QCOMPARE(secondGiven.readAll(), other);
    QTRY_COMPARE(player->property("status").toString(), QStringLiteral("Error"));
    QVERIFY(QFile::remove(path));
}

// The alarm plays at every poll: a file that has not changed since it was copied is neither read
// nor copied again, and one that changed is, also when rewritten in place within the same second.
void UiPlatformTest::soundOfAnUnchangedFileIsNotReadAgain_data() {
    QTest::addColumn<int>("laterMs");
    QTest::newRow("rewritten 5 s later") << 5000;
    QTest::newRow("rewritten within the same second") << 1;
}
void UiPlatformTest::soundOfAnUnchangedFileIsNotReadAgain() {
    QFETCH(int, laterMs);
    const QString path = Path("unchanged.wav");
    const qint64 size = 8 * 1024 * 1024;
    WriteBytes(path, QByteArray(size, 'a'));
    // Modified 100 ms into a second.
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1'700'000'000).addMSecs(100);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    PlaySound(path);
    const QObject* player = SoundPlayer();
    QVERIFY(player);
    const QUrl first = player->property("source").toUrl();
    QTRY_VERIFY(player->property("status").toString() != QLatin1String("Loading"));
    const qint64 before = ProcessFigure("io", "rchar");
    for (int poll = 0; poll < 3; ++poll) PlaySound(path);
    QTest::qWait(50);  // anything the player would load again
    const qint64 read = ProcessFigure("io", "rchar") - before;
    QCOMPARE(player->property("source").toUrl(), first);
    QVERIFY2(before >= 0 && read < size / 4, qPrintable(QStringLiteral("%1 bytes read").arg(read)));

    // The same file and size, a later modification: read and copied again.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(QByteArray(size, 'b')), size);
    QVERIFY(file.setFileTime(modified.addMSecs(laterMs), QFileDevice::FileModificationTime));
    file.close();
    PlaySound(path);
    const QUrl second = player->property("source").toUrl();
    QVERIFY(second != first);
    QFile given(second.toLocalFile());
    QVERIFY(given.open(QIODevice::ReadOnly));
    QCOMPARE(given.readAll(), QByteArray(size, 'b'));
    QVERIFY(QFile::remove(path));
}

// Each copy is sealed against any change and has an address of its own, even where the descriptor
// number comes back; the copy before it is closed, not left open.
void UiPlatformTest::soundCopiesAreSealedAndOneAtATime() {
    const QString path = Path("changing.wav");
    QList<QUrl> sources;
    for (int n = 0; n < 5; ++n) {
        WriteBytes(path, QByteArray(1000 + n, char('a' + n)));  // a new size: a changed file
        PlaySound(path);
        const QObject* player = SoundPlayer();
        QVERIFY(player);
        const QUrl source = player->property("source").toUrl();
        QVERIFY2(!sources.contains(source), qPrintable(source.toString()));
        sources << source;
        const int fd = SourceDescriptor(source);
        QVERIFY2(fd >= 0, qPrintable(source.toString()));
        const int seals = ::fcntl(fd, F_GET_SEALS);
        const int all = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
        QVERIFY2(seals >= 0 && (seals & all) == all, qPrintable(QString::number(seals)));
        QTRY_VERIFY(player->property("status").toString() != QLatin1String("Loading"));
    }
    QCOMPARE(SoundCopiesOpen(), 1);
    QVERIFY(QFile::remove(path));
}

// A file that cannot be played is written about once while the reason stays; a sound played in
// between ends that reason, so the same failure afterwards is written again.
void UiPlatformTest::soundProblemWrittenOncePerReason() {
    const QString missing = Path("missing-alarm.wav");
    const QString good = RuntimeDir() + "/alarm.wav";
    StderrCapture captured;
    for (const QString& file : {missing, missing, good, missing, missing}) PlaySound(file);
    const QString line =
        QStringLiteral("sound not played: Cannot open file \"%1\". No such file or directory").arg(missing);
    QCOMPARE(captured.Lines().filter(QStringLiteral("sound")), (QStringList{line, line}));
}

void UiPlatformTest::comboBoxItemsAndText() {
    const auto hours = std::make_shared<const QStringList>(QStringList{"00", "01", ""});
    TComboBox a, b;
    a.SetItems(hours);
    b.SetItems(hours);
    b.addItems({"x"});  // b gets a list of its own; a keeps the shared one
    QCOMPARE(a.count(), 3);
    QCOMPARE(b.count(), 4);
    QCOMPARE(b.itemText(3), QString("x"));
    QCOMPARE(a.itemText(3), QString());

    a.setCurrentIndex(1);
    QCOMPARE(a.currentText(), QString("01"));
    a.setCurrentIndex(2);
    QCOMPARE(a.currentText(), QString());
    a.setCurrentIndex(7);  // outside the items: unchanged
    QCOMPARE(a.currentText(), QString());
    a.setEditText("not an item");
    QCOMPARE(a.currentText(), QString("not an item"));
    QCOMPARE(a.count(), 3);
}

void UiPlatformTest::comboBoxEditorKeepsTextAndTabOrder() {
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* box = new TComboBox(&window);
    auto* after = new QLineEdit(&window);
    box->setEditText("07");
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);  // into the box: its line edit appears with the text
    QLineEdit* edit = box->lineEdit();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
    QCOMPARE(edit->text(), QString("07"));
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "5");
    QCOMPARE(box->currentText(), QString("075"));
    QTest::keyClick(edit, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(after));
    QTest::keyClick(after, Qt::Key_Backtab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
    QTest::keyClick(edit, Qt::Key_Backtab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(before));
}

void UiPlatformTest::comboBoxDropDownChoosesAnItem() {
    TComboBox box;
    box.SetItems(std::make_shared<const QStringList>(QStringList{"00", "30", "45"}));
    box.setCurrentIndex(0);
    box.resize(60, 21);
    box.show();
    QString offered;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) offered += a->text() + ";";
        menu->setActiveAction(menu->actions().at(2));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 6, 10));  // the arrow
    QCOMPARE(offered, QString("00;30;45;"));
    QCOMPARE(box.currentText(), QString("45"));
}

QTEST_MAIN(UiPlatformTest)
#include "ui_platform.moc"
