/*
 * Builds the dialog that edits the 32 channels' names and icon files and the controller's serial
 * number. The constructor places the controls from two tables, records them by channel and by
 * design number, connects the click handlers, and only then fills the fields from the settings
 * file and the previews from the shared IconPath, which is read here but not changed. Storing then
 * happens in two ways: ChooseIcon writes one icon path as soon as a file is picked, while
 * Button65Click writes the serial number and all the names together.
 */
#include "dialogs/Form2.h"

#include "common/SettingsKeys.h"
#include "common/ui/Windows.h"
#include "dialogs/Layout.h"
#include "platform/Exceptions.h"
#include "platform/ExePath.h"
#include "platform/IniFile.h"

TForm2* Form2 = nullptr;

namespace {

// The design's controls of each channel row: its ON and OFF chooser buttons and previews.
struct ChannelRow {
    int onButton, onImage, offButton, offImage;
};
// Design numbers do not follow the channel order: channel 1 has buttons 3 and 11 and images 1 and
// 9, and channel 10 has ON button 19 but ON image 20. Across the table each number from 1 to 64
// occurs once as a button and once as an image. The constructor's loops over all 64 rely on that,
// since a gap would leave a pointer unset.
constexpr ChannelRow kRows[Link::kChannelCount] = {
    {3, 1, 11, 9},    {4, 2, 12, 10},   {5, 3, 13, 11},   {6, 4, 14, 12},   {7, 5, 15, 13},
    {8, 6, 16, 14},   {9, 7, 17, 15},   {10, 8, 18, 16},  {1, 17, 2, 18},   {19, 20, 20, 19},
    {21, 21, 22, 22}, {23, 23, 24, 24}, {25, 26, 26, 25}, {27, 27, 28, 28}, {29, 30, 30, 29},
    {31, 31, 32, 32}, {33, 33, 34, 34}, {35, 36, 36, 35}, {37, 37, 38, 38}, {39, 39, 40, 40},
    {41, 42, 42, 41}, {43, 43, 44, 44}, {45, 46, 46, 45}, {47, 47, 48, 48}, {49, 49, 50, 50},
    {51, 52, 52, 51}, {53, 53, 54, 54}, {55, 56, 56, 55}, {57, 57, 58, 58}, {59, 60, 60, 59},
    {61, 61, 62, 62}, {63, 64, 64, 63},
};

// Rows per column: channels 1-11, 12-22, 23-32.
constexpr int kRowsPerColumn = 11;
constexpr int kRowTop = 22;
// The step leaves room for the 50-pixel previews. The eleventh row starts at 22 + 10 * 56 = 582
// and ends at 632, inside the 658-pixel group box.
constexpr int kRowStep = 56;
struct ColumnEdges {
    int label, edit, editWidth, onPreview, offPreview, buttons;
};
// The first two columns' name edits start 4 pixels later and end where designed, so that a
// two-digit label ("Light10:") does not run into its edit in the substitute font.
constexpr ColumnEdges kColumns[3] = {
    {3, 46, 117, 169, 224, 288},
    {371, 414, 117, 537, 592, 656},
    {739, 781, 121, 908, 963, 1030},
};

TImage* PlacePreview(QWidget* parent, int left, int top, int width, int height) {
    auto* image = new TImage(parent);
    // A preview box shows its picture unscaled from the top-left corner and clips the rest.
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image->setGeometry(left, top, width, height);
    image->setFixedSize(width, height);
    return image;
}

}  // namespace

