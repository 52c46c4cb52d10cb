// The export run as the program itself and killed at each step of its
// hand-over (CS_CRASH_AT), as a power cut would stop it: the next opening of
// the export window or the next run must find one whole set of the seven
// tables, old or new, never a table only in the work folder or the old
// registers beside the new records; the next run then completes and leaves
// no work file. Two exports into one folder at once: one writes, the other
// is turned away naming it, and the folder holds the quarter of the one
// that said it succeeded.
#include "ExchangeFixture.h"
#include "PxlibReader.h"
#include "RunProgram.h"

#include "exchange/TableStaging.h"
#include "exchange/VerificationExport.h"
#include "store/CrashPoint.h"
#include "store/YearLock.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QtTest>

namespace {

const QStringList kTables{"misurazioni.db", "esercizio.DB", "tecnici.DB", "ms.DB",
                          "Comuni.db", "soggetto_obbligato.DB", "Lsoggetto_obbligato.DB"};

// The field of each table that carries the old set's mark.
QString markField(const QString &table)
{
    static const QMap<QString, QString> fields{{"misurazioni.db", "MATRICOLA_MS"},
                                               {"esercizio.DB", "Ragione_sociale"},
                                               {"tecnici.DB", "Cognome"},
                                               {"ms.DB", "Marchio_ms"},
                                               {"Comuni.db", "COMUNE"},
                                               {"soggetto_obbligato.DB", "PG_denominazione"},
                                               {"Lsoggetto_obbligato.DB", "Tipo_provv"}};
    return fields.value(table);
}

const QString kOld = QStringLiteral("VECCHIO");

ProgramResult runWith(const QStringList &arguments, const QMap<QString, QString> &extra = {})
{
    return runProgram(QStringLiteral(CS_PROGRAM), arguments, extra);
}

// A working year with records in two quarters and a verification folder
// whose seven tables each hold a row marked as the old set.
struct Scene
{
    ExchangeFixture fx;

    Scene()
    {
        fx.insert("tecnici", {{{"Id_tecnico", 1}, {"Cognome", "ROSSI"}, {"Nome", "MARIO"}}});
        fx.insert("misurazioni",
                  {{{"ID_MISURAZIONI", 1}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1},
                    {"MATRICOLA_MS", "11AA00001"}, {"DATA_FINE", QDate(2024, 2, 1)}, {"TRIMESTRE", "1"}},
                   {{"ID_MISURAZIONI", 2}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1},
                    {"MATRICOLA_MS", "11AA00002"}, {"DATA_FINE", QDate(2024, 3, 1)}, {"TRIMESTRE", "1"}},
                   {{"ID_MISURAZIONI", 3}, {"ID_ESERCIZIO", 1}, {"ID_MS", 1}, {"ID_TECNICO", 1},
                    {"MATRICOLA_MS", "22BB00001"}, {"DATA_FINE", QDate(2024, 5, 1)}, {"TRIMESTRE", "2"}}});
        for (const QString &table : kTables) {
            QVariantMap row{{markField(table), kOld}};
            if (table == QLatin1String("misurazioni.db"))
                row.insert("ID_MISURAZIONI", 99);
            fx.writeProgram(table, {row});
        }
        fx.dm.closeArchive();
    }

    QStringList exportArguments(int quarter) const
    {
        return {"--data", fx.dirBase().chopped(1), "--year", "2024", "--export", fx.typedFolder(), "--quarter",
                QString::number(quarter)};
    }

    // What set the folder holds: "old", "new Q" (the serials of quarter Q)
    // or why it is not one whole set. Each table read by the codec and by
    // pxlib, at the place the verification program reads it.
    QString state() const
    {
        QStringList kinds;
        QString serials;
        for (const QString &table : kTables) {
            const QString path = fx.programTable(table);
            if (path.isEmpty())
                return table + QStringLiteral(" manca");
            paradox::Table t;
            QList<paradox::Record> records;
            if (!t.open(path) || !t.readAll(&records))
                return table + QStringLiteral(" illeggibile: ") + t.errorString();
            bool ok = false;
            const QList<QVariantMap> rows = readWithPxlib(path, &ok);
            if (!ok || rows.size() != records.size())
                return table + QStringLiteral(" illeggibile per pxlib");
            bool old = false;
            for (const QVariantMap &row : rows)
                old = old || row.value(markField(table)).toString() == kOld;
            kinds << (old ? QStringLiteral("old") : QStringLiteral("new"));
            if (table == QLatin1String("misurazioni.db")) {
                QStringList s;
                for (const QVariantMap &row : rows)
                    s << row.value("MATRICOLA_MS").toString();
                serials = s.join(QLatin1Char(','));
            }
        }
        if (kinds.count(QStringLiteral("old")) == kinds.size())
            return QStringLiteral("old");
        if (kinds.count(QStringLiteral("new")) == kinds.size()) {
            if (serials == QLatin1String("11AA00001,11AA00002"))
                return QStringLiteral("new 1");
            if (serials == QLatin1String("22BB00001"))
                return QStringLiteral("new 2");
            return QStringLiteral("new ?") + serials;
        }
        return QStringLiteral("mixed: ") + kinds.join(QLatin1Char(' '));
    }

    // Files of a hand-over left anywhere in the folder.
    QStringList workFiles() const
    {
        QStringList left;
        QDirIterator it(fx.programFolder(), QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(exchange::TableStaging::workFolderName() + QLatin1Char('/'))
                || path.endsWith(exchange::TableStaging::workFolderName()) || path.endsWith(QLatin1String(".prima")))
                left << path;
        }
        return left;
    }
};

