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

QString FileFilter(const QString& name, const QStringList& patterns)
{
    QStringList both;
    for (const QString& pattern : patterns) {
        for (const QString& form : {pattern.toLower(), pattern.toUpper()})
            if (!both.contains(form))
                both << form;
    }
    return name + QStringLiteral(" (") + both.join(QLatin1Char(' ')) + QLatin1Char(')');
}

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
