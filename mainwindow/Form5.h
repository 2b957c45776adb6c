#pragma once
// "IPCarmer View 4": the four-camera view window, cameras 1 and 2 in the left column, 3 and 4 in
// the right.
#include "common/ui/Windows.h"
#include "platform/ui/Form.h"

class TAxRemote;

class TForm5 : public TForm {
    Q_OBJECT
public:
    explicit TForm5(QWidget* owner = nullptr);

    // No caption here starts a handler: "Camera View 4" (TForm1::N42Click) sets the viewers up and
    // shows the window.
    TAxRemote* AxRemote1 = nullptr;
    TAxRemote* AxRemote2 = nullptr;
    TAxRemote* AxRemote3 = nullptr;
    TAxRemote* AxRemote4 = nullptr;
};
