/*
 * Tests writing a printout as PDF and its print preview, using a one-page report. Two tests write
 * the PDF: one replaces an existing file, the other uses paths that cannot be written. For those
 * paths it checks the error text, the logged warning and that the old contents are left as they
 * were. The preview tests drive the modal dialogs through ModalAction callbacks that are
 * registered before the dialog opens. One checks the zoom, the window height and the Chiudi
 * button. The other triggers "Salva PDF", answers the file chooser and checks what the message
 * recorder kept.
 */
#include "ModalAction.h"
#include "UiTestMain.h"
#include "reports/Report.h"
#include "store/Messages.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QRegularExpression>
#include <QTemporaryDir>

// Writing a printout as PDF: a write that fails says so, whatever was at the
// path before, and the preview's "Salva PDF" tells the user.
class TestReport : public QObject
{
    Q_OBJECT

    // Keeps the messages the code under test gives.
    struct Messages : store::MessageService
    {
        // error() texts go to errors, and every other kind of message goes to others, so a test
        // can require that no other message appeared.
        QStringList errors, others;
        void information(const QString &text) override { others << text; }
        void warning(const QString &text) override { others << text; }
        void error(const QString &text) override { errors << text; }
        bool question(const QString &text) override
        {
            others << text;
            // Every question is answered no.
            return false;
        }
        void focusEditor(const QString &, const QString &) override {}
    };

    // A one-page printout with a line of text.
    struct OnePage : reports::Report
    {
        OnePage()
        {
            title.setHeight(20);
            title.label(QRectF(0, 0, 100, 10), QStringLiteral("PROVA DI STAMPA"), reports::arial(12));
        }
    };

    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        // A missing or unreadable path gives an empty array, so comparing a missing file before
        // and after compares empty with empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static bool writeFile(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        // True only if the file opened and every byte was written.
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    // Paths that cannot be written, for root too: their folder is a regular
    // file or does not exist, or something that is not a writable file is
    // already there (and an existing name must not pass for a written PDF).
    enum Obstacle { ParentIsAFile, MissingFolder, FolderAtThePath, FileOnAReadOnlySystem };

