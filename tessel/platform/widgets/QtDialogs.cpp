/*
 * Puts the Dialogs service on Qt's message boxes, file dialogs and a folder picker, each parented
 * on whichever window is active when it is asked for. Message, Choose and the file and folder
 * calls block in exec() until the user answers. Ask opens its box and returns at once, handing the
 * answer to a callback later. Both file calls use FileDialog, which widens itself once on its
 * first showing, and Configure applies the fields they share before each call sets its own mode.
 */
#include "tessel/platform/widgets/QtDialogs.h"

#include "tessel/platform/widgets/FolderPicker.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace tessel {

namespace {

QWidget* ParentWindow()
{
    // Null when no window of the program is active; the box or dialog then opens as a top-level
    // window.
    return QApplication::activeWindow();
}

// The detail view's columns as they are filled: name, size, type, date.
constexpr int kDateColumn = 3;

// Widens the dialog until every column of the detail view (and its title) shows whole: Qt's
// own dialog opens too narrow and the date is cut off, or out of sight to the right.
void ShowColumnsWhole(QFileDialog& dialog)
{
    // Found by object name, which only Qt's widget-based dialog has.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;  // the desktop's own dialog sizes itself
    QHeaderView* header = view->header();
    const QFontMetrics metrics(view->font());
    // A margin of three x's is added to the date column, beyond the text itself.
    const int padding = metrics.horizontalAdvance(QStringLiteral("xxx"));
    // Today's date, in the locale's short format, is the sample for how wide a date column must
    // be.
    const QString today = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    int columns = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        // The larger of current size and hint, so no column is ever made narrower.
        int width = std::max(header->sectionSize(i), header->sectionSizeHint(i));
        if (i == kDateColumn)
            width = std::max(width, metrics.horizontalAdvance(today) + padding);
        header->resizeSection(i, width);
        columns += width;
    }
    // Room for the frame and a vertical scroll bar, shown or not yet.
    QScrollBar* scroll = view->verticalScrollBar();
    // The view's width minus its viewport's is the frame plus any scroll bar already shown; a bar
    // not yet shown is added. Example: view 400, viewport 380, columns 450: chrome 20, missing 70,
    // so the dialog grows by 70.
    const int chrome = view->width() - view->viewport()->width() + (scroll->isVisible() ? 0 : scroll->sizeHint().width());
    const int missing = columns + chrome - view->width();
    if (missing <= 0)
        return;
    int width = dialog.width() + missing;
    // Never wider than the screen's available area, even if a column stays cut.
    if (const QScreen* screen = dialog.screen())
        width = std::min(width, screen->availableGeometry().width());
    dialog.resize(width, dialog.height());
}

class FileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        // Only the first showing fits the columns; later showings keep whatever size the user gave
        // it.
        if (!fitted) {
            fitted = true;
            ShowColumnsWhole(*this);
        }
    }

private:
    bool fitted = false;
};

void Configure(QFileDialog& dialog, const FileDialogRequest& request)
{
    dialog.setWindowTitle(request.title);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (!request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
        const int index = request.filterIndex;
        // An index outside the list is ignored and the dialog keeps its own filter choice.
        if (index >= 0 && index < request.filters.size())
            dialog.selectNameFilter(request.filters.at(index));
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
}

} // namespace

void QtDialogs::Message(const QString& text, MessageIcon icon)
{
    // Only Error gets an icon (Critical); any other MessageIcon shows none.
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString(), text, QMessageBox::Ok, ParentWindow());
    // File names and received data may start with '<'; never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtDialogs::Ask(const QString& text, std::function<void(bool yes)> answer)
{
    auto* box = new QMessageBox(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No,
                                ParentWindow());
    // open() returns before the answer, so the box must outlive this call; it deletes itself once
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // No is the default, so a stray Enter does not say yes.
    box->setDefaultButton(QMessageBox::No);
    box->setTextFormat(Qt::PlainText);
    QObject::connect(box, &QMessageBox::finished, box,
                     [answer = std::move(answer)](int result) { answer(result == QMessageBox::Yes); });
    box->open();
}

int QtDialogs::Choose(const QString& text, const QStringList& buttons)
{
    // All buttons share AcceptRole; the caller's answer is the button's position in `buttons`, not
    // its role.
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, ParentWindow());
    box.setTextFormat(Qt::PlainText);
    std::vector<QAbstractButton*> pressed;
    for (const QString& caption : buttons)
        pressed.push_back(box.addButton(caption, QMessageBox::AcceptRole));
    // With no captions nothing is shown and -1 comes back.
    if (pressed.empty())
        return -1;
    box.setDefaultButton(static_cast<QPushButton*>(pressed.front()));
    box.setEscapeButton(pressed.back());
    box.exec();
    const auto chosen = std::find(pressed.begin(), pressed.end(), box.clickedButton());
    // A close that clicked none of them counts as the last button. Example: Save, Discard, Cancel,
    // closed with Esc: 2.
    return chosen == pressed.end() ? static_cast<int>(pressed.size()) - 1
                                   : static_cast<int>(chosen - pressed.begin());
}

QString QtDialogs::OpenFile(const FileDialogRequest& request)
{
    FileDialog dialog(ParentWindow());
    Configure(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Without fileMustExist a name that does not exist yet can be chosen.
    dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Cancel or an empty selection gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::SaveFile(const FileDialogRequest& request)
{
    FileDialog dialog(ParentWindow());
    Configure(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Our own dialog, not the desktop's: it adds the default suffix before it asks about
    // overwriting, so the question names the file that will really be written.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Overwrite is only asked about when the request sets overwritePrompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::PickFolder(const FolderRequest& request)
{
    FolderPicker picker(ParentWindow());
    picker.SetCaptions(request.caption, request.okCaption, request.cancelCaption);
    if (!request.startFolder.isEmpty())
        picker.OpenFolder(request.startFolder);
    // Cancel gives an empty string; an empty startFolder leaves the picker at its own start.
    if (picker.exec() != QDialog::Accepted)
        return QString();
    return picker.ChosenFolder();
}

} // namespace tessel
