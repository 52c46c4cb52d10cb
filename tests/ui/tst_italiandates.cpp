#include "store/EngineText.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>

// Qt's file chooser shows each file's date in the system's own format, not
// in the program's default locale: both programs make that format Italian
// before their application object exists, as this test's main does in an
// English environment.
class TestItalianDates : public QObject
{
    Q_OBJECT

private slots:
    void fileChooserShowsItalianDates()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("copia.zip"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            QVERIFY(f.flush()); // else closing writes, and dates the file now
            QVERIFY(f.setFileTime(QDateTime(QDate(2026, 3, 25), QTime(14, 5)), QFileDevice::FileModificationTime));
        }
        QFileDialog chooser(nullptr, QStringLiteral("Scegli"), dir.path());
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        auto *model = chooser.findChild<QFileSystemModel *>();
        QVERIFY(model);
        chooser.show();
        QTRY_VERIFY(model->index(path).isValid() && !model->index(path, 3).data().toString().isEmpty());
        const QString shown = model->index(path, 3).data().toString();
        QVERIFY2(shown.startsWith(QStringLiteral("25/03/")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("14:05")), qPrintable(shown));
    }
};

int main(int argc, char **argv)
{
    // An English desktop, as the test machine may not be.
    qunsetenv("LC_ALL");
    qunsetenv("LC_TIME");
    qputenv("LANG", "en_US.UTF-8");
    store::useItalianSystemDates();
    QApplication app(argc, argv);
    TestItalianDates test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_italiandates.moc"
