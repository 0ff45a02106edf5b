#include "tessel/review/LogViewer.h"

#include "common/FileReplace.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/lang/MessageTable.h"
#include "tessel/platform/widgets/ControlText.h"
#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/review/LogSearch.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

namespace tessel {

namespace {

constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 28;
constexpr int kBarHeight = 52;   // the "Search for..." group
constexpr int kGap = 4;
// Before the system's reason when the log could not be written whole.
constexpr Message kLogIncomplete{0, "log incomplete: "};
// The save dialog's filter for logs.
constexpr Message kLogFilesFilter{0, "Log Files"};
// A search that finds nothing (more): the search text follows in the box.
constexpr Message kNotInLog{0, "\"%1\" is not in the log."};
constexpr Message kNoMoreInLog{0, "\"%1\" does not occur further on in the log."};

QString English(const Message& m) { return QString::fromLatin1(m.english); }

QPushButton* MakeButton(QWidget* parent, const char* name, const Message& caption)
{
    auto* button = new QPushButton(English(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->resize(kButtonWidth, kButtonHeight);
    return button;
}

} // namespace

LogViewer::LogViewer(QString logPath, bool language, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , path(std::move(logPath))
    , languageLoaded(language)
{
    setObjectName(QStringLiteral("LogViewer"));
    setWindowTitle(English(msg::LogFileCaption));
    setModal(true);
    setSizeGripEnabled(true);

    txtLog = new QPlainTextEdit(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);
    txtLog->setUndoRedoEnabled(false);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    boxSearch = new QGroupBox(English(msg::SearchFor), this);
    boxSearch->setObjectName(QStringLiteral("boxSearch"));
    boxSearch->resize(kClientWidth - 2 * kButtonWidth - 4 * kGap, kBarHeight);
    txtSearchArg = new QLineEdit(boxSearch);
    txtSearchArg->setObjectName(QStringLiteral("txtSearchArg"));
    cmdSearch = MakeButton(boxSearch, "cmdSearch", msg::Search);
    cmdSave = MakeButton(this, "cmdSave", msg::SaveLogFile);
    cmdClose = MakeButton(this, "cmdClose", msg::Close);

    connect(cmdSearch, &QPushButton::clicked, this, &LogViewer::cmdSearchClick);
    connect(txtSearchArg, &QLineEdit::returnPressed, this, &LogViewer::cmdSearchClick);
    connect(cmdSave, &QPushButton::clicked, this, &LogViewer::cmdSaveClick);
    connect(cmdClose, &QPushButton::clicked, this, &LogViewer::cmdCloseClick);

    resize(kClientWidth, kClientHeight);
    FormResize();
}

void LogViewer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!shown) {
        shown = true;
        FormShow();
    }
}

void LogViewer::FormShow()
{
    if (languageLoaded) {
        ReplaceCaption(this, msg::LogFileCaption.number);
        ReplaceCaption(cmdSearch, msg::Search.number);
        ReplaceCaption(cmdSave, msg::SaveLogFile.number);
        ReplaceCaption(cmdClose, msg::Close.number);
        ReplaceCaption(boxSearch, msg::SearchFor.number);
    }
    QFile file(path);
    logBytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!incomplete.isEmpty()) {
        const QString note = Text(kLogIncomplete) + incomplete;
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + note);
        logBytes += "\r\n" + note.toUtf8() + "\r\n";
    }
    // The log's line ends are CR LF; the view breaks lines at each of them.
    QString text = QString::fromUtf8(logBytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtLog->setPlainText(text);
    shownText = txtLog->toPlainText();
}

void LogViewer::cmdSearchClick()
{
    const QString searchText = txtSearchArg->text();
    if (searchText.isEmpty())
        return;
    txtLog->setFocus();
    QTextCursor cursor = txtLog->textCursor();
    const qsizetype found = FindNextInLog(shownText, searchText, cursor.selectionStart(), cursor.hasSelection());
    if (found < 0) {
        // The selection stays on the last one found; the operator is told there is no other.
        const bool anywhere = FindNextInLog(shownText, searchText, 0, false) >= 0;
        AppDialogs().Message(Text(anywhere ? kNoMoreInLog : kNotInLog).arg(searchText), MessageIcon::None);
        return;
    }
    cursor.setPosition(int(found));
    cursor.setPosition(int(found + searchText.size()), QTextCursor::KeepAnchor);
    txtLog->setTextCursor(cursor);
    txtLog->ensureCursorVisible();
}

void LogViewer::cmdSaveClick()
{
    const auto text = [this](const Message& m) {
        return languageLoaded && HasMessage(m.number) ? MessageText(m.number) : English(m);
    };
    FileDialogRequest request;
    request.title = text(msg::SaveLogFile);
    request.fileName = QStringLiteral("tessel.log");
    request.filters = {FileFilter(Text(kLogFilesFilter), {QStringLiteral("*.log")}),
                       FileFilter(text(msg::AllFilesFilter), {QStringLiteral("*")})};
    request.defaultSuffix = QStringLiteral("log");
    request.overwritePrompt = true;
    const QString chosen = AppDialogs().SaveFile(request);
    if (chosen.isEmpty())
        return;
    const QString target = LogSaveName(chosen);
    QString reason;
    if (!ReplaceFileContents(target, logBytes, &reason))
        AppDialogs().Message(QStringLiteral("%1: %2").arg(target, reason));
}

void LogViewer::cmdCloseClick()
{
    close();
}

void LogViewer::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void LogViewer::FormResize()
{
    const int w = width();
    const int h = height();
    const int barTop = h - kBarHeight;
    cmdClose->move(w - kButtonWidth, h - kButtonHeight);
    cmdSave->move(w - 2 * kButtonWidth - kGap, h - kButtonHeight);
    boxSearch->setGeometry(0, barTop, std::max(120, w - 2 * kButtonWidth - 2 * kGap), kBarHeight);
    const int inner = boxSearch->width() - kButtonWidth - 3 * kGap;
    txtSearchArg->setGeometry(kGap, 20, std::max(20, inner), 24);
    cmdSearch->setGeometry(boxSearch->width() - kButtonWidth - kGap, 18, kButtonWidth, kButtonHeight);
    txtLog->setGeometry(0, 0, w, barTop);
    txtLog->viewport()->update();
}

} // namespace tessel
