#pragma once
// Starting the DNC program on its own, so that it outlives the launcher.

#include <QString>
#include <QStringList>

namespace tessellink {

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;

    // Starts `program` with exactly `arguments`, detached, in the launcher's working folder.
    // False with `error` filled when it could not be started.
    virtual bool Start(const QString& program, const QStringList& arguments, QString& error) = 0;
};

// The real starter: no shell between us and the program, so no character of a file name is
// ever taken as a quote, a variable or a second argument.
class DetachedStarter : public ProgramStarter {
public:
    bool Start(const QString& program, const QStringList& arguments, QString& error) override;
};

} // namespace tessellink
