#include "store/ArchiveCheck.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>


// The check run when a year opens: it names the damaged table, and tells a
// damaged archive from one it could not read at all.
class TestArchiveCheck : public QObject
{
    Q_OBJECT

    static void makeArchive(const QString &file, int rows)
    {
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("CREATE TABLE clienti(Id INTEGER PRIMARY KEY, Nome TEXT)");
        db.exec("CREATE INDEX clienti_nome ON clienti(Nome)");
        SQLite::Statement ins(db, "INSERT INTO clienti(Nome) VALUES (?)");
        SQLite::Transaction tr(db);
        for (int i = 0; i < rows; ++i) {
            ins.bind(1, QStringLiteral("CLIENTE %1 CON UN NOME LUNGO ABBASTANZA").arg(i).toStdString());
            ins.exec();
            ins.reset();
        }
        tr.commit();
    }

private slots:
    void intactGoneAndDamaged()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("archivio.db");

        store::ArchiveCheck gone = store::checkArchive(file);
        QVERIFY(!gone.damaged);
        QVERIFY(!gone.checked);

        makeArchive(file, 3000);
        store::ArchiveCheck intact = store::checkArchive(file);
        QVERIFY(intact.checked);
        QVERIFY2(!intact.damaged, qPrintable(intact.lines.join('\n')));

        // Garbage over a page of the table's tree: damaged, and named.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 4096;
        QVERIFY(pages > 10);
        f.seek(4096 * (pages / 2));
        f.write(QByteArray(4096, '\x7f'));
        f.close();
        store::ArchiveCheck damaged = store::checkArchive(file);
        QVERIFY(damaged.checked);
        QVERIFY(damaged.damaged);
        QVERIFY2(damaged.tables.contains("clienti"), qPrintable(damaged.tables.join(',')));
    }
};

QTEST_GUILESS_MAIN(TestArchiveCheck)
#include "tst_archivecheck.moc"
