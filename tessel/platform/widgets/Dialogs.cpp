#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/platform/widgets/QtDialogs.h"

namespace tessel {

namespace {
Dialogs*& Installed()
{
    static Dialogs* installed = nullptr;
    return installed;
}
} // namespace

Dialogs& AppDialogs()
{
    static QtDialogs qtDialogs;
    Dialogs* installed = Installed();
    return installed ? *installed : qtDialogs;
}

void SetAppDialogs(Dialogs* dialogs)
{
    Installed() = dialogs;
}

} // namespace tessel
