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
    void helpNeedsNoDisplay();
};

void RepairCliTest::exitStatusAndOutput_data()
{
    QTest::addColumn<QString>("folderKind");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("printed");
    // 0 only when nothing was lost; losses have their own status and say
    // how many records each table kept out of how many.
    QTest::newRow("every table rebuilt whole") << "whole tables" << QStringList() << 0
        << QStringList{"0/1 ", "1/1 ", "  ricostruzione 100%", "120 record recuperati su 120", "80 record recuperati su 80",
                       "Ricostruzione svolta con successo"};
    QTest::newRow("tables rebuilt with losses") << "damaged tables" << QStringList() << 4
        << QStringList{"0/2 ", "1/2 ", "2/2 ", "  saltata", "  ricostruzione 100%", "record recuperati su 300",
                       "i record persi sono elencati in", "MOV_PROBLEM.DB", "la tabella danneggiata è conservata in",
                       "Ricostruzione svolta con perdite"};
    // One bit of the header's block size: every record is still whole, and
    // the output says so and what was put right.
    QTest::newRow("block size bit flipped") << "flipped block size" << QStringList() << 0
        << QStringList{"1000 record recuperati su 1000 (corretto: intestazione", "Ricostruzione svolta con successo"};
    QTest::newRow("archive with a bad page") << "archive" << QStringList() << 4
        << QStringList{"0/0 archivio.db", "ricostruita in", "record persi su 5000", "ricostruiti in parte dagli indici", "archivio_PROBLEM.DB"};
    QTest::newRow("a table not rebuilt") << "garbage" << QStringList() << 1 << QStringList{"errore", "1 tabelle non ricostruite"};
    QTest::newRow("error of the table utility") << "folder as table" << QStringList() << 2
        << QStringList{"Ricostruzione interrotta a cartella.DB"};
    QTest::newRow("no tables") << "empty" << QStringList() << 0 << QStringList{"Nessun Elemento torvato", "Ricostruzione svolta con successo"};
    QTest::newRow("no such folder") << "missing" << QStringList() << 3 << QStringList{};
    // The engine's lock files: refused unless forced.
    QTest::newRow("Paradox lock files") << "locked" << QStringList() << 6 << QStringList{};
    QTest::newRow("Paradox lock files, forced") << "locked" << QStringList{"--force"} << 0
        << QStringList{"120 record recuperati su 120", "Ricostruzione svolta con successo"};
}

void RepairCliTest::exitStatusAndOutput()
{
    QFETCH(QString, folderKind);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, printed);
    QTemporaryDir dir;
    QString folder = dir.path();
    QString untouched;
    QByteArray untouchedBytes;
    if (folderKind == "whole tables" || folderKind == "locked") {
        damage(makeTable(folder, "MOV.DB", 120, true), "count", 120);
        if (folderKind == "whole tables")
            makeTable(folder, "articoli.DB", 80, false);
        else
            setFileBytes(QDir(folder).filePath("PDOXUSRS.LCK"), QByteArray(64, 'x'));
        untouched = QDir(folder).filePath("MOV.DB");
    } else if (folderKind == "flipped block size") {
        const QString table = makeTable(folder, "MOV.DB", 1000, false);
        QByteArray bytes = fileBytes(table);
        bytes[5] = char(bytes[5] ^ 0x02); // 1 KB blocks read as 3 KB
        QVERIFY(setFileBytes(table, bytes));
    } else if (folderKind == "damaged tables") {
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
    if (folderKind == "whole tables" || (folderKind == "locked" && !options.isEmpty()))
        untouched.clear(); // rebuilt; only a refused run leaves MOV.DB alone

    QProcess process;
    // No display at all: the mode must not need one. With the xcb platform
    // forced, a QApplication would abort for want of an X server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(DEZOVUDEZURA_EXE), QStringList{"--folder", folder} + options);
    QVERIFY(process.waitForFinished(-1));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(out + err));
    for (const QString &text : printed)
        QVERIFY2(out.contains(text), qPrintable(QStringLiteral("'%1' not in:\n%2").arg(text, out)));
    if (exitCode != 0)
        QVERIFY(!out.contains("Ricostruzione svolta con successo"));
    if (exitCode == 2 || exitCode == 3 || exitCode == 6)
        QVERIFY2(!err.isEmpty(), "the reason goes to standard error");
    // A table left as it was says so, and why, in the user's words.
    if (exitCode == 1)
        QVERIFY2(err.contains("rotto.DB: errore, la tabella è rimasta com'era. La struttura della tabella non è leggibile."),
                 qPrintable(err));
    if (exitCode == 6)
        QVERIFY2(err.contains("PDOXUSRS.LCK") && err.contains("--force"), qPrintable(err));
    if (!untouched.isEmpty())
        QCOMPARE(fileBytes(untouched), untouchedBytes);
    if (folderKind == "flipped block size")
        QCOMPARE(idsOf(QDir(folder).filePath("MOV.DB")).size(), 1000);
}

void RepairCliTest::folderArgumentMissing()
{
    QProcess process;
    process.start(QStringLiteral(DEZOVUDEZURA_EXE), {"--folder"});
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitCode(), 64);
    QVERIFY(process.readAllStandardError().contains("uso: dezovudezura"));
}

void RepairCliTest::helpNeedsNoDisplay()
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb"); // a window would abort for want of an X server
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(DEZOVUDEZURA_EXE), {"--help"});
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(out.contains("uso: dezovudezura") && out.contains("--folder") && out.contains("--force"), qPrintable(out));
}

QTEST_GUILESS_MAIN(RepairCliTest)
#include "tst_repair_cli.moc"
