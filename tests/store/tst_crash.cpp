#include "ArchiveFixture.h"

#include "store/Cursor.h"
#include "store/Utility.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <SQLiteCpp/Database.h>
#include <cstdio>

using namespace store;

// A writer killed at random moments must never lose a post that had
// returned, and must never leave a damaged archive behind.
class TestCrash : public QObject
{
    Q_OBJECT

private slots:
    void postsSurviveKill()
    {
        ArchiveFixture fx;
        QList<int> confirmed;
        auto *rng = QRandomGenerator::global();
        const int kills = 24;
        for (int round = 0; round < kills; ++round) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({"--child", fx.folder()});
            child.start();
            QVERIFY(child.waitForStarted());
            // Let it post for a random while, then kill it mid-flight.
            QTest::qWait(int(rng->bounded(30, 250)));
            child.kill(); // SIGKILL
            QVERIFY(child.waitForFinished());
            for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
                if (!line.trimmed().isEmpty())
                    confirmed << line.trimmed().toInt();
        }
        QVERIFY2(confirmed.size() > kills, "the writer confirmed too few posts to prove anything");
        qInfo("%d kills, %d confirmed posts", kills, int(confirmed.size()));

        SQLite::Database db((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
        QCOMPARE(QString::fromStdString(db.execAndGet("PRAGMA integrity_check").getString()), QString("ok"));
        SQLite::Statement st(db, "SELECT count(*) FROM ms WHERE Id_ms = ? AND Marchio_ms = ?");
        for (int id : confirmed) {
            st.reset();
            st.bind(1, id);
            st.bind(2, QString("MARCA %1").arg(id).toStdString());
            QVERIFY(st.executeStep());
            QVERIFY2(st.getColumn(0).getInt() == 1, qPrintable(QString("post %1 was lost").arg(id)));
        }
        // No duplicate identifiers either: each post was whole or absent.
        QCOMPARE(db.execAndGet("SELECT count(*) - count(DISTINCT Id_ms) FROM ms").getInt(), 0);
    }
};

static int runChild(const QString &folder)
{
    Cursor c;
    c.setFolder(folder);
    c.setTableName("ms");
    c.open();
    for (;;) {
        const int id = Utility::nextId(c, "Id_ms");
        c.append();
        c.fieldByName("Id_ms")->setValue(id);
        c.fieldByName("Marchio_ms")->setAsString(QString("MARCA %1").arg(id));
        c.fieldByName("Denominazione_ms")->setAsString(QString(30, QChar('A' + id % 26)));
        c.post();
        std::printf("%d\n", id); // only once the post has returned
        std::fflush(stdout);
    }
}

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
