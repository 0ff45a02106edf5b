// The terminal window's controls and their places on the fixed-size form.

#include "tessel/terminal/TerminalWindow.h"

#include "tessel/lang/MessageCatalogue.h"
#include "tessel/lang/MessageTable.h"
#include "tessel/platform/widgets/ControlText.h"
#include "tessel/terminal/TerminalView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace tessel {

namespace {

QString English(const Message& m) { return QString::fromLatin1(m.english); }

QComboBox* MakeList(QGroupBox* box, const char* name, const QStringList& items)
{
    auto* list = new QComboBox(box);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);   // pick-only
    list->addItems(items);
    list->setGeometry(6, 18, box->width() - 12, 24);
    return list;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const Message& title, const QRect& place)
{
    auto* box = new QGroupBox(English(title), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const Message& caption, const QRect& place)
{
    auto* button = new QPushButton(English(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->setGeometry(place);
    return button;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const Message& caption, const QRect& place, bool checked)
{
    auto* box = new QCheckBox(English(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    box->setChecked(checked);
    return box;
}

QRadioButton* MakeOption(QGroupBox* parent, const char* name, const Message& caption, int top)
{
    auto* option = new QRadioButton(English(caption), parent);
    option->setObjectName(QString::fromLatin1(name));
    option->setGeometry(8, top, parent->width() - 16, 20);
    return option;
}

} // namespace

void TerminalWindow::CreateControls()
{
    txtTerm = new TerminalView(this);
    txtTerm->setObjectName(QStringLiteral("txtTerm"));
    txtTerm->setGeometry(0, 0, kClientWidth, 200);
    txtTerm->installEventFilter(this);

    // The six settings lists side by side under the view.
    constexpr int listTop = 204;
    constexpr int listWidth = kClientWidth / 6;
    const auto place = [](int column) { return QRect(column * listWidth + 2, listTop, listWidth - 4, 48); };
    boxPort = MakeGroup(this, "boxPort", msg::CommPortGroup, place(0));
    boxSpeed = MakeGroup(this, "boxSpeed", msg::LineSpeedGroup, place(1));
    boxDBits = MakeGroup(this, "boxDBits", msg::DataBitsGroup, place(2));
    boxSBits = MakeGroup(this, "boxSBits", msg::StopBitsGroup, place(3));
    boxParity = MakeGroup(this, "boxParity", msg::ParityGroup, place(4));
    boxHandshake = MakeGroup(this, "boxHandshake", msg::HandshakingGroup, place(5));
    QStringList ports;
    for (int n = 1; n <= 9; ++n)
        ports.append(QStringLiteral("COM %1").arg(n));
    cboxPort = MakeList(boxPort, "cboxPort", ports);
    cboxSpeed = MakeList(boxSpeed, "cboxSpeed", TerminalSpeedItems());
    cboxDBits = MakeList(boxDBits, "cboxDBits", {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    cboxSBits = MakeList(boxSBits, "cboxSBits", {QStringLiteral("1"), QStringLiteral("2")});
    cboxParity = MakeList(boxParity, "cboxParity",
                          {English(msg::ParityNone), English(msg::ParityOdd), English(msg::ParityEven)});
    cboxHandshake = MakeList(boxHandshake, "cboxHandshake",
                             {English(msg::HandshakeNone), English(msg::HandshakeXonXoff),
                              English(msg::HandshakeHardware), English(msg::HandshakeBoth)});

    constexpr int lowTop = 258;
    boxCC = MakeGroup(this, "boxCC", msg::ControlDisplayGroup, QRect(2, lowTop, 196, 74));
    optStd = MakeOption(boxCC, "optStd", msg::ControlStandard, 16);
    optExp = MakeOption(boxCC, "optExp", msg::ControlExpand, 34);
    optNone = MakeOption(boxCC, "optNone", msg::HandshakeNone, 52);
    optStd->setChecked(true);

    cbCRLFout = MakeCheck(this, "cbCRLFout", msg::CrlfOut, QRect(208, lowTop + 6, 110, 20), true);
    cbEcho = MakeCheck(this, "cbEcho", msg::Echo, QRect(208, lowTop + 28, 110, 20), true);
    cbLogOut = MakeCheck(this, "cbLogOut", msg::LogOutput, QRect(208, lowTop + 50, 110, 20), false);

    cmdOpenPort = MakeButton(this, "cmdOpenPort", msg::OpenPort, QRect(330, lowTop + 6, 126, 28));
    cmdClosePort = MakeButton(this, "cmdClosePort", msg::ClosePort, QRect(330, lowTop + 42, 126, 28));
    cmdClear = MakeButton(this, "cmdClear", msg::ClearText, QRect(466, lowTop + 6, 126, 28));
    cmdClose = MakeButton(this, "cmdClose", msg::Close, QRect(466, lowTop + 42, 126, 28));
    cmdClosePort->setEnabled(false);

    connect(cmdOpenPort, &QPushButton::clicked, this, &TerminalWindow::cmdOpenPortClick);
    connect(cmdClosePort, &QPushButton::clicked, this, &TerminalWindow::cmdClosePortClick);
    connect(cmdClear, &QPushButton::clicked, this, &TerminalWindow::cmdClearClick);
    connect(cmdClose, &QPushButton::clicked, this, &TerminalWindow::cmdCloseClick);
    for (QAbstractButton* option : std::initializer_list<QAbstractButton*>{optStd, optExp, optNone, cbCRLFout, cbEcho, cbLogOut})
        connect(option, &QAbstractButton::clicked, this, &TerminalWindow::optStdClick);
}

void TerminalWindow::ApplyLanguage()
{
    inMarker = English(msg::InMarker);
    outMarker = English(msg::OutMarker);
    if (!host.languageLoaded)
        return;
    const std::pair<QObject*, int> captions[] = {
        {this, msg::TerminalCaption.number},      {cmdOpenPort, msg::OpenPort.number},
        {cmdClosePort, msg::ClosePort.number},    {cmdClear, msg::ClearText.number},
        {cmdClose, msg::Close.number},            {boxParity, msg::ParityGroup.number},
        {boxDBits, msg::DataBitsGroup.number},    {boxPort, msg::CommPortGroup.number},
        {boxHandshake, msg::HandshakingGroup.number}, {boxSBits, msg::StopBitsGroup.number},
        {boxSpeed, msg::LineSpeedGroup.number},   {boxCC, msg::ControlDisplayGroup.number},
        {optStd, msg::ControlStandard.number},    {optExp, msg::ControlExpand.number},
        {optNone, msg::HandshakeNone.number},     {cbCRLFout, msg::CrlfOut.number},
        {cbEcho, msg::Echo.number},               {cbLogOut, msg::LogOutput.number},
    };
    for (const auto& [control, number] : captions)
        ReplaceCaption(control, number);
    const auto replaceItems = [](QComboBox* list, int firstNumber) {
        for (int i = 0; i < list->count(); ++i) {
            if (HasMessage(firstNumber + i))
                list->setItemText(i, MessageText(firstNumber + i));
        }
    };
    replaceItems(cboxParity, msg::ParityNone.number);
    replaceItems(cboxHandshake, msg::HandshakeNone.number);
    if (HasMessage(msg::InMarker.number))
        inMarker = MessageText(msg::InMarker.number);
    if (HasMessage(msg::OutMarker.number))
        outMarker = MessageText(msg::OutMarker.number);
}

} // namespace tessel
