/*
 * Builds the converter's window and runs the conversion from its buttons. The input is picked in
 * an open dialog and the output in a save dialog that starts in the folder of the proposed
 * default. Convert loads the input, asks about a backup, writes through WriteConversion and then
 * offers to move aside a text configuration that would be read instead. Every box goes through
 * Dialogs(), which uses the environment's dialogs when they are given and a shared Qt
 * implementation otherwise. The default output path and the centring are set on the first show
 * only, and a damaged input ends the process through environment.terminate.
 */
#include "tesselconv/ConversionWindow.h"

#include "tesselconv/ConversionFiles.h"
#include "tesselconv/OutputPath.h"
#include "tesselconv/TextConfigAside.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>

namespace tesselconv {

namespace {

const QString kInputCaption = QStringLiteral("Input cfg file: ");
const QString kOutputCaption = QStringLiteral("Output cfg file: ");
const QString kConvertReady = QStringLiteral("Convert to new configuration format.");
constexpr int kWindowWidth = 480;

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    // Paths may start with '<'; a label never reads them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    // No button is made the default just by taking focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace

ConversionWindow::ConversionWindow(ConversionEnvironment env, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , environment(std::move(env))
{
    if (!environment.terminate)
        environment.terminate = [] { std::_Exit(kExitReadError); };
    setObjectName(QStringLiteral("ConversionWindow"));
    setWindowTitle(QStringLiteral("Campora Tessel Conversion Utility - Release 2 to Tessel32"));
    CreateControls();
}

void ConversionWindow::CreateControls()
{
    lblFilein = MakeLabel(this, "lblFilein", kInputCaption + QStringLiteral("None specified"), true);
    lblFileout = MakeLabel(this, "lblFileout", kOutputCaption, true);
    cmdStep1 = MakeButton(this, "cmdStep1", QStringLiteral("Locate Current File"));
    Label1 = MakeLabel(this, "Label1",
                       QStringLiteral("Find the Tessel Release 2 configuration file to be converted. "
                                      "It is usually named zencomm.cfg."), false);
    cmdStep2 = MakeButton(this, "cmdStep2", QStringLiteral("Specify New File"));
    Label2 = MakeLabel(this, "Label2",
                       QStringLiteral("Specify the directory and file name for the new configuration "
                                      "file. It is usually named tessel.cfg. Using any other name "
                                      "requires modification of Tessel start-up procedures."), false);
    cmdConvert = MakeButton(this, "cmdConvert", QStringLiteral("Convert"));
    // Convert stays disabled until an input file has been chosen.
    cmdConvert->setEnabled(false);
    Label3 = MakeLabel(this, "Label3", QStringLiteral("Convert to new configuration file format."), false);
    cmdClose = MakeButton(this, "cmdClose", QStringLiteral("Close"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblFilein, 0, 0, 1, 2);
    grid->addWidget(lblFileout, 1, 0, 1, 2);
    grid->addWidget(cmdStep1, 2, 0, Qt::AlignTop);
    grid->addWidget(Label1, 2, 1);
    grid->addWidget(cmdStep2, 3, 0, Qt::AlignTop);
    grid->addWidget(Label2, 3, 1);
    grid->addWidget(cmdConvert, 4, 0, Qt::AlignTop);
    grid->addWidget(Label3, 4, 1);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(cmdClose);
    grid->addLayout(closeRow, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setFixedWidth(kWindowWidth);

    connect(cmdStep1, &QPushButton::clicked, this, &ConversionWindow::cmdStep1Click);
    connect(cmdStep2, &QPushButton::clicked, this, &ConversionWindow::cmdStep2Click);
    connect(cmdConvert, &QPushButton::clicked, this, &ConversionWindow::cmdConvertClick);
    connect(cmdClose, &QPushButton::clicked, this, &ConversionWindow::cmdCloseClick);
}

ConversionDialogs& ConversionWindow::Dialogs() const
{
    // A function-local static, built on first use and shared by every window that has no dialogs
    // of its own.
    static QtConversionDialogs qtDialogs;
    return environment.dialogs ? *environment.dialogs : qtDialogs;
}

void ConversionWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows, after the window was hidden, keep the paths already chosen.
    if (!shown) {
        shown = true;
        FormShow();
    }
}

void ConversionWindow::closeEvent(QCloseEvent* event)
{
    // The base handler accepts the event; closed is emitted only if it is still accepted.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void ConversionWindow::FormShow()
{
    lblFilein->setText(kInputCaption + QStringLiteral("None specified"));
    outputPath = DefaultOutputPath(environment.programPath, environment.userFolder);
    // The proposed default is kept apart from outputPath, so the save dialog opens in its folder
    // even after another output was chosen.
    startOutputPath = outputPath;
    ShowOutputPath();
    backupAnswer = BoxAnswer::No;
    adjustSize();
    // Centring comes after adjustSize, so the frame already has its final size; it is skipped when
    // the window has no screen.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void ConversionWindow::ShowOutputPath()
{
    lblFileout->setText(kOutputCaption + outputPath);
}

FileRequest ConversionWindow::OpenDialog1()
{
    FileRequest request;
    request.title = QStringLiteral("Locate current file");
    request.fileName = QStringLiteral("zencomm.cfg");
    request.defaultSuffix = QStringLiteral("cfg");
    // A file copied from an old DOS machine is often upper case.
    request.filters = {QStringLiteral("Tessel R2 cfg file (zencomm.cfg ZENCOMM.CFG)"),
                       QStringLiteral("All files (*)")};
    request.fileMustExist = true;
    return request;
}

FileRequest ConversionWindow::SaveDialog1() const
{
    FileRequest request;
    request.title = QStringLiteral("New cfg file");
    // Where Tessel will look for the file: beside the program, or the user's folder when
    // the program's folder cannot take it.
    request.directory = QFileInfo(startOutputPath).absolutePath();
    request.fileName = QStringLiteral("tessel.cfg");
    request.defaultSuffix = QStringLiteral("cfg");
    request.filters = {QStringLiteral("Tessel32 cfg files (*.cfg *.CFG)"), QStringLiteral("All files (*)")};
    return request;
}

void ConversionWindow::cmdStep1Click()
{
    const QString chosen = Dialogs().OpenFile(OpenDialog1());
    // A cancelled dialog leaves the previous input and the state of Convert unchanged.
    if (chosen.isEmpty())
        return;
    inputPath = chosen;
    lblFilein->setText(kInputCaption + inputPath);
    cmdConvert->setEnabled(true);
    Label3->setText(kConvertReady);
}

void ConversionWindow::cmdStep2Click()
{
    const QString chosen = Dialogs().SaveFile(SaveDialog1());
    if (chosen.isEmpty())
        return;
    outputPath = chosen;
    ShowOutputPath();
}

void ConversionWindow::cmdConvertClick()
{
    const InputFile input = LoadRelease2File(inputPath);
    if (input.status == InputStatus::Unreadable) {
        Dialogs().Message(ReadErrorText(), BoxIcon::Error);
        // The return is reached only when terminate comes back, as an injected one may.
        environment.terminate();
        return;
    }
    if (input.status != InputStatus::Read) {
        // Without a word the operator would take a press of Convert that did nothing for a hang.
        Dialogs().Message(InputFailureText(input, inputPath), BoxIcon::None);
        return;
    }
    // A folder or pipe of that name gets no backup question: it cannot be replaced at all.
    if (const QString refusal = OutputRefusal(outputPath); !refusal.isEmpty()) {
        Dialogs().Message(refusal, BoxIcon::None);
        return;
    }
    // Reset on every press, so a Yes from an earlier conversion never carries over to an output
    // that does not exist yet.
    backupAnswer = BoxAnswer::No;
    if (QFileInfo::exists(outputPath)) {
        backupAnswer = Dialogs().AskYesNoCancel(BackupQuestion(outputPath));
        if (backupAnswer == BoxAnswer::Cancel)
            return;
    }
    // A Yes answer is refused here before anything is written if the backup would land on the
    // input file.
    if (backupAnswer == BoxAnswer::Yes && BackupWouldReplaceInput(inputPath, outputPath)) {
        Dialogs().Message(BackupOverInputText(inputPath), BoxIcon::None);
        return;
    }
    const ConversionOutcome outcome =
        WriteConversion(input.records, outputPath, backupAnswer == BoxAnswer::Yes);
    if (!outcome.written) {
        Dialogs().Message(outcome.failure, BoxIcon::None);
        return;
    }
    // The number of records read that were not converted.
    skippedCount = int(input.records.size()) - outcome.converted;
    // Each successful conversion adds a count line under the label. Convert is then disabled until
    // a new input is chosen, which also resets the label.
    Label3->setText(Label3->text() + QLatin1Char('\n') + ConvertedCountText(outcome.converted));
    cmdConvert->setEnabled(false);
    OfferToMoveTextConfigAside();
}

// Asked after the new file is written, so a failed conversion never costs the operator the
// machines of the text file.
void ConversionWindow::OfferToMoveTextConfigAside()
{
    const QString textConfig = TextConfigInTheWay(outputPath, environment.programPath, environment.userFolder);
    // The text configuration is moved only on Yes; No, or no shadowing file at all, leaves
    // everything as it is.
    if (textConfig.isEmpty() || Dialogs().AskYesNo(TextConfigQuestion(textConfig, outputPath)) != BoxAnswer::Yes)
        return;
    QString reason;
    if (!MoveTextConfigAside(textConfig, &reason))
        Dialogs().Message(TextConfigMoveFailureText(textConfig, reason), BoxIcon::None);
}

void ConversionWindow::cmdCloseClick()
{
    close();
}

} // namespace tesselconv