TForm2::TForm2(QWidget* owner) : TForm(QStringLiteral("Device Config"), 1172, 682, owner) {
    using namespace dialogs;
    UseDesignFont(this);
    UseDialogBorder(this);

    GroupBox2 = PlaceGroup(Client(), QStringLiteral("Device Config"), 8, 15, 1145, 658);

    std::array<TImage*, 65> images{};
    std::vector<QWidget*> tabOrder;
    for (int n = 1; n <= Link::kChannelCount; ++n) {
        const ChannelRow& row = kRows[n - 1];
        // Channel 22 gives 21 / 11 = 1 and 21 % 11 = 10, the last row of the second column;
        // channel 23 gives 2 and 0, the top of the third.
        const ColumnEdges& col = kColumns[(n - 1) / kRowsPerColumn];
        const int top = kRowTop + ((n - 1) % kRowsPerColumn) * kRowStep;

        PlaceLabel(GroupBox2, QStringLiteral("Light%1:").arg(n), col.label, top + 18);
        Edits[n] = PlaceEdit(GroupBox2, col.edit, top + 15, col.editWidth);
        // Each preview is kept under two indexes, the design number for the named members and the
        // channel for loading pictures. Channel 10's ON preview is both images[20] and
        // OnPreview[9].
        images[row.onImage] = OnPreview[n - 1] = PlacePreview(GroupBox2, col.onPreview, top, 49, 50);
        images[row.offImage] = OffPreview[n - 1] = PlacePreview(GroupBox2, col.offPreview, top, 45, 50);
        Buttons[row.onButton] = OnChooser[n - 1] =
            PlaceButton(GroupBox2, QStringLiteral("ON ICO"), col.buttons, top);
        Buttons[row.offButton] = OffChooser[n - 1] =
            PlaceButton(GroupBox2, QStringLiteral("OFF ICO"), col.buttons, top + 25);
        tabOrder.insert(tabOrder.end(), {Edits[n], OnChooser[n - 1], OffChooser[n - 1]});
    }
    // The third column has only ten rows, the last ending at 576, so the serial number and Save
    // fit below it.
    PlaceLabel(GroupBox2, QStringLiteral("BOX SN:"), 739, 617);
    Edits[33] = PlaceEdit(GroupBox2, 780, 614, 227);
    Buttons[65] = Button65 = PlaceButton(GroupBox2, QStringLiteral("Save"), 1029, 612);
    OpenDialog1 = new TOpenDialog(this);
    using Handler = void (TForm2::*)();
    // Ordered by button number, not by channel: entry b - 1 belongs to button b, so channel 1's ON
    // button, number 3, gets Button3Click.
    static constexpr Handler kChoosers[64] = {
        &TForm2::Button1Click,  &TForm2::Button2Click,  &TForm2::Button3Click,  &TForm2::Button4Click,
        &TForm2::Button5Click,  &TForm2::Button6Click,  &TForm2::Button7Click,  &TForm2::Button8Click,
        &TForm2::Button9Click,  &TForm2::Button10Click, &TForm2::Button11Click, &TForm2::Button12Click,
        &TForm2::Button13Click, &TForm2::Button14Click, &TForm2::Button15Click, &TForm2::Button16Click,
        &TForm2::Button17Click, &TForm2::Button18Click, &TForm2::Button19Click, &TForm2::Button20Click,
        &TForm2::Button21Click, &TForm2::Button22Click, &TForm2::Button23Click, &TForm2::Button24Click,
        &TForm2::Button25Click, &TForm2::Button26Click, &TForm2::Button27Click, &TForm2::Button28Click,
        &TForm2::Button29Click, &TForm2::Button30Click, &TForm2::Button31Click, &TForm2::Button32Click,
        &TForm2::Button33Click, &TForm2::Button34Click, &TForm2::Button35Click, &TForm2::Button36Click,
        &TForm2::Button37Click, &TForm2::Button38Click, &TForm2::Button39Click, &TForm2::Button40Click,
        &TForm2::Button41Click, &TForm2::Button42Click, &TForm2::Button43Click, &TForm2::Button44Click,
        &TForm2::Button45Click, &TForm2::Button46Click, &TForm2::Button47Click, &TForm2::Button48Click,
        &TForm2::Button49Click, &TForm2::Button50Click, &TForm2::Button51Click, &TForm2::Button52Click,
        &TForm2::Button53Click, &TForm2::Button54Click, &TForm2::Button55Click, &TForm2::Button56Click,
        &TForm2::Button57Click, &TForm2::Button58Click, &TForm2::Button59Click, &TForm2::Button60Click,
        &TForm2::Button61Click, &TForm2::Button62Click, &TForm2::Button63Click, &TForm2::Button64Click,
    };
    for (int b = 1; b <= 64; ++b) Buttons[b]->OnClick = [this, h = kChoosers[b - 1]] { (this->*h)(); };
    Button65->OnClick = [this] { Button65Click(); };
    tabOrder.insert(tabOrder.end(), {Edits[33], Button65});
    // The list was gathered channel by channel as name, ON, OFF, so Tab follows the rows even
    // where the button numbers jump.
    ChainTabOrder(tabOrder);

    TEdit** named[] = {&Edit1,  &Edit2,  &Edit3,  &Edit4,  &Edit5,  &Edit6,  &Edit7,  &Edit8,  &Edit9,
                       &Edit10, &Edit11, &Edit12, &Edit13, &Edit14, &Edit15, &Edit16, &Edit17, &Edit18,
                       &Edit19, &Edit20, &Edit21, &Edit22, &Edit23, &Edit24, &Edit25, &Edit26, &Edit27,
                       &Edit28, &Edit29, &Edit30, &Edit31, &Edit32, &Edit33};
    // Edit33 is used by name below and in Button65Click, so the named members have to be set
    // before the fields are filled.
    for (int i = 0; i < 33; ++i) *named[i] = Edits[i + 1];
    TImage** namedImages[] = {&Image1,  &Image2,  &Image3,  &Image4,  &Image5,  &Image6,  &Image7,  &Image8,
                              &Image9,  &Image10, &Image11, &Image12, &Image13, &Image14, &Image15, &Image16,
                              &Image17, &Image18, &Image19, &Image20, &Image21, &Image22, &Image23, &Image24,
                              &Image25, &Image26, &Image27, &Image28, &Image29, &Image30, &Image31, &Image32,
                              &Image33, &Image34, &Image35, &Image36, &Image37, &Image38, &Image39, &Image40,
                              &Image41, &Image42, &Image43, &Image44, &Image45, &Image46, &Image47, &Image48,
                              &Image49, &Image50, &Image51, &Image52, &Image53, &Image54, &Image55, &Image56,
                              &Image57, &Image58, &Image59, &Image60, &Image61, &Image62, &Image63, &Image64};
    for (int i = 0; i < 64; ++i) *namedImages[i] = images[i + 1];

    TIniFile ini(SettingsPath());
    Edit33->setText(ini.ReadString(Settings::kNetwork, Settings::kSerialNumberKey, QString()));
    for (int n = 1; n <= Link::kChannelCount; ++n) {
        const QString key = Settings::ChannelNameKey(n);
        // The key is also the default: channel 5 without a stored name shows "Light5", and Save
        // then stores that text.
        Edits[n]->setText(ini.ReadString(Settings::kDeviceNames, key, key));
    }
    // The previews show the icons the main window loaded at start, OFF pictures first.
    for (int n = 1; n <= Link::kChannelCount; ++n)
        OffPreview[n - 1]->LoadFromFile(ResolveBesideExe(IconPath[Link::kChannelCount + n - 1]));
    // The ON paths fill the first half of IconPath: channel 5's ON icon is element 4, and its OFF
    // icon, loaded above, is element 36.
    for (int n = 1; n <= Link::kChannelCount; ++n)
        OnPreview[n - 1]->LoadFromFile(ResolveBesideExe(IconPath[n - 1]));
}

