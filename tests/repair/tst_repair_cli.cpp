// "dezovudezura --folder DIR" run as a separate process, with no display:
// its exit status and what it prints, on folders the tests damage.
#include "RepairTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

using namespace repairtest;

class RepairCliTest : public QObject
{
    Q_OBJECT

private slots:
    void exitStatusAndOutput_data();
    void exitStatusAndOutput();
    void folderArgumentMissing();
};

void RepairCliTest::exitStatusAndOutput_data()
{
    QTest::addColumn<QString>("folderKind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("printed");
    QTest::newRow("every table rebuilt") << "damaged tables" << 0
        << QStringList{"0/2 ", "1/2 ", "2/2 ", "  skipped", "  rebuild 100%", "Ricostruzione svolta con successo"};
    QTest::newRow("archive with a bad page") << "archive" << 0
        << QStringList{"0/0 archivio.db", "rebuilt in", "Ricostruzione svolta con successo"};
    QTest::newRow("a table not rebuilt") << "garbage" << 1 << QStringList{"errore", "1 table(s) not rebuilt"};
    QTest::newRow("error of the table utility") << "folder as table" << 2 << QStringList{"Run stopped at cartella.DB"};
    QTest::newRow("no tables") << "empty" << 0 << QStringList{"Nessun Elemento torvato", "Ricostruzione svolta con successo"};
    QTest::newRow("no such folder") << "missing" << 3 << QStringList{};
}

void RepairCliTest::exitStatusAndOutput()
{
    QFETCH(QString, folderKind);
    QFETCH(int, exitCode);
    QFETCH(QStringList, printed);
    QTemporaryDir dir;
    QString folder = dir.path();
    QString untouched;
    QByteArray untouchedBytes;
    if (folderKind == "damaged tables") {
        damage(makeTable(folder, "MOV.DB", 300, true), "truncated", 300);
        untouched = makeTable(folder, "BACKUP.DB", 5, false);
        damage(makeTable(folder, "articoli.DB", 50, false), "loop", 50);
    } else if (folderKind == "archive") {
        QVERIFY(!corruptArchivePage(makeArchive(folder, "archivio.db"), 1000).isEmpty());
    } else if (folderKind == "garbage") {
        damage(makeTable(folder, "rotto.DB", 5, false), "garbage header", 5);
        makeTable(folder, "buono.DB", 5, false);
    } else if (folderKind == "folder as table") {
        QVERIFY(QDir(folder).mkdir("cartella.DB"));
    } else if (folderKind == "missing") {
        folder = dir.filePath("manca");
    }
    if (!untouched.isEmpty())
        untouchedBytes = fileBytes(untouched);

    QProcess process;
    // No display at all: the mode must not need one. With the xcb platform
    // forced, a QApplication would abort for want of an X server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(DEZOVUDEZURA_EXE), {"--folder", folder});
    QVERIFY(process.waitForFinished(-1));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(out + err));
    for (const QString &text : printed)
        QVERIFY2(out.contains(text), qPrintable(QStringLiteral("'%1' not in:\n%2").arg(text, out)));
    if (exitCode != 0)
        QVERIFY(!out.contains("Ricostruzione svolta con successo"));
    if (exitCode == 2 || exitCode == 3)
        QVERIFY2(!err.isEmpty(), "the reason goes to standard error");
    if (!untouched.isEmpty())
        QCOMPARE(fileBytes(untouched), untouchedBytes);
}

void RepairCliTest::folderArgumentMissing()
{
    QProcess process;
    process.start(QStringLiteral(DEZOVUDEZURA_EXE), {"--folder"});
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitCode(), 64);
    QVERIFY(process.readAllStandardError().contains("usage"));
}

QTEST_GUILESS_MAIN(RepairCliTest)
#include "tst_repair_cli.moc"
