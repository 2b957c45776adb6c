// PLACEHOLDER construction so the program links while the timer window is written.
#include "schedule/ui/Form6.h"

TForm6* Form6 = nullptr;

TForm6::TForm6(QWidget* owner) : TForm(QStringLiteral("Timer-Config"), 640, 480, owner) {
    PageControl1 = new TPageControl(Client());
    PageControl2 = new TPageControl(Client());
}
