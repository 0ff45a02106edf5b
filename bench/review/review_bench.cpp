// Opens a large program in the review window and times what the operator waits for: the
// first paint of the program, a search for a block near its end, and a jump to the end with
// its repaint. Each round also times `cat file > /dev/null` on the same file, so the figures
// stand beside what merely reading it costs on this machine at this moment.
//
//   review_bench [--megabytes N] [--rounds N] [--file PATH] [--line-end lf|cr|crlf]
//
// Without --file a 3-D finishing program is made in a temporary folder and removed
// afterwards, its blocks ending as --line-end says (LF by default; CR alone is how some
// controls punch). Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "tessel/review/ProgramView.h"
#include "tessel/review/ReviewWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace tessel;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// A finishing program: short linear moves with a feed now and then, a comment every 50 lines.
bool MakeProgram(const QString& path, qint64 bytes, const QByteArray& eob, QByteArray& lastBlock)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    qint64 written = 0;
    qint64 n = 0;
    file.write("%" + eob + "O1001" + eob);
    while (written < bytes) {
        ++n;
        QByteArray line = "N" + QByteArray::number(n) + " X" + QByteArray::number(12.345 + (n % 977) * 0.013, 'f', 3)
            + " Y" + QByteArray::number(-3.5 + (n % 613) * 0.021, 'f', 3) + " Z" + QByteArray::number(-0.25 - (n % 89) * 0.001, 'f', 3);
        if (n % 7 == 0)
            line += " F1800";
        line += eob;
        if (n % 50 == 0)
            line += "(PASS " + QByteArray::number(n / 50) + ")" + eob;
        chunk += line;
        written += line.size();
        lastBlock = "N" + QByteArray::number(n) + " ";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk + "M30" + eob + "%" + eob);
    return file.error() == QFile::NoError;
}

double CatSeconds(const QString& path)
{
    QElapsedTimer t;
    t.start();
    QProcess cat;
    cat.setStandardOutputFile(QProcess::nullDevice());
    cat.start(QStringLiteral("cat"), {path});
    cat.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void WaitForPaint(QWidget* viewport)
{
    PaintWatch watch;
    viewport->installEventFilter(&watch);
    viewport->update();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    viewport->removeEventFilter(&watch);
}

long PeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 megabytes = 150;
    int rounds = 3;
    QString path;
    QByteArray eob = "\n";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--megabytes"))
            megabytes = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--file"))
            path = QString::fromLocal8Bit(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--line-end"))
            eob = !std::strcmp(argv[i + 1], "cr") ? "\r" : !std::strcmp(argv[i + 1], "crlf") ? "\r\n" : "\n";
    }
    QTemporaryDir dir;
    QByteArray wanted;
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("finish.nc"));
        if (!MakeProgram(path, megabytes * 1024 * 1024, eob, wanted)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    } else {
        wanted = "M30";
    }
    const double size = QFile(path).size() / kMiB;
    std::printf("program %.1f MiB, search for \"%s\" (near the end)\n", size, wanted.constData());
    std::printf("%5s %10s %12s %12s %12s %12s %8s\n", "round", "cat (s)", "paint (s)", "search (s)",
                "to end (s)", "lines", "MiB/s");
    CatSeconds(path);   // the first reading fills the page cache for both

    for (int round = 1; round <= rounds; ++round) {
        const double cat = CatSeconds(path);
        QByteArray prefix;
        bool changed = false;

        QElapsedTimer t;
        t.start();
        ReviewWindow review(path, 0, prefix, changed, false);
        if (!review.LoadProgram()) {
            std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(review.LoadFailure().reason));
            return 1;
        }
        review.show();
        WaitForPaint(review.txtReview->viewport());
        const double paint = t.nsecsElapsed() / 1e9;

        review.txtSearchArg->setText(QString::fromLatin1(wanted));
        t.restart();
        review.cmdSearchClick();
        WaitForPaint(review.txtReview->viewport());
        const double search = t.nsecsElapsed() / 1e9;
        if (review.txtReview->SelectedBytes().toUpper() != wanted.toUpper()) {
            std::fprintf(stderr, "search did not find \"%s\"\n", wanted.constData());
            return 1;
        }

        // Ctrl+Home, then Ctrl+End with its repaint: the longest jump a scroll can make.
        review.txtReview->SetSelection(0, 0);
        review.txtReview->EnsureCaretVisible();
        t.restart();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(review.txtReview, &end);
        WaitForPaint(review.txtReview->viewport());
        const double toEnd = t.nsecsElapsed() / 1e9;

        std::printf("%5d %10.3f %12.3f %12.3f %12.4f %12lld %8.0f\n", round, cat, paint, search, toEnd,
                    static_cast<long long>(review.txtReview->Program().LineCount()), size / paint);
    }
    std::printf("peak resident memory %.0f MiB (program %.0f MiB)\n", PeakResidentKiB() / 1024.0, size);
    return 0;
}
