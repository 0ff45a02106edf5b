#pragma once
// Which machines the service serves: the machine configuration Tessel reads (-c), and
// tesseld.conf, an INI file with a section per machine, named as the machine is:
//     [Mill 1]
//     served=true
//     line=/dev/ttyUSB12
// A machine without a section, or with served=false, is left to the window. `line` names the
// device the service opens for the machine, in place of the port map's device for its COM
// number: a shop with more lines than COM 1 to COM 9 serves the others this way.
//
// Transfers the control starts by itself, each switched on for the machine in its section:
//     auto_receive=true        a program punched while the line is idle is received and kept
//                              in the upload folder, named from its program number
//     name_prefix=O            the file's name: the prefix, the number padded with zeros to
//     name_padding=4           name_padding digits, then name_extension (default: the
//     name_extension=nc        machine's upload extension); a program without a number is
//                              kept as UNNAMED_<machine>_<date-time>
//     backups=5                a file received again keeps the old one as <name>.1, .2, ...
//                              up to this many; 0 replaces it
//     remote_request=true      a program punched under the request number asks for programs
//                              of the download folder by comments: (PRG=1234), (REQ 1234),
//                              (PRG=DIRLIST) for the list; a program that is no request is
//                              kept as auto_receive keeps it
//     request_number=O9999
//     request_match=number     number: the file's name, or the program number with the
//                              download extension; exact: the file's name only
//     request_delay_ms=5000    before each answer goes out: time to switch the control to input
//     answer_refusals=false    a refused request is answered with a comment program saying
//                              why (off: a control not waiting for input must not get it)
//     end_of_file_ms=9900      the quiet on the line that ends a received program
// Both need the ASCII protocol.

#include "tessel/config/MachineConfig.h"
#include "tesseld/ControlOptions.h"

#include <QString>
#include <vector>

namespace tessel {

struct ServedEntry {
    int index = 0;   // the machine's record in the configuration
    MachineConfig machine;
    QString line;    // the device tesseld.conf names; empty: the port map's
    ControlOptions control;
};

struct ServedList {
    std::vector<ServedEntry> machines;
    QString error;   // the configuration could not be read; nothing is served
    QStringList notes;   // settings that could not be used, for the log
};

ServedList ReadServedMachines(const QString& configPath, const QString& servicePath);

} // namespace tessel
