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

#include <algorithm>

namespace tessel {

namespace {

QString English(const Message& m) { return QString::fromLatin1(m.english); }

// The row under the settings lists: the display options, the check boxes, two columns of buttons.
constexpr int kLowTop = 258;
constexpr int kOptionsWidth = 196;
constexpr int kChecksWidth = 110;
constexpr int kButtonWidth = 126;
constexpr int kGap = 10;
constexpr int kOptionIndent = 8;

int WidestHint(std::initializer_list<QWidget*> widgets)
{
    int widest = 0;
    for (QWidget* w : widgets)
        widest = std::max(widest, w->sizeHint().width());
    return widest;
}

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
    txtTerm->setGeometry(0, 0, kClientWidth, kViewHeight);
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

    boxCC = MakeGroup(this, "boxCC", msg::ControlDisplayGroup, QRect(2, kLowTop, kOptionsWidth, 74));
    optStd = MakeOption(boxCC, "optStd", msg::ControlStandard, 16);
    optExp = MakeOption(boxCC, "optExp", msg::ControlExpand, 34);
    optNone = MakeOption(boxCC, "optNone", msg::HandshakeNone, 52);
    optStd->setChecked(true);

    cbCRLFout = MakeCheck(this, "cbCRLFout", msg::CrlfOut, QRect(208, kLowTop + 6, kChecksWidth, 20), true);
    cbEcho = MakeCheck(this, "cbEcho", msg::Echo, QRect(208, kLowTop + 28, kChecksWidth, 20), true);
    cbLogOut = MakeCheck(this, "cbLogOut", msg::LogOutput, QRect(208, kLowTop + 50, kChecksWidth, 20), false);

    cmdOpenPort = MakeButton(this, "cmdOpenPort", msg::OpenPort, QRect(330, kLowTop + 6, kButtonWidth, 28));
    cmdClosePort = MakeButton(this, "cmdClosePort", msg::ClosePort, QRect(330, kLowTop + 42, kButtonWidth, 28));
    cmdClear = MakeButton(this, "cmdClear", msg::ClearText, QRect(466, kLowTop + 6, kButtonWidth, 28));
    cmdClose = MakeButton(this, "cmdClose", msg::Close, QRect(466, kLowTop + 42, kButtonWidth, 28));
    cmdClosePort->setEnabled(false);
    LayOutLowRow();

    CreateDiagnosisLine();

    connect(cmdOpenPort, &QPushButton::clicked, this, &TerminalWindow::cmdOpenPortClick);
    connect(cmdClosePort, &QPushButton::clicked, this, &TerminalWindow::cmdClosePortClick);
    connect(cmdClear, &QPushButton::clicked, this, &TerminalWindow::cmdClearClick);
    connect(cmdClose, &QPushButton::clicked, this, &TerminalWindow::cmdCloseClick);
    for (QAbstractButton* option : std::initializer_list<QAbstractButton*>{optStd, optExp, optNone, cbCRLFout, cbEcho, cbLogOut})
        connect(option, &QAbstractButton::clicked, this, &TerminalWindow::optStdClick);
}

void TerminalWindow::LayOutLowRow()
{
    // Each caption shows whole, in the system's type and in a language file's words: the
    // groups grow to their texts and the buttons keep to the right edge.
    const int optionsWidth = std::max(kOptionsWidth, WidestHint({optStd, optExp, optNone}) + 2 * kOptionIndent);
    boxCC->setGeometry(2, kLowTop, optionsWidth, boxCC->height());
    for (QWidget* option : {optStd, optExp, optNone})
        option->setGeometry(kOptionIndent, option->y(), optionsWidth - 2 * kOptionIndent, option->height());
    const int checksLeft = boxCC->geometry().right() + kGap;
    const int checksWidth = std::max(kChecksWidth, WidestHint({cbCRLFout, cbEcho, cbLogOut}));
    for (QWidget* check : {cbCRLFout, cbEcho, cbLogOut})
        check->setGeometry(checksLeft, check->y(), checksWidth, check->height());
    const int buttonsLeft = std::max(330, checksLeft + checksWidth + kGap);
    const int buttonWidth = std::max({(kClientWidth - 8 - buttonsLeft - kGap) / 2,
                                      WidestHint({cmdOpenPort, cmdClosePort, cmdClear, cmdClose})});
    const int columns[] = {kClientWidth - 8 - 2 * buttonWidth - kGap, kClientWidth - 8 - buttonWidth};
    cmdOpenPort->setGeometry(columns[0], cmdOpenPort->y(), buttonWidth, cmdOpenPort->height());
    cmdClosePort->setGeometry(columns[0], cmdClosePort->y(), buttonWidth, cmdClosePort->height());
    cmdClear->setGeometry(columns[1], cmdClear->y(), buttonWidth, cmdClear->height());
    cmdClose->setGeometry(columns[1], cmdClose->y(), buttonWidth, cmdClose->height());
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
    LayOutLowRow();
    replaceItems(cboxParity, msg::ParityNone.number);
    replaceItems(cboxHandshake, msg::HandshakeNone.number);
    if (HasMessage(msg::InMarker.number))
        inMarker = MessageText(msg::InMarker.number);
    if (HasMessage(msg::OutMarker.number))
        outMarker = MessageText(msg::OutMarker.number);
}

} // namespace tessel