// Picks a picture for one channel, 1 to 32, and stores its path at once, without waiting for Save.
// Cancelling the file dialog changes nothing, and a refused path throws while the preview and the
// settings are still untouched.
void TForm2::ChooseIcon(int channel, bool on) {
    if (!OpenDialog1->Execute()) return;
    // A path that would read back changed is refused before anything changes: stored changed, it
    // would name another file, and the next start would fail to load it.
    const QString problem = IniValueProblem(OpenDialog1->FileName);
    if (!problem.isEmpty())
        throw Exception(
            QStringLiteral("This file's path cannot be stored in the settings file: %1").arg(problem));
    TImage* preview = on ? OnPreview[channel - 1] : OffPreview[channel - 1];
    preview->LoadFromFile(OpenDialog1->FileName);  // a file that cannot be shown is never stored
    // The write comes last, so an exception while the picture loads leaves the stored path as it
    // was.
    TIniFile ini(SettingsPath());
    ini.WriteString(Settings::kDeviceIcons, on ? Settings::OnIconKey(channel) : Settings::OffIconKey(channel),
                    OpenDialog1->FileName);
}

// Stores whatever stands in the fields, edited or not: one serial number and 32 names. An
// exception from the inner block skips hide(), so the dialog stays open with the entered text.
void TForm2::Button65Click() {
    {
        TIniFile ini(SettingsPath());
        ini.BeginUpdate();
        ini.WriteString(Settings::kNetwork, Settings::kSerialNumberKey, Edit33->text());
        for (int n = 1; n <= Link::kChannelCount; ++n)
            ini.WriteString(Settings::kDeviceNames, Settings::ChannelNameKey(n), Edits[n]->text());
        ini.UpdateFile();  // all keys in one replacement of the file, or none
    }
    hide();  // closing a dialog only hides it
}
