// The main window's small commands: showing the other windows, exit, the tray's "Show", and the
// alarm-sound switch.
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "dialogs/Form4.h"
#include "dialogs/Form7.h"
#include "dialogs/Form8.h"
#include "mainwindow/Form1.h"
#include "schedule/ui/Form6.h"

void TForm1::N1Click() { Form3->Show(); }
void TForm1::config1Click() { Form2->Show(); }
void TForm1::Config2Click() { Form7->Show(); }
void TForm1::imer1Click() { Form6->Show(); }
void TForm1::N12Click() { Form4->Show(); }
void TForm1::N20Click() { Form8->Show(); }

void TForm1::Exit1Click() { close(); }
void TForm1::Exit2Click() { close(); }

void TForm1::Show1Click() { RestoreAndShow(); }

void TForm1::RestoreAndShow()
{
    const Qt::WindowStates sized = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (windowState() & sized) setWindowState(windowState() & ~sized);
    Show();
}

void TForm1::AlarmVoice1Click() { AlarmVoice1->SetChecked(!AlarmVoice1->Checked()); }
