// Two desks on one year on the office's server, each with its own
// connection, as two computers of an office have: a row changed or deleted
// by one desk is not overwritten by the other, and numbers given out as the
// last one plus one (identifiers, document numbers) are never given twice.
// The server is a throwaway cluster of the test's own (PgCluster.h).
#include "PgCluster.h"

#include "store/ArchiveSettings.h"
#include "store/Cursor.h"
#include "store/PgArchive.h"
#include "store/PgConnection.h"
#include "store/StoreError.h"
#include "store/Utility.h"
#include "store/YearTransfer.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>

using namespace store;

namespace {

const QString kChanged = QStringLiteral("Il record è stato modificato da un'altra postazione: i dati sono stati ricaricati.");
const QString kDeleted = QStringLiteral("Il record è stato eliminato da un'altra postazione: i dati sono stati ricaricati.");

std::unique_ptr<Cursor> openOn(const std::shared_ptr<Archive> &desk, const QString &table)
{
    auto c = std::make_unique<Cursor>();
    c->setFolder(desk->path());
    c->setTableName(table);
    c->open();
    return c;
}

QString messageOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const StoreError &e) {
        return e.message();
    }
    return QStringLiteral("(nessun errore)");
}

} // namespace

class TestTwoDesks : public QObject
{
    Q_OBJECT

    PgCluster m_cluster;
    std::unique_ptr<PgConnection> m_setup;
    int m_nextYear = 2030;

    ArchiveSettings settings() const
    {
        return m_cluster.officeSettings();
    }

    // A new year from the template, and two desks in it.
    struct Desks
    {
        QString year;
        std::shared_ptr<Archive> a, b;
    };
    Desks twoDesks()
    {
        Desks d;
        d.year = QString::number(m_nextYear++);
        YearTransfer::createYear(*m_setup, d.year, QStringLiteral(CS_TEMPLATE_DB));
        d.a = ServerYears::open(settings(), d.year, QStringLiteral("banco"));
        d.b = ServerYears::open(settings(), d.year, QStringLiteral("amministrazione"));
        return d;
    }

    static void addClient(Cursor &c, int id, const QString &name)
    {
        c.append();
        c.fieldByName("Id_esercizio")->setValue(id);
        c.fieldByName("Ragione_sociale")->setAsString(name);
        c.post();
    }

private slots:
    void initTestCase()
    {
        const QString skip = PgCluster::unavailableReason();
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        qputenv("PGPASSFILE", QFile::encodeName(m_cluster.passwordFile()));
        m_setup = PgConnection::connect(settings(), QStringLiteral("preparazione"));
    }

    void cleanupTestCase()
    {
        m_setup.reset();
        m_cluster.stop();
    }

    void desksAreTwoSessions()
    {
        Desks d = twoDesks();
        QVERIFY(d.a != d.b);
        QVERIFY(d.a->onServer() && d.b->onServer());
        auto a = openOn(d.a, "esercizio");
        auto b = openOn(d.b, "esercizio");
        addClient(*a, 1, "ROSSI");
        // The other desk's list shows the row once it reads again.
        b->refresh();
        QCOMPARE(b->recordCount(), 1);
        QCOMPARE(b->fieldByName("Ragione_sociale")->asString(), QString("ROSSI"));
    }