int g_cases = 0, g_survived = 0, g_lost = 0;

} // namespace

class TestExchangeCrash : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase()
    {
        qInfo("export killed at a step: %d cases, %d survived (one whole set, the next run completed), %d lost",
              g_cases, g_survived, g_lost);
    }

    void killedAtAStep_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("secondPoint"); // where the recovery itself is killed, if anywhere
        QTest::addColumn<bool>("viaWindow"); // recovered by opening the window before the next run
        QTest::addColumn<QString>("recovered"); // the set the recovery finds

        const auto add = [](const QString &point, const QString &second, const QString &set) {
            QTest::addRow("%s%s, next run", qPrintable(point), qPrintable(second.isEmpty() ? QString() : " + " + second))
                << point << second << false << set;
            if (second.isEmpty())
                QTest::addRow("%s, window then next run", qPrintable(point)) << point << second << true << set;
        };
        add("export-locked", {}, "old");
        add("export-staged-table", {}, "old");
        add("export-journal", {}, "new 1");
        for (int n = 1; n <= 7; ++n) {
            add(QStringLiteral("export-aside-%1").arg(n), {}, "new 1");
            add(QStringLiteral("export-placed-%1").arg(n), {}, "new 1");
        }
        add("export-swapped", {}, "new 1");
        add("export-cleaned", {}, "new 1");
        // A second power cut while the first one's swap is being completed.
        add("export-aside-4", "export-recovered-2", "new 1");
        add("export-placed-6", "export-recovered-7", "new 1");
    }
    void killedAtAStep()
    {
        QFETCH(QString, point);
        QFETCH(QString, secondPoint);
        QFETCH(bool, viaWindow);
        QFETCH(QString, recovered);
        ++g_cases;
        Scene scene;
        bool survived = false;
        const auto count = qScopeGuard([&] {
            if (survived)
                ++g_survived;
            else
                ++g_lost;
        });

        const ProgramResult killed = runWith(scene.exportArguments(1), {{"CS_CRASH_AT", point}});
        QVERIFY2(killed.code == store::kCrashExitCode, qPrintable(QStringLiteral("exit %1: %2%3")
                                                                      .arg(killed.code)
                                                                      .arg(killed.out, killed.err)));
        QVERIFY2(!killed.out.contains(QStringLiteral("Invio svolto con successo")), qPrintable(killed.out));

        if (!secondPoint.isEmpty()) {
            // Quarter 2 this time: the interrupted quarter 1 is completed
            // first, and the second run is killed while doing it.
            const ProgramResult again = runWith(scene.exportArguments(2), {{"CS_CRASH_AT", secondPoint}});
            QVERIFY2(again.code == store::kCrashExitCode, qPrintable(again.out + again.err));
        }

        if (viaWindow) {
            // What the export window does on opening.
            const QStringList said = exchange::VerificationExport::recoverFolder(scene.fx.typedFolder());
            QCOMPARE(scene.state(), recovered);
            QVERIFY2(scene.workFiles().isEmpty(), qPrintable(scene.workFiles().join('\n')));
            if (point != QLatin1String("export-locked"))
                QVERIFY2(!said.isEmpty(), "the window said nothing of what it recovered");
        }

        const ProgramResult next = runWith(scene.exportArguments(2));
        QVERIFY2(next.code == 0, qPrintable(next.out + next.err));
        QVERIFY2(next.out.contains(QStringLiteral("Invio svolto con successo.")), qPrintable(next.out));
        if (!viaWindow && recovered != QLatin1String("old") && point != QLatin1String("export-cleaned"))
            QVERIFY2(next.out.contains(QStringLiteral("Completato l'invio interrotto")), qPrintable(next.out));
        if (!viaWindow && recovered == QLatin1String("old") && point == QLatin1String("export-staged-table"))
            QVERIFY2(next.out.contains(QStringLiteral("file di lavoro lasciati da un invio interrotto")),
                     qPrintable(next.out));
        QCOMPARE(scene.state(), QStringLiteral("new 2"));
        QVERIFY2(scene.workFiles().isEmpty(), qPrintable(scene.workFiles().join('\n')));
        survived = true;
    }

    // Two exports into one folder at the same moment: the first holds the
    // folder (held at a pause point), the second waits a little, then is
    // turned away naming the first, and writes nothing.
    void twoAtOnce()
    {
        Scene scene;
        QProcess first;
        first.setProcessEnvironment(scriptEnvironment({{"CS_PAUSE_AT", "export-locked"}, {"CS_PAUSE_MS", "15000"}}));
        first.start(QStringLiteral(CS_PROGRAM), scene.exportArguments(1));
        QVERIFY(first.waitForStarted());
        const qint64 firstPid = first.processId();
        // Past its check (its line is printed, the check's own brief hold of
        // the folder over), then holding the folder for the hand-over.
        QByteArray firstOut;
        QVERIFY(QTest::qWaitFor([&] {
            firstOut += first.readAllStandardOutput();
            return firstOut.contains("Trimestre 1");
        }, 60000));
        const QString lockBase = scene.fx.programFolder() + QLatin1Char('/') + exchange::TableStaging::workFolderName();
        QVERIFY(QTest::qWaitFor([&] {
            YearLock probe;
            QString holder;
            if (probe.tryLock(lockBase, YearLock::Exclusive, QStringLiteral("test"), &holder))
                return false;
            return holder.endsWith(QStringLiteral("processo %1").arg(firstPid));
        }, 60000));

        const ProgramResult second = runWith(scene.exportArguments(2));
        QVERIFY(first.waitForFinished(120000));
        firstOut += first.readAllStandardOutput();
        const QString firstErr = QString::fromUtf8(first.readAllStandardError());

        QVERIFY2(second.code == 1, qPrintable(second.out + second.err + "\n--- first:\n" + QString::fromUtf8(firstOut) + firstErr));
        QVERIFY2(second.err.contains(QStringLiteral("Un altro invio verso la cartella")), qPrintable(second.err));
        QVERIFY2(second.err.contains(QStringLiteral("processo %1)").arg(firstPid)), qPrintable(second.err));
        QVERIFY2(!second.out.contains(QStringLiteral("Invio svolto con successo")), qPrintable(second.out));
        QCOMPARE(first.exitCode(), 0);
        QVERIFY2(firstOut.contains("Invio svolto con successo."), qPrintable(QString::fromUtf8(firstOut) + firstErr));
        QCOMPARE(scene.state(), QStringLiteral("new 1"));
        QVERIFY2(scene.workFiles().isEmpty(), qPrintable(scene.workFiles().join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestExchangeCrash)
#include "tst_exchange_crash.moc"