    // ParentIsAFile writes a regular file and puts the PDF under it, and FolderAtThePath makes a
    // directory with the PDF's name. FileOnAReadOnlySystem uses a file under /proc, which exists
    // but cannot be replaced. The final return is reached only for a value outside the enum.
    static QString blockedPath(const QTemporaryDir &dir, Obstacle obstacle)
    {
        switch (obstacle) {
        case ParentIsAFile:
            writeFile(dir.filePath("archivio.txt"), "testo");
            return dir.filePath("archivio.txt/stampa.pdf");
        case MissingFolder:
            return dir.filePath("manca/stampa.pdf");
        case FolderAtThePath:
            QDir(dir.path()).mkdir("stampa.pdf");
            return dir.filePath("stampa.pdf");
        case FileOnAReadOnlySystem:
            return QStringLiteral("/proc/version");
        }
        return {};
    }

private slots:
    void writesAndReplacesAnOldFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("stampa.pdf");
        // The old contents differ from any PDF, so the check below shows they were replaced.
        QVERIFY(writeFile(path, "vecchio"));
        OnePage report;
        // A successful write must leave the error text as it was, so it starts with a marker.
        QString error = QStringLiteral("untouched");
        QVERIFY(report.writePdf(path, &error));
        QVERIFY(contents(path).startsWith("%PDF-"));
        QCOMPARE(error, QStringLiteral("untouched"));
        // nothing is left beside it
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"stampa.pdf"});
    }

    void failedWrite_data()
    {
        QTest::addColumn<int>("obstacle");
        QTest::newRow("folder is a file") << int(ParentIsAFile);
        QTest::newRow("folder missing") << int(MissingFolder);
        QTest::newRow("a folder of that name") << int(FolderAtThePath);
#ifdef Q_OS_LINUX
        // The row is added only where /proc/version exists.
        if (QFile::exists("/proc/version"))
            QTest::newRow("old file that cannot be replaced") << int(FileOnAReadOnlySystem);
#endif
    }

    void failedWrite()
    {
        QFETCH(int, obstacle);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = blockedPath(dir, Obstacle(obstacle));
        const bool existedBefore = QFileInfo::exists(path);
        const QByteArray before = contents(path);
        OnePage report;
        QString error;
        const QRegularExpression logged(QStringLiteral("^Impossibile salvare il PDF "));
        // The failed write must also log a warning that starts like the error text; a warning that
        // never arrives fails the test.
        QTest::ignoreMessage(QtWarningMsg, logged);
        QVERIFY(!report.writePdf(path, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Impossibile salvare il PDF ")), qPrintable(error));
        // The error names the path in the platform's own separators.
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        // whatever was there is still there, unchanged, and no PDF appeared
        QCOMPARE(QFileInfo::exists(path), existedBefore);
        QCOMPARE(contents(path), before);
        QVERIFY(!contents(path).startsWith("%PDF-"));
        // without an error text to fill, the answer is the same
        QTest::ignoreMessage(QtWarningMsg, logged);
        QVERIFY(!report.writePdf(path));
    }

    // The preview opens showing the page across its whole width, in a window
    // as tall as the screen allows, and "Chiudi" leaves it.
    void previewOpensReadableWithChiudi()
    {
        OnePage report;
        bool seen = false;
        // Registered before preview() opens the dialog; the callback runs when a window of that
        // class is shown.
        ModalAction::whenShown(
            [&](QWidget *preview) {
                seen = true;
                auto *view = preview->findChild<QPrintPreviewWidget *>();
                QVERIFY(view);
                QCOMPARE(view->zoomMode(), QPrintPreviewWidget::FitToWidth);
                const QRect free = preview->screen()->availableGeometry();
                // At least 80% of the available height: with 1000 pixels free, the window must be
                // at least 800 tall.
                QVERIFY2(preview->height() >= free.height() * 8 / 10,
                         qPrintable(QStringLiteral("%1 of %2").arg(preview->height()).arg(free.height())));
                auto *close = preview->findChild<QPushButton *>("chiudiButton");
                QVERIFY(close);
                QCOMPARE(close->text(), QString("Chiudi"));
                QVERIFY(close->isVisible());
                QTest::mouseClick(close, Qt::LeftButton);
            },
            "QPrintPreviewDialog");
        const int result = report.preview();
        QVERIFY(seen);
        QCOMPARE(ModalAction::abandoned(), 0);
        // Leaving through Chiudi makes preview() return Rejected.
        QCOMPARE(result, int(QDialog::Rejected));
    }

    void previewSaveTellsTheUser_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("saved") << false;
        QTest::newRow("folder missing") << true;
    }

    void previewSaveTellsTheUser()
    {
        QFETCH(bool, blocked);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The blocked case saves into "manca", a folder that does not exist.
        const QString path = blocked ? dir.filePath("manca/stampa.pdf") : dir.filePath("stampa.pdf");
        Messages messages;
        // The recorder is installed through a scoped object for the rest of this test, so the
        // checks below read what the save said.
        store::ScopedMessageService scoped(&messages);
        OnePage report;
        bool triggered = false;
        QString chosen;
        ModalAction::whenShown(
            [&](QWidget *preview) {
                auto *save = preview->findChild<QAction *>("actionSavePdf");
                QVERIFY(save);
                // The file chooser: the name typed, then confirmed.
                ModalAction::whenShown(
                    [&](QWidget *modal) {
                        auto *chooser = qobject_cast<QFileDialog *>(modal);
                        QVERIFY(chooser);
                        chooser->selectFile(path);
                        // Both paths go through cleanPath before they are compared, since the
                        // chooser may give the path back in another form.
                        chosen = chooser->selectedFiles().value(0);
                        static_cast<QDialog *>(chooser)->done(QDialog::Accepted);
                    },
                    "QFileDialog");
                save->trigger();
                triggered = true;
                // Rejecting the preview after the save returned lets preview() return.
                static_cast<QDialog *>(preview)->reject();
            },
            "QPrintPreviewDialog");
        report.preview();
        QCOMPARE(ModalAction::abandoned(), 0);
        QVERIFY(triggered);
        QCOMPARE(QDir::cleanPath(chosen), QDir::cleanPath(path));
        // In either case the save gives no information, warning or question; a failure gives only
        // an error.
        QVERIFY(messages.others.isEmpty());
        if (blocked) {
            QCOMPARE(messages.errors.size(), 1);
            QVERIFY2(messages.errors.first().startsWith(QStringLiteral("Impossibile salvare il PDF ")),
                     qPrintable(messages.errors.first()));
            // A failed save leaves no file at the path.
            QVERIFY(!QFileInfo::exists(path));
        } else {
            QCOMPARE(messages.errors, QStringList());
            QVERIFY(contents(path).startsWith("%PDF-"));
        }
    }
};

CS_UI_TEST_MAIN(TestReport)
#include "tst_report.moc"
