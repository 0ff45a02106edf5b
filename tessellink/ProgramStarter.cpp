#include "tessellink/ProgramStarter.h"

#include <QProcess>

namespace tessellink {

bool DetachedStarter::Start(const QString& program, const QStringList& arguments, QString& error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return true;
    error = process.errorString();
    return false;
}

} // namespace tessellink
