#include "tessel/historyview/TransferHistoryWindow.h"

#include "tessel/history/HistoryCsv.h"
#include "tessel/history/HistoryDetails.h"
#include "tessel/history/HistoryMessages.h"
#include "tessel/history/HistoryTableModel.h"
#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/platform/widgets/HelpKey.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tessel {

namespace {

constexpr int kDefaultWidth = 900;
constexpr int kDefaultHeight = 480;
// The From date a first look starts with: the last month.
constexpr int kDefaultFromDays = 30;

QLabel* Title(const Message& message, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(Text(message), parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    return label;
}

QDateEdit* DateEdit(const char* name, const QDate& date, QWidget* parent)
{
    auto* edit = new QDateEdit(date, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setEnabled(false);
    return edit;
}

} // namespace

TransferHistoryWindow::TransferHistoryWindow(const QString& historyPath, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , path(historyPath)
{
    setObjectName(QStringLiteral("TransferHistoryWindow"));
    setWindowTitle(Text(msg::HistoryCaption));
    SetHelpContext(this, kHelpContext);
    setAttribute(Qt::WA_DeleteOnClose);
    CreateControls();
    resize(kDefaultWidth, kDefaultHeight);
    connected = OpenHistory();
    FillMachines();
    ApplyFilter();
}

TransferHistoryWindow::~TransferHistoryWindow()
{
    // The model's query must end before the connection it reads goes.
    model->clear();
}

void TransferHistoryWindow::CreateControls()
{
    cboMachine = new QComboBox(this);
    cboMachine->setObjectName(QStringLiteral("cboMachine"));
    cboMachine->setMinimumContentsLength(16);
    cboDirection = new QComboBox(this);
    cboDirection->setObjectName(QStringLiteral("cboDirection"));
    cboDirection->addItem(Text(msg::AllChoices));
    cboDirection->addItem(Text(msg::Download), DirectionCode(HistoryDirection::Download));
    cboDirection->addItem(Text(msg::Upload), DirectionCode(HistoryDirection::Upload));
    cboOutcome = new QComboBox(this);
    cboOutcome->setObjectName(QStringLiteral("cboOutcome"));
    cboOutcome->addItem(Text(msg::AllChoices));
    for (TransferOutcome outcome : kAllOutcomes)
        cboOutcome->addItem(Text(OutcomeMessage(outcome)), OutcomeCode(outcome));

    const QDate today = QDate::currentDate();
    chkFrom = new QCheckBox(Text(msg::FromDateTitle), this);
    chkFrom->setObjectName(QStringLiteral("chkFrom"));
    dateFrom = DateEdit("dateFrom", today.addDays(-kDefaultFromDays), this);
    chkTo = new QCheckBox(Text(msg::ToDateTitle), this);
    chkTo->setObjectName(QStringLiteral("chkTo"));
    dateTo = DateEdit("dateTo", today, this);
    txtFileName = new QLineEdit(this);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    txtFileName->setClearButtonEnabled(true);

    auto* filters = new QGridLayout;
    filters->addWidget(Title(msg::MachineTitle, cboMachine, this), 0, 0);
    filters->addWidget(cboMachine, 0, 1);
    filters->addWidget(Title(msg::DirectionTitle, cboDirection, this), 0, 2);
    filters->addWidget(cboDirection, 0, 3);
    filters->addWidget(Title(msg::OutcomeTitle, cboOutcome, this), 0, 4);
    filters->addWidget(cboOutcome, 0, 5);
    filters->addWidget(chkFrom, 1, 0);
    filters->addWidget(dateFrom, 1, 1);
    filters->addWidget(chkTo, 1, 2);
    filters->addWidget(dateTo, 1, 3);
    filters->addWidget(Title(msg::FileNameTitle, txtFileName, this), 1, 4);
    filters->addWidget(txtFileName, 1, 5);
    filters->setColumnStretch(5, 1);

    model = new HistoryTableModel(this);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("table"));
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setTextFormat(Qt::PlainText);
    cmdExport = new QPushButton(Text(msg::ExportCsv), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdExport->setAutoDefault(false);
    cmdClose = new QPushButton(Text(msg::Close), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCount, 1);
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(table, 1);
    layout->addLayout(buttons);

    const auto apply = [this] {
        if (!filling)
            ApplyFilter();
    };
    connect(cboMachine, &QComboBox::currentIndexChanged, this, apply);
    connect(cboDirection, &QComboBox::currentIndexChanged, this, apply);
    connect(cboOutcome, &QComboBox::currentIndexChanged, this, apply);
    connect(chkFrom, &QCheckBox::toggled, this, [this, apply](bool on) { dateFrom->setEnabled(on); apply(); });
    connect(chkTo, &QCheckBox::toggled, this, [this, apply](bool on) { dateTo->setEnabled(on); apply(); });
    connect(dateFrom, &QDateEdit::dateChanged, this, apply);
    connect(dateTo, &QDateEdit::dateChanged, this, apply);
    connect(txtFileName, &QLineEdit::textChanged, this, apply);
    connect(table, &QTableView::doubleClicked, this, [this](const QModelIndex& item) { ShowDetails(item.row()); });
    connect(cmdExport, &QPushButton::clicked, this, &TransferHistoryWindow::ExportCsvClick);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
}

bool TransferHistoryWindow::OpenHistory()
{
    // A history that was never written has nothing to show; opening it would make the file.
    if (!QFileInfo::exists(path))
        return false;
    const Outcome opened = connection.Open(path);
    if (!opened.ok)
        lblCount->setText(Text(msg::HistoryUnreadable) + opened.detail);
    return opened.ok;
}

void TransferHistoryWindow::FillMachines()
{
    const QString chosen = cboMachine->currentIndex() > 0 ? cboMachine->currentText() : QString();
    filling = true;
    cboMachine->clear();
    cboMachine->addItem(Text(msg::AllChoices));
    if (connected)
        cboMachine->addItems(HistoryMachines(connection.Database()));
    const int again = chosen.isEmpty() ? 0 : cboMachine->findText(chosen, Qt::MatchExactly);
    cboMachine->setCurrentIndex(qMax(0, again));
    filling = false;
}

HistoryFilter TransferHistoryWindow::Filter() const
{
    HistoryFilter filter;
    if (cboMachine->currentIndex() > 0)
        filter.machine = cboMachine->currentText();
    if (cboDirection->currentIndex() > 0)
        filter.direction = DirectionFromCode(cboDirection->currentData().toString());
    if (cboOutcome->currentIndex() > 0)
        filter.outcome = OutcomeFromCode(cboOutcome->currentData().toString());
    if (chkFrom->isChecked())
        filter.from = dateFrom->date();
    if (chkTo->isChecked())
        filter.to = dateTo->date();
    filter.fileText = txtFileName->text();
    return filter;
}

void TransferHistoryWindow::ApplyFilter()
{
    if (!connected) {
        if (lblCount->text().isEmpty())
            lblCount->setText(Text(msg::TransfersShown).arg(0));
        return;
    }
    const HistoryFilter filter = Filter();
    QString reason;
    if (!model->Select(connection.Database(), filter, &reason)) {
        lblCount->setText(Text(msg::HistoryUnreadable) + reason);
        return;
    }
    table->resizeColumnsToContents();
    table->setColumnHidden(HistoryTableModel::Id, true);
    lblCount->setText(Text(msg::TransfersShown).arg(CountHistory(connection.Database(), filter)));
}

void TransferHistoryWindow::Refresh()
{
    if (!connected)
        connected = OpenHistory();
    FillMachines();
    ApplyFilter();
}

void TransferHistoryWindow::SetExportAllowed(bool allowed)
{
    exportAllowed = allowed;
    cmdExport->setEnabled(allowed);
}

void TransferHistoryWindow::ShowDetails(int row)
{
    if (!connected || row < 0)
        return;
    const std::optional<HistoryRow> found = ReadHistoryRow(connection.Database(), model->RowId(row));
    if (!found)
        return;
    if (!details) {
        details = new QDialog(this, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        details->setObjectName(QStringLiteral("details"));
        details->setWindowTitle(Text(msg::DetailsCaption));
        details->setAttribute(Qt::WA_DeleteOnClose);
        SetHelpContext(details, kHelpContext);
        txtDetails = new QPlainTextEdit(details);
        txtDetails->setObjectName(QStringLiteral("txtDetails"));
        txtDetails->setReadOnly(true);
        txtDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
        auto* close = new QPushButton(Text(msg::Close), details);
        connect(close, &QPushButton::clicked, details, &QDialog::close);
        auto* layout = new QVBoxLayout(details);
        layout->addWidget(txtDetails);
        layout->addWidget(close, 0, Qt::AlignRight);
        details->resize(640, 440);
    }
    txtDetails->setPlainText(HistoryDetailsText(*found));
    details->show();
    details->raise();
    details->activateWindow();
}

void TransferHistoryWindow::ExportCsvClick()
{
    // The file dialog waits for the operator; a transfer's send loop would wait with it.
    if (!exportAllowed || !connected)
        return;
    FileDialogRequest request;
    request.filters = {FileFilter(Text(msg::CsvFilesFilter), {QStringLiteral("*.csv")})};
    request.defaultSuffix = QStringLiteral("csv");
    request.overwritePrompt = true;
    request.pathMustExist = true;
    const QString file = AppDialogs().SaveFile(request);
    if (file.isEmpty())
        return;
    const CsvExportResult result = ExportHistoryCsv(connection.Database(), Filter(), file);
    if (!result.ok) {
        AppDialogs().Message(Text(result.message) + result.detail);
        return;
    }
    lblCount->setText(Text(msg::CsvExported).arg(result.rows).arg(file));
}

} // namespace tessel
