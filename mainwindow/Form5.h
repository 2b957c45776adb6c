#pragma once
// "IPCarmer View 4": the four-camera view window.
#include "platform/ui/Form.h"

class TForm5 : public TForm {
    Q_OBJECT
public:
    explicit TForm5(QWidget* owner = nullptr);
};

extern TForm5* Form5;