    // The other desk posts or deletes the row between this desk's edit and
    // its post: the post is refused with the message, the other desk's work
    // stands and this desk shows it.
    void rowOvertakenByAnotherDesk_data()
    {
        QTest::addColumn<bool>("otherDeletes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("shownAfter"); // names this desk's cursor shows
        QTest::newRow("changed") << false << kChanged << QStringList{"ROSSI DAL BANCO", "VERDI"};
        QTest::newRow("deleted") << true << kDeleted << QStringList{"VERDI"};
    }
    void rowOvertakenByAnotherDesk()
    {
        QFETCH(bool, otherDeletes);
        QFETCH(QString, message);
        QFETCH(QStringList, shownAfter);
        Desks d = twoDesks();
        auto a = openOn(d.a, "esercizio");
        addClient(*a, 1, "ROSSI");
        addClient(*a, 2, "VERDI");
        auto b = openOn(d.b, "esercizio");
        QVERIFY(b->locate("Id_esercizio", 1));
        QVERIFY(a->locate("Id_esercizio", 1));

        b->edit();
        b->fieldByName("Ragione_sociale")->setAsString("ROSSI DALL'AMMINISTRAZIONE");
        if (otherDeletes) {
            a->deleteRow();
        } else {
            a->edit();
            a->fieldByName("Ragione_sociale")->setAsString("ROSSI DAL BANCO");
            a->post();
        }
        QCOMPARE(messageOf([&] { b->post(); }), message);
        QCOMPARE(b->state(), Cursor::State::Browse);
        QStringList shown;
        for (b->first(); !b->eof(); b->next())
            shown << b->fieldByName("Ragione_sociale")->asString();
        QCOMPARE(shown, shownAfter);

        // What stands on the server is the first desk's work.
        a->refresh();
        QStringList stored;
        for (a->first(); !a->eof(); a->next())
            stored << a->fieldByName("Ragione_sociale")->asString();
        QCOMPARE(stored, shownAfter);

        if (!otherDeletes) {
            // Edited again from the values it now shows, the post goes through.
            QVERIFY(b->locate("Id_esercizio", 1));
            b->edit();
            b->fieldByName("Ragione_sociale")->setAsString("ROSSI DI NUOVO");
            b->post();
            a->refresh();
            QVERIFY(a->locate("Id_esercizio", 1));
            QCOMPARE(a->fieldByName("Ragione_sociale")->asString(), QString("ROSSI DI NUOVO"));
        }
    }

    // A desk deleting a row another desk deleted first is told so.
    void deletingARowAnotherDeskDeleted()
    {
        Desks d = twoDesks();
        auto a = openOn(d.a, "esercizio");
        addClient(*a, 1, "ROSSI");
        auto b = openOn(d.b, "esercizio");
        QVERIFY(b->locate("Id_esercizio", 1));
        a->deleteRow();
        QCOMPARE(messageOf([&] { b->deleteRow(); }), kDeleted);
        QVERIFY(b->isEmpty());
    }

    // Both desks take the next identifier before either posts: the second
    // post takes the next free one instead of failing or doubling it. A
    // value typed by hand that another row has is still refused.
    void identifiersNeverGivenTwice()
    {
        Desks d = twoDesks();
        auto a = openOn(d.a, "esercizio");
        auto b = openOn(d.b, "esercizio");
        addClient(*a, 1, "ROSSI");
        a->append();
        a->fieldByName("Id_esercizio")->setValue(Utility::nextId(*a, "Id_esercizio"));
        a->fieldByName("Ragione_sociale")->setAsString("DAL BANCO");
        b->append();
        b->fieldByName("Id_esercizio")->setValue(Utility::nextId(*b, "Id_esercizio"));
        b->fieldByName("Ragione_sociale")->setAsString("DALL'AMMINISTRAZIONE");
        QCOMPARE(a->fieldByName("Id_esercizio")->asInteger(), 2);
        QCOMPARE(b->fieldByName("Id_esercizio")->asInteger(), 2);
        a->post();
        b->post();
        QCOMPARE(a->fieldByName("Id_esercizio")->asInteger(), 2);
        QCOMPARE(b->fieldByName("Id_esercizio")->asInteger(), 3);
        b->refresh();
        QStringList rows;
        for (b->first(); !b->eof(); b->next())
            rows << b->fieldByName("Id_esercizio")->asString() + " " + b->fieldByName("Ragione_sociale")->asString();
        QCOMPARE(rows, QStringList({"1 ROSSI", "2 DAL BANCO", "3 DALL'AMMINISTRAZIONE"}));

        b->append();
        b->fieldByName("Id_esercizio")->setValue(2);
        b->fieldByName("Ragione_sociale")->setAsString("A MANO");
        QVERIFY(messageOf([&] { b->post(); }).startsWith("Violazione di chiave"));
    }

    // Document numbers count within their type: two desks numbering a
    // document of one type at once get two numbers; another type keeps its own.
    void documentNumbersNeverGivenTwice()
    {
        Desks d = twoDesks();
        auto a = openOn(d.a, "doc");
        auto b = openOn(d.b, "doc");
        auto number = [](Cursor &c, int id, int type, int n) {
            c.append();
            c.fieldByName("Id")->setValue(id);
            c.fieldByName("Id_tipodoc")->setValue(type);
            c.fieldByName("Numero_doc")->setValue(n);
            c.noteAllocated("Numero_doc", n, {"Id_tipodoc"});
        };
        number(*a, 1, 1, 1);
        number(*b, 2, 1, 1);
        a->post();
        b->post();
        number(*a, 3, 2, 1);
        a->post();
        QCOMPARE(b->fieldByName("Numero_doc")->asInteger(), 2);
        QCOMPARE(a->fieldByName("Numero_doc")->asInteger(), 1);
        // A number changed by hand after it was given is the user's own.
        number(*b, 4, 1, 3);
        b->fieldByName("Numero_doc")->setValue(2);
        b->post();
        QCOMPARE(b->fieldByName("Numero_doc")->asInteger(), 2);
    }

    // Desks of their own processes post clients at once, each numbered as
    // the last identifier plus one: every post lands, none twice.
    void desksOfTheirOwnProcesses()
    {
        Desks d = twoDesks();
        d.a.reset();
        d.b.reset();
        const int desks = 3, each = 40;
        std::vector<std::unique_ptr<QProcess>> peers;
        for (int i = 0; i < desks; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral(CS_DESK_PEER),
                     {m_cluster.socketFolder(), QString::number(m_cluster.port()), QString::fromLatin1(PgCluster::kDatabase),
                      QString::fromLatin1(PgCluster::kOfficeUser), d.year, QStringLiteral("postazione%1").arg(i),
                      QString::number(each)});
            peers.push_back(std::move(p));
        }
        QSet<int> posted;
        int lines = 0;
        for (auto &p : peers) {
            QVERIFY(p->waitForFinished(120000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            for (const QByteArray &line : p->readAllStandardOutput().split('\n'))
                if (!line.trimmed().isEmpty()) {
                    posted.insert(line.trimmed().toInt());
                    ++lines;
                }
        }
        QCOMPARE(lines, desks * each);
        QCOMPARE(posted.size(), desks * each); // no identifier told twice
        const PgResult r = m_setup->exec(QStringLiteral("SELECT count(*), count(DISTINCT \"Id_esercizio\"), "
                                                        "min(\"Id_esercizio\"), max(\"Id_esercizio\") FROM %1")
                                             .arg(pgIdentifier(QStringLiteral("anno_") + d.year) + QStringLiteral(".esercizio")));
        QCOMPARE(r.text(0, 0), QString::number(desks * each));
        QCOMPARE(r.text(0, 1), QString::number(desks * each));
        QCOMPARE(r.text(0, 2), QString("1"));
        QCOMPARE(r.text(0, 3), QString::number(desks * each));
    }
};

QTEST_GUILESS_MAIN(TestTwoDesks)
#include "tst_twodesks.moc"
