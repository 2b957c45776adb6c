#pragma once
// "Timer-Config": the weekly timer schedule of the 32 outputs.
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class TForm6 : public TForm {
    Q_OBJECT
public:
    explicit TForm6(QWidget* owner = nullptr);

    TPageControl* PageControl1 = nullptr;  // Output1..Output16
    TPageControl* PageControl2 = nullptr;  // Output17..Output32
};

extern TForm6* Form6;
