#pragma once
// TransferHistoryWindow: the transfer history as a table, newest first, with filters by
// machine, direction, outcome, date range and a part of the file name. A double-click shows
// everything the history holds about a transfer; "Export CSV..." writes the rows the filters
// select.
//
// The window is not modal: it may be open while a transfer runs, and it follows the history
// as rows are written. Nothing it does waits on the operator while a transfer runs (the export
// asks for a file name, so it waits for the transfer's end).

#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryQuery.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace tessel {

class HistoryTableModel;

class TransferHistoryWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 270;

    TransferHistoryWindow(const QString& historyPath, QWidget* parent = nullptr);
    ~TransferHistoryWindow() override;

    // The filter as the controls now set it.
    HistoryFilter Filter() const;
    // Reads the history again (a row was written); the filters stay.
    void Refresh();
    // False while a transfer runs.
    void SetExportAllowed(bool allowed);

    void ShowDetails(int row);
    void ExportCsvClick();

    // --- Controls ---
    QComboBox* cboMachine = nullptr;
    QComboBox* cboDirection = nullptr;
    QComboBox* cboOutcome = nullptr;
    QCheckBox* chkFrom = nullptr;
    QDateEdit* dateFrom = nullptr;
    QCheckBox* chkTo = nullptr;
    QDateEdit* dateTo = nullptr;
    QLineEdit* txtFileName = nullptr;
    QTableView* table = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdClose = nullptr;
    HistoryTableModel* model = nullptr;
    // The details window last opened (one at a time).
    QPointer<QDialog> details;
    QPlainTextEdit* txtDetails = nullptr;

private:
    void CreateControls();
    void FillMachines();
    void ApplyFilter();
    bool OpenHistory();

    QString path;
    HistoryConnection connection;
    bool connected = false;
    bool exportAllowed = true;
    bool filling = false;   // the machine list is being refilled: no filter runs meanwhile
};

} // namespace tessel
