#include "mainwindow/Form5.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* owner) : TForm(QStringLiteral("IPCarmer View 4"), 930, 580, owner) {}
