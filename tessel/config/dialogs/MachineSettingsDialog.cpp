// The controls of the machine settings dialog and their four pages.

#include "tessel/config/dialogs/MachineSettingsDialog.h"

#include "tessel/config/dialogs/ByteTextValidator.h"
#include "tessel/config/dialogs/TriggerPictures.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/widgets/HelpKey.h"
#include "tessel/platform/widgets/StatusLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tessel {

namespace {

// Room for the device beside the port list; a longer path wraps onto the second line.
constexpr int kDeviceLabelWidth = 300;
constexpr int kDeviceLabelLines = 2;

template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text)
{
    auto* label = Named(new QLabel(text, parent), name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString English(const Message& m)
{
    return QString::fromUtf8(m.english);
}

QComboBox* PickList(QWidget* parent, const char* name, const QStringList& items)
{
    auto* list = Named(new QComboBox(parent), name);
    list->addItems(items);
    list->setEditable(false);   // pick-only: a typed value would have no stored number
    return list;
}

// A group holding one control.
QGroupBox* GroupOf(QWidget* parent, const char* name, const Message& title, QWidget* control)
{
    auto* box = Named(new QGroupBox(English(title), parent), name);
    auto* layout = new QVBoxLayout(box);
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

QLineEdit* TextEdit(QWidget* parent, const char* name, int maxLength = 0)
{
    auto* edit = Named(new QLineEdit(parent), name);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setValidator(new ByteTextValidator(edit));
    return edit;
}

// A folder is a file name: any character the system can show, no Latin-1 check.
QLineEdit* FolderEdit(QWidget* parent, const char* name)
{
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setMaxLength(kMaxFolderLength);
    return edit;
}

QLineEdit* DigitsEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setMaxLength(maxLength);
    // The key filter discards typed letters; this keeps pasted ones out as well.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

} // namespace

MachineSettingsDialog::MachineSettingsDialog(MachineConfig& machine, MachineSettingsContext context, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      machine(machine), context(std::move(context)), portMap(this->context.portMapPath)
{
    setObjectName(QStringLiteral("CfgFrm"));
    SetHelpContext(this, kHelpContext);

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    tabFiles = Named(new QWidget, "tabFiles");
    tabComm = Named(new QWidget, "tabComm");
    tabData = Named(new QWidget, "tabData");
    tabFilters = Named(new QWidget, "tabFilters");
    PageControl1->addTab(tabFiles, English(msg::PageFileSpecifications));
    PageControl1->addTab(tabComm, English(msg::PageCommunication));
    PageControl1->addTab(tabData, English(msg::PageDataSpecifications));
    PageControl1->addTab(tabFilters, English(msg::PageFilters));
    CreateFileSpecifications();
    CreateCommunication();
    CreateDataSpecifications();
    CreateFilters();

    cmdOK = Named(new QPushButton(English(msg::Ok), this), "cmdOK");
    cmdCancel = Named(new QPushButton(English(msg::Cancel), this), "cmdCancel");
    // Enter in an edit presses nothing: OK is not the default button. Esc is Cancel.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);   // not resizable

    connect(cmdOK, &QPushButton::clicked, this, &MachineSettingsDialog::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &MachineSettingsDialog::cmdCancelClick);
    connect(cmdBrowseDn, &QPushButton::clicked, this, &MachineSettingsDialog::cmdBrowseDnClick);
    connect(cmdBrowseUp, &QPushButton::clicked, this, &MachineSettingsDialog::cmdBrowseUpClick);
    connect(cboxProtocol, &QComboBox::currentIndexChanged, this, &MachineSettingsDialog::cboxProtocolChange);
    connect(cboxPort, &QComboBox::currentIndexChanged, this, &MachineSettingsDialog::cboxPortChange);
    connect(cmdDevice, &QPushButton::clicked, this, &MachineSettingsDialog::cmdDeviceClick);
    for (QLineEdit* edit : {txtDelay, txtLength})
        edit->installEventFilter(this);
    for (QLineEdit* edit : triggerEdits)
        edit->installEventFilter(this);

    pickDevice = [this](int comNumber, const QString& currentDevice) {
        return RunDevicePicker(comNumber, currentDevice);
    };
}

MachineSettingsDialog::~MachineSettingsDialog() = default;

void MachineSettingsDialog::CreateFileSpecifications()
{
    boxCapability = Named(new QGroupBox(English(msg::CapabilityGroup), tabFiles), "boxCapability");
    lblCapability = Label(boxCapability, "lblCapability", English(msg::CapabilityColumn));
    lblDirectory = Label(boxCapability, "lblDirectory", English(msg::DirectoryColumn));
    lblExtension = Label(boxCapability, "lblExtension", English(msg::ExtensionColumn));
    cbDownLoad = Named(new QCheckBox(English(msg::CapabilityDownload), boxCapability), "cbDownLoad");
    cbUpLoad = Named(new QCheckBox(English(msg::CapabilityUpload), boxCapability), "cbUpLoad");
    txtDirDn = FolderEdit(boxCapability, "txtDirDn");
    txtDirUp = FolderEdit(boxCapability, "txtDirUp");
    cmdBrowseDn = Named(new QPushButton(English(msg::Browse), boxCapability), "cmdBrowseDn");
    cmdBrowseUp = Named(new QPushButton(English(msg::Browse), boxCapability), "cmdBrowseUp");
    txtExtDn = TextEdit(boxCapability, "txtExtDn", kMaxExtensionLength);
    txtExtUp = TextEdit(boxCapability, "txtExtUp", kMaxExtensionLength);
    for (QLineEdit* dir : {txtDirDn, txtDirUp})
        dir->setMinimumWidth(260);
    for (QLineEdit* ext : {txtExtDn, txtExtUp})
        ext->setMaximumWidth(80);

    auto* grid = new QGridLayout(boxCapability);
    grid->addWidget(lblCapability, 0, 0);
    grid->addWidget(lblDirectory, 0, 1);
    grid->addWidget(lblExtension, 0, 3);
    grid->addWidget(cbDownLoad, 1, 0);
    grid->addWidget(txtDirDn, 1, 1);
    grid->addWidget(cmdBrowseDn, 1, 2);
    grid->addWidget(txtExtDn, 1, 3);
    grid->addWidget(cbUpLoad, 2, 0);
    grid->addWidget(txtDirUp, 2, 1);
    grid->addWidget(cmdBrowseUp, 2, 2);
    grid->addWidget(txtExtUp, 2, 3);

    auto* page = new QVBoxLayout(tabFiles);
    page->addWidget(boxCapability);
    page->addStretch();
}

void MachineSettingsDialog::CreateCommunication()
{
    boxCommunication = Named(new QGroupBox(English(msg::CommunicationGroup), tabComm), "boxCommunication");
    QStringList ports;
    for (int n = 1; n <= kPortItems; ++n)
        ports << QStringLiteral("COM %1").arg(n);
    QStringList speeds;
    for (int speed : kSpeedItems)
        speeds << QString::number(speed);

    cboxPort = PickList(nullptr, "cboxPort", ports);
    boxPort = Named(new QGroupBox(English(msg::CommPortGroup), boxCommunication), "boxPort");
    // The device's box keeps its size whatever the path: choosing another port then only
    // changes the text, never the size of the window, and the new device shows at once.
    lblDevice = Named(new StatusLabel(boxPort), "lblDevice");
    lblDevice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lblDevice->setMinimumWidth(kDeviceLabelWidth);
    lblDevice->setFixedHeight(kDeviceLabelLines * lblDevice->fontMetrics().lineSpacing());
    lblDeviceShared = Label(boxPort, "lblDeviceShared", QString());
    lblDeviceShared->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cmdDevice = Named(new QPushButton(QStringLiteral("Device..."), boxPort), "cmdDevice");
    {
        auto* grid = new QGridLayout(boxPort);
        cboxPort->setParent(boxPort);
        grid->addWidget(cboxPort, 0, 0);
        grid->addWidget(lblDevice, 0, 1);
        grid->addWidget(cmdDevice, 0, 2);
        grid->addWidget(lblDeviceShared, 1, 1, 1, 2);
        grid->setColumnStretch(1, 1);
    }
    cboxSpeed = PickList(nullptr, "cboxSpeed", speeds);
    boxSpeed = GroupOf(boxCommunication, "boxSpeed", msg::LineSpeedGroup, cboxSpeed);
    cboxDBits = PickList(nullptr, "cboxDBits", {"5", "6", "7", "8"});
    boxDBits = GroupOf(boxCommunication, "boxDBits", msg::DataBitsGroup, cboxDBits);
    cboxSBits = PickList(nullptr, "cboxSBits", {"1", "2"});
    boxSBits = GroupOf(boxCommunication, "boxSBits", msg::StopBitsGroup, cboxSBits);
    cboxParity = PickList(nullptr, "cboxParity",
                          {English(msg::ParityNone), English(msg::ParityOdd), English(msg::ParityEven)});
    boxParity = GroupOf(boxCommunication, "boxParity", msg::ParityGroup, cboxParity);
    cboxHandshake = PickList(nullptr, "cboxHandshake",
                             {English(msg::HandshakeNone), English(msg::HandshakeXonXoff),
                              English(msg::HandshakeHardware), English(msg::HandshakeBoth)});
    boxHandshake = GroupOf(boxCommunication, "boxHandshake", msg::HandshakingGroup, cboxHandshake);
    cboxProtocol = PickList(nullptr, "cboxProtocol",
                            {English(msg::ProtocolAscii), English(msg::ProtocolXmodem),
                             English(msg::ProtocolXmodemCrc), English(msg::ProtocolXmodem1K)});
    boxProtocol = GroupOf(boxCommunication, "boxProtocol", msg::ProtocolGroup, cboxProtocol);
    txtDelay = DigitsEdit(nullptr, "txtDelay", kMaxDelayDigits);
    txtDelay->setText(QStringLiteral("0"));
    boxDelay = GroupOf(boxCommunication, "boxDelay", msg::BlockDelayGroup, txtDelay);

    auto* grid = new QGridLayout(boxCommunication);
    grid->addWidget(boxPort, 0, 0, 1, 3);
    grid->addWidget(boxSpeed, 1, 0);
    grid->addWidget(boxDBits, 1, 1);
    grid->addWidget(boxSBits, 1, 2);
    grid->addWidget(boxParity, 2, 0);
    grid->addWidget(boxHandshake, 2, 1);
    grid->addWidget(boxProtocol, 2, 2);
    grid->addWidget(boxDelay, 3, 0);

    auto* page = new QVBoxLayout(tabComm);
    page->addWidget(boxCommunication);
    page->addStretch();
}

void MachineSettingsDialog::CreateDataSpecifications()
{
    cboxEOB = PickList(nullptr, "cboxEOB", {"CRLF", "CR", "LF"});
    boxEOB = GroupOf(tabData, "boxEOB", msg::EobGroup, cboxEOB);
    cboxCharCode = PickList(nullptr, "cboxCharCode", {"ASCII", "EIA"});
    boxCharCode = GroupOf(tabData, "boxCharCode", msg::CharCodeGroup, cboxCharCode);

    boxTriggers = Named(new QGroupBox(English(msg::TriggerStringsGroup), tabData), "boxTriggers");
    lblTrigDownload = Label(boxTriggers, "lblTrigDownload", English(msg::CapabilityDownload));
    lblTrigUpload = Label(boxTriggers, "lblTrigUpload", English(msg::CapabilityUpload));
    const Message rows[4] = {msg::TriggerStartTitle, msg::TriggerReadyTitle, msg::TriggerStopTitle, msg::TriggerEndTitle};
    const char* rowNames[4] = {"lblStart", "lblReady", "lblStop", "lblEnd"};
    for (int r = 0; r < 4; ++r)
        lblTrigRows[size_t(r)] = Label(boxTriggers, rowNames[r], English(rows[r]));
    const char* editNames[8] = {"txtDStart", "txtDReady", "txtDStop", "txtDEnd",
                                "txtUStart", "txtUReady", "txtUStop", "txtUEnd"};
    for (int tag = 0; tag < 8; ++tag) {
        QLineEdit* edit = TextEdit(boxTriggers, editNames[tag]);
        edit->setFrame(false);
        edit->setProperty("Tag", tag);
        triggerEdits[size_t(tag)] = edit;
    }
    txtDStart = triggerEdits[0]; txtDReady = triggerEdits[1]; txtDStop = triggerEdits[2]; txtDEnd = triggerEdits[3];
    txtUStart = triggerEdits[4]; txtUReady = triggerEdits[5]; txtUStop = triggerEdits[6]; txtUEnd = triggerEdits[7];

    pictures = Named(new QStackedWidget(boxTriggers), "pictures");
    picDown = Label(pictures, "picDown", QString());
    picUp = Label(pictures, "picUp", QString());
    picNone = Label(pictures, "picNone", QString());
    picDown->setPixmap(DrawTriggerPicture(TriggerArrow::ToMachine));
    picUp->setPixmap(DrawTriggerPicture(TriggerArrow::ToComputer));
    picNone->setPixmap(DrawTriggerPicture(TriggerArrow::None));
    for (QLabel* picture : {picDown, picUp, picNone})
        pictures->addWidget(picture);
    pictures->setFixedSize(kTriggerPictureWidth, kTriggerPictureHeight);
    pictures->setCurrentWidget(picNone);

    auto* grid = new QGridLayout(boxTriggers);
    grid->addWidget(pictures, 0, 0);
    grid->addWidget(lblTrigDownload, 0, 1);
    grid->addWidget(lblTrigUpload, 0, 2);
    for (int r = 0; r < 4; ++r) {
        grid->addWidget(lblTrigRows[size_t(r)], r + 1, 0);
        grid->addWidget(triggerEdits[size_t(r)], r + 1, 1);
        grid->addWidget(triggerEdits[size_t(r + 4)], r + 1, 2);
    }

    boxLeader = Named(new QGroupBox(English(msg::LeaderGroup), tabData), "boxLeader");
    cboxLeader = Named(new QCheckBox(English(msg::PunchLeader), boxLeader), "cboxLeader");
    cboxTrailer = Named(new QCheckBox(English(msg::PunchTrailer), boxLeader), "cboxTrailer");
    txtLength = DigitsEdit(boxLeader, "txtLength", kMaxLeaderDigits);
    txtLength->setMaximumWidth(30);
    lblLength = Label(boxLeader, "lblLength", English(msg::LeaderLength));
    {
        auto* row = new QHBoxLayout(boxLeader);
        row->addWidget(cboxLeader);
        row->addWidget(cboxTrailer);
        row->addStretch();
        row->addWidget(txtLength);
        row->addWidget(lblLength);
    }

    lblHint = Label(tabData, "lblHint", QString());
    lblHint->setWordWrap(true);
    lblHint->setMinimumHeight(lblHint->fontMetrics().lineSpacing() * 2);

    auto* top = new QHBoxLayout;
    top->addWidget(boxEOB);
    top->addWidget(boxCharCode);
    auto* page = new QVBoxLayout(tabData);
    page->addLayout(top);
    page->addWidget(boxTriggers);
    page->addWidget(boxLeader);
    page->addWidget(lblHint);
    page->addStretch();
}

void MachineSettingsDialog::CreateFilters()
{
    struct FilterGroup {
        QGroupBox*& box;
        const char* boxName;
        const Message& title;
        QCheckBox*& nulls;
        QCheckBox*& spaces;
        QCheckBox*& comments;
        const char* names[3];
        QLabel*& label;
        const char* labelName;
        QLineEdit*& edit;
        const char* editName;
    };
    FilterGroup groups[2] = {
        {boxFilterDn, "boxFilterDn", msg::DownloadFilterGroup, cboxDNulls, cboxDSpaces, cboxDComments,
         {"cboxDNulls", "cboxDSpaces", "cboxDComments"}, lblCharsDn, "lblCharsDn", txtCFilterDn, "txtCFilterDn"},
        {boxFilterUp, "boxFilterUp", msg::UploadFilterGroup, cboxUNulls, cboxUSpaces, cboxUComments,
         {"cboxUNulls", "cboxUSpaces", "cboxUComments"}, lblCharsUp, "lblCharsUp", txtCFilterUp, "txtCFilterUp"},
    };
    auto* page = new QVBoxLayout(tabFilters);
    for (FilterGroup& g : groups) {
        g.box = Named(new QGroupBox(English(g.title), tabFilters), g.boxName);
        g.nulls = Named(new QCheckBox(English(msg::FilterNulls), g.box), g.names[0]);
        g.spaces = Named(new QCheckBox(English(msg::FilterSpaces), g.box), g.names[1]);
        g.comments = Named(new QCheckBox(English(msg::FilterComments), g.box), g.names[2]);
        g.label = Label(g.box, g.labelName, English(msg::FilterCharacters));
        g.edit = TextEdit(g.box, g.editName);
        auto* grid = new QGridLayout(g.box);
        grid->addWidget(g.nulls, 0, 0);
        grid->addWidget(g.spaces, 0, 1);
        grid->addWidget(g.comments, 0, 2);
        grid->addWidget(g.label, 1, 0);
        grid->addWidget(g.edit, 1, 1, 1, 2);
        page->addWidget(g.box);
    }
    page->addStretch();
}

} // namespace tessel
