// The machine settings dialog's handlers: show, OK, Cancel, Browse, the protocol rule, the
// key filter of the number edits and the trigger edits' pictures and hints.

#include "tessel/config/dialogs/MachineSettingsDialog.h"

#include "tessel/lang/MessageCatalogue.h"
#include "tessel/lang/MessageTable.h"
#include "tessel/platform/widgets/ControlText.h"
#include "tessel/platform/widgets/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>

namespace tessel {

namespace {

constexpr char kBackspace = 8;

void ReplaceItem(QComboBox* list, int index, int number)
{
    if (HasMessage(number))
        list->setItemText(index, MessageText(number));
}

void ReplaceItems(QComboBox* list, int firstNumber)
{
    for (int i = 0; i < list->count(); ++i)
        ReplaceItem(list, i, firstNumber + i);
}

// A list shows no item for a stored value it does not offer.
void Select(QComboBox* list, int index)
{
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// The edit's limit is on typing: a value from the file, or a folder from the picker, that is
// longer is shown whole, and OK saves it whole.
void ShowWhole(QLineEdit* edit, const QString& text, int typingLimit)
{
    edit->setMaxLength(std::max(typingLimit, int(text.size())));
    edit->setText(text);
}

QString WithoutColon(QString text)
{
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.remove(QLatin1Char('&'));
}

} // namespace

void MachineSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!filled) {
        filled = true;
        FormShow();
    }
}

void MachineSettingsDialog::FormShow()
{
    for (size_t tag = 0; tag < hintText.size(); ++tag)
        hintText[tag] = QString::fromUtf8(msg::TriggerHints[tag].english);
    if (context.languageLoaded)
        ApplyLanguage();
    PageControl1->setCurrentIndex(0);
    ShowValues(FillSettingsValues(machine));
    cboxProtocolChange();
    ShowPortDevice();
}

void MachineSettingsDialog::ApplyLanguage()
{
    ReplaceCaption(cmdOK, msg::Ok.number);
    ReplaceCaption(cmdCancel, msg::Cancel.number);
    const Message pages[4] = {msg::PageFileSpecifications, msg::PageCommunication,
                              msg::PageDataSpecifications, msg::PageFilters};
    for (int page = 0; page < 4; ++page) {
        if (HasMessage(pages[page].number))
            PageControl1->setTabText(page, MessageText(pages[page].number));
    }
    for (size_t tag = 0; tag < hintText.size(); ++tag) {
        if (HasMessage(msg::TriggerHints[tag].number))
            hintText[tag] = MessageText(msg::TriggerHints[tag].number);
    }
    const struct { QObject* control; int number; } captions[] = {
        {cbDownLoad, 285}, {lblTrigDownload, 285}, {cbUpLoad, 286}, {lblTrigUpload, 286},
        {cmdBrowseDn, 54}, {cmdBrowseUp, 54},
        {boxCapability, 305}, {lblDirectory, 306}, {lblExtension, 307}, {lblCapability, 335},
        {boxCommunication, 298}, {boxParity, 299}, {boxDBits, 300}, {boxPort, 301},
        {boxHandshake, 302}, {boxSBits, 303}, {boxSpeed, 304}, {boxDelay, 333}, {boxProtocol, 334},
        {lblTrigRows[0], 281}, {lblTrigRows[1], 282}, {lblTrigRows[2], 283}, {lblTrigRows[3], 284},
        {boxEOB, 287}, {boxCharCode, 288}, {boxLeader, 294}, {cboxLeader, 295}, {cboxTrailer, 296},
        {lblLength, 297}, {boxTriggers, 308}, {boxFilterDn, 289}, {boxFilterUp, 332},
        {cboxDNulls, 290}, {cboxUNulls, 290}, {cboxDSpaces, 291}, {cboxUSpaces, 291},
        {cboxDComments, 292}, {cboxUComments, 292}, {lblCharsDn, 293}, {lblCharsUp, 293},
    };
    for (const auto& c : captions)
        ReplaceCaption(c.control, c.number);
    // Items are replaced in place, so the stored indexes keep their meaning.
    ReplaceItems(cboxParity, msg::ParityNone.number);
    ReplaceItems(cboxHandshake, msg::HandshakeNone.number);
    ReplaceItems(cboxProtocol, msg::ProtocolAscii.number);
}

