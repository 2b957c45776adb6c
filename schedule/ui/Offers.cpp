// What the timer window does for the other windows (common/ui/Windows.h).
#include "common/ui/Windows.h"
#include "schedule/ui/Form6.h"

void ShowTimerOutputs17To32(bool visible) {
    if (Form6) Form6->PageControl2->setVisible(visible);
}
