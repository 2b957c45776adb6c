/*
 * Builds a window holding four camera viewers of equal size in a two-by-two grid. The constructor
 * only creates and places them, keeping each pointer in its member for the code that sets the
 * viewers up.
 */
#include "mainwindow/Form5.h"

#include "platform/ui/AxRemote.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* owner) : TForm(QStringLiteral("IPCarmer View 4"), 844, 660, owner) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    struct Place {
        TAxRemote** viewer;
        const char* name;
        int left, top;
    };
    const Place places[] = {{&AxRemote1, "AxRemote1", 16, 8},
                            {&AxRemote2, "AxRemote2", 16, 335},
                            {&AxRemote3, "AxRemote3", 433, 8},
                            {&AxRemote4, "AxRemote4", 433, 335}};
    for (const Place& p : places) {
        auto* viewer = new TAxRemote(Client());
        viewer->setObjectName(QLatin1String(p.name));
        // The left column ends at 16 + 388 = 404, 29 pixels before the right one at 433.
        viewer->setGeometry(p.left, p.top, 388, 305);
        *p.viewer = viewer;
    }
}