void MachineSettingsDialog::ShowValues(const MachineSettingsValues& v)
{
    cbDownLoad->setChecked(v.download);
    cbUpLoad->setChecked(v.upload);
    ShowWhole(txtExtDn, v.extDn, kMaxExtensionLength);
    ShowWhole(txtExtUp, v.extUp, kMaxExtensionLength);
    ShowWhole(txtDirDn, v.dirDn, kMaxFolderLength);
    ShowWhole(txtDirUp, v.dirUp, kMaxFolderLength);
    Select(cboxPort, v.portIndex);
    Select(cboxSpeed, v.speedIndex);
    Select(cboxDBits, v.dataBitsIndex);
    Select(cboxSBits, v.stopBitsIndex);
    Select(cboxParity, v.parityIndex);
    Select(cboxHandshake, v.handshakeIndex);
    Select(cboxProtocol, v.protocolIndex);
    ShowWhole(txtDelay, v.delay, kMaxDelayDigits);
    Select(cboxEOB, v.eobIndex);
    Select(cboxCharCode, v.charCodeIndex);
    for (size_t tag = 0; tag < triggerEdits.size(); ++tag)
        triggerEdits[tag]->setText(v.triggers[tag]);
    cboxLeader->setChecked(v.punchLeader);
    cboxTrailer->setChecked(v.punchTrailer);
    ShowWhole(txtLength, v.length, kMaxLeaderDigits);
    cboxDNulls->setChecked(v.downNulls);
    cboxDSpaces->setChecked(v.downSpaces);
    cboxDComments->setChecked(v.downComments);
    cboxUNulls->setChecked(v.upNulls);
    cboxUSpaces->setChecked(v.upSpaces);
    cboxUComments->setChecked(v.upComments);
    txtCFilterDn->setText(v.filterDn);
    txtCFilterUp->setText(v.filterUp);
}

MachineSettingsValues MachineSettingsDialog::ReadControls() const
{
    MachineSettingsValues v;
    v.download = cbDownLoad->isChecked();
    v.upload = cbUpLoad->isChecked();
    v.extDn = txtExtDn->text();
    v.extUp = txtExtUp->text();
    v.dirDn = txtDirDn->text();
    v.dirUp = txtDirUp->text();
    v.portIndex = cboxPort->currentIndex();
    v.speedIndex = cboxSpeed->currentIndex();
    v.dataBitsIndex = cboxDBits->currentIndex();
    v.stopBitsIndex = cboxSBits->currentIndex();
    v.parityIndex = cboxParity->currentIndex();
    v.handshakeIndex = cboxHandshake->currentIndex();
    v.protocolIndex = cboxProtocol->currentIndex();
    v.delay = txtDelay->text();
    v.eobIndex = cboxEOB->currentIndex();
    v.charCodeIndex = cboxCharCode->currentIndex();
    for (size_t tag = 0; tag < triggerEdits.size(); ++tag)
        v.triggers[tag] = triggerEdits[tag]->text();
    v.punchLeader = cboxLeader->isChecked();
    v.punchTrailer = cboxTrailer->isChecked();
    v.length = txtLength->text();
    v.downNulls = cboxDNulls->isChecked();
    v.downSpaces = cboxDSpaces->isChecked();
    v.downComments = cboxDComments->isChecked();
    v.upNulls = cboxUNulls->isChecked();
    v.upSpaces = cboxUSpaces->isChecked();
    v.upComments = cboxUComments->isChecked();
    v.filterDn = txtCFilterDn->text();
    v.filterUp = txtCFilterUp->text();
    return v;
}

void MachineSettingsDialog::cboxProtocolChange()
{
    const bool enabled = LineBitsEnabled(cboxProtocol->currentIndex());
    cboxDBits->setEnabled(enabled);
    cboxSBits->setEnabled(enabled);
    cboxParity->setEnabled(enabled);
}

void MachineSettingsDialog::cmdOKClick()
{
    MachineSettingsValues values = ReadControls();
    const SettingsCheck check = CheckSettingsValues(values);
    if (!check.ok()) {
        Refuse(check);
        return;
    }
    // The port map first: when it cannot be written, nothing is, and the operator may cancel.
    if (!WritePortMap())
        return;
    WriteBackSettingsValues(values, machine);
    txtExtDn->setText(values.extDn);
    txtExtUp->setText(values.extUp);
    accept();
}

void MachineSettingsDialog::cmdCancelClick()
{
    reject();
}

void MachineSettingsDialog::Refuse(const SettingsCheck& check)
{
    const QString field = FieldName(check.field);
    QString text;
    switch (check.problem) {
    case SettingsProblem::None:
        return;
    case SettingsProblem::XmodemSoftwareHandshake:
        text = QStringLiteral("Software handshake is not allowed when using XModem protocol");
        break;
    case SettingsProblem::LoneCaret:
        text = QStringLiteral("%1: the \"^\" at the end has no character after it. A caret and the "
                              "character after it stand for one control character (\"^M\" is a "
                              "carriage return).").arg(field);
        break;
    case SettingsProblem::LineBreak:
        text = QStringLiteral("%1 holds a line break; the configuration file cannot store it.").arg(field);
        break;
    case SettingsProblem::NotOneByte:
        text = QStringLiteral("%1 holds a character that cannot be stored: only Latin-1 characters "
                              "(Western European letters, digits and signs) can.").arg(field);
        break;
    }
    AppDialogs().Message(text);
    if (QLineEdit* edit = EditOf(check.field)) {
        for (QWidget* w = edit->parentWidget(); w; w = w->parentWidget()) {
            const int page = PageControl1->indexOf(w);
            if (page >= 0) {
                PageControl1->setCurrentIndex(page);
                break;
            }
        }
        edit->setFocus();
    }
}

QLineEdit* MachineSettingsDialog::EditOf(SettingsField field) const
{
    switch (field) {
    case SettingsField::None: return nullptr;
    case SettingsField::ExtDn: return txtExtDn;
    case SettingsField::ExtUp: return txtExtUp;
    case SettingsField::DirDn: return txtDirDn;
    case SettingsField::DirUp: return txtDirUp;
    case SettingsField::FilterDn: return txtCFilterDn;
    case SettingsField::FilterUp: return txtCFilterUp;
    default:
        return triggerEdits[size_t(int(field) - int(SettingsField::Trigger0))];
    }
}

// The field as the operator sees it on the form, in the form's own (translated) words.
QString MachineSettingsDialog::FieldName(SettingsField field) const
{
    const auto join = [](const QString& a, const QString& b) { return WithoutColon(a) + QLatin1Char(' ') + WithoutColon(b); };
    switch (field) {
    case SettingsField::None: return QString();
    case SettingsField::ExtDn: return join(cbDownLoad->text(), lblExtension->text());
    case SettingsField::ExtUp: return join(cbUpLoad->text(), lblExtension->text());
    case SettingsField::DirDn: return join(cbDownLoad->text(), lblDirectory->text());
    case SettingsField::DirUp: return join(cbUpLoad->text(), lblDirectory->text());
    case SettingsField::FilterDn: return join(boxFilterDn->title(), lblCharsDn->text());
    case SettingsField::FilterUp: return join(boxFilterUp->title(), lblCharsUp->text());
    default: {
        const int tag = int(field) - int(SettingsField::Trigger0);
        const QLabel* column = tag < 4 ? lblTrigDownload : lblTrigUpload;
        return join(column->text(), lblTrigRows[size_t(tag % 4)]->text());
    }
    }
}

void MachineSettingsDialog::cmdBrowseDnClick()
{
    Browse(txtDirDn);
}

void MachineSettingsDialog::cmdBrowseUpClick()
{
    Browse(txtDirUp);
}

void MachineSettingsDialog::Browse(QLineEdit* folderEdit)
{
    const QPushButton* button = folderEdit == txtDirDn ? cmdBrowseDn : cmdBrowseUp;
    FolderRequest request;
    request.caption = button->text();
    request.okCaption = cmdOK->text();
    request.cancelCaption = cmdCancel->text();
    const QString folder = AppDialogs().PickFolder(request);
    if (folder.isEmpty())
        return;
    ShowWhole(folderEdit, folder, kMaxFolderLength);
}

bool MachineSettingsDialog::txtDelayKeyPress(QKeyEvent* key)
{
    // Only characters are filtered: Tab, Esc, Enter and the editing shortcuts keep working.
    const QString typed = key->text();
    if (typed.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const QChar c = typed.at(0);
    if (c == QLatin1Char(kBackspace) || !c.isPrint())
        return false;
    return !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

void MachineSettingsDialog::txtDStartEnter(int tag)
{
    pictures->setCurrentWidget(picDown);
    lblHint->setText(hintText[size_t(tag)]);
}

void MachineSettingsDialog::txtUStartEnter(int tag)
{
    pictures->setCurrentWidget(picUp);
    lblHint->setText(hintText[size_t(tag)]);
}

void MachineSettingsDialog::txtDStartExit()
{
    pictures->setCurrentWidget(picNone);
    lblHint->clear();
}

bool MachineSettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == txtDelay || watched == txtLength) && event->type() == QEvent::KeyPress)
        return txtDelayKeyPress(static_cast<QKeyEvent*>(event));
    const QVariant tag = watched->property("Tag");
    if (tag.isValid() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (event->type() == QEvent::FocusOut) {
            txtDStartExit();
        } else {
            // Start and Stop are sent by the computer, Ready and End by the machine.
            const int t = tag.toInt();
            if (t % 2 == 0)
                txtDStartEnter(t);
            else
                txtUStartEnter(t);
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tessel
