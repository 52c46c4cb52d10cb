// The contract operation with no window: a new contract's identifier, the
// one machine a contract covers, the lines of a contract given up and the
// delete of a contract with its lines, on the rows of ContractFixture.h.
#include "ContractFixture.h"

#include "contracts/ContractRecords.h"
#include "store/Archive.h"
#include "store/StoreError.h"

#include <QTest>

using contracts::ContractRecords;

class TestContractRecords : public QObject
{
    Q_OBJECT

    std::unique_ptr<RegistryFixture> m_fx;

    // The lines stored for a contract, "serial/model/address/description",
    // read through a cursor of the test.
    QStringList lines(int contract) const
    {
        store::Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName(QStringLiteral("LINEE_CONTRATTI"));
        c.open();
        QStringList out;
        for (c.first(); !c.eof(); c.next())
            if (c.fieldByName(QStringLiteral("ID_ELENCO"))->asInteger() == contract)
                out << QStringList{c.fieldByName(QStringLiteral("MATRICOLA"))->asString(),
                                   c.fieldByName(QStringLiteral("Id_ms"))->asString(),
                                   c.fieldByName(QStringLiteral("Indirizzo"))->asString(),
                                   c.fieldByName(QStringLiteral("DESCRIZIONE"))->asString()}
                           .join(QLatin1Char('/'));
        return out;
    }
    int rows(const QString &table) const
    {
        store::Cursor c;
        c.setFolder(m_fx->folder());
        c.setTableName(table);
        c.open();
        return c.recordCount();
    }
    ContractRecords records() const { return ContractRecords(m_fx->folder()); }

private slots:
    void init()
    {
        m_fx = std::make_unique<RegistryFixture>();
        fillContracts(*m_fx);
    }
    void cleanup() { m_fx.reset(); }

    void nextIdFollowsTheLast()
    {
        QCOMPARE(records().nextContractId(), 4);
        m_fx->addRow(QStringLiteral("ele_contratti"), {{"ID", 17}, {"ID_CLIENTE", 1}});
        QCOMPARE(records().nextContractId(), 18);
    }

    void addLineCopiesTheArticle()
    {
        // Contract 3 has no machine; article 2 is BAR SPORT's second one.
        QVERIFY(!records().hasLine(3));
        const int id = records().addLine(3, 2);
        QCOMPARE(id, 3);
        QCOMPARE(lines(3), QStringList{"MAT000002/1/VIA ROMA 1/NETTUNA 200"});
        QVERIFY(records().hasLine(3));
        // The shared detail reads the stored line once refreshed.
        m_fx->dm().Tabcontratti->locate(QStringLiteral("ID"), 3);
        m_fx->dm().Tablcontratti->refresh();
        QCOMPARE(m_fx->dm().Tablcontratti->recordCount(), 1);
    }

    // A model the registry lacks leaves the description empty, as the
    // article's lookup shows it.
    void addLineWithAnUnknownModel()
    {
        m_fx->addRow(QStringLiteral("articoli"), {{"Id", 9}, {"Id_esercizio", 1}, {"Id_ms", 77},
                                                  {"Matricola", "MAT000009"}, {"Indirizzo", "VIA PO 3"}});
        records().addLine(3, 9);
        QCOMPARE(lines(3), QStringList{"MAT000009/77/VIA PO 3/"});
    }

    void addLineRefusals_data()
    {
        QTest::addColumn<int>("contract");
        QTest::addColumn<int>("article");
        QTest::addColumn<QString>("message");
        QTest::newRow("second machine") << 1 << 2 << ContractRecords::oneLine();
        QTest::newRow("article gone") << 3 << 99 << QStringLiteral("Articolo 99 non trovato");
    }
    void addLineRefusals()
    {
        QFETCH(int, contract);
        QFETCH(int, article);
        QFETCH(QString, message);
        const QStringList before = lines(contract);
        try {
            records().addLine(contract, article);
            QFAIL("the line was stored");
        } catch (const store::StoreError &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(lines(contract), before);
        QCOMPARE(rows(QStringLiteral("LINEE_CONTRATTI")), 2);
    }

    void removeLine()
    {
        records().removeLine(1);
        QCOMPARE(lines(1), QStringList());
        QCOMPARE(lines(2).size(), 1);
        // Already gone: nothing happens.
        records().removeLine(1);
        QCOMPARE(rows(QStringLiteral("LINEE_CONTRATTI")), 1);
    }

    // A new contract (4) given up takes its line with it; a stored one keeps
    // its line.
    void dropUnstored_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("given up") << false;
        QTest::newRow("stored meanwhile") << true;
    }
    void dropUnstored()
    {
        QFETCH(bool, stored);
        records().addLine(4, 2);
        if (stored)
            m_fx->addRow(QStringLiteral("ele_contratti"), {{"ID", 4}, {"ID_CLIENTE", 1}});
        QCOMPARE(records().dropUnstored(4), !stored);
        QCOMPARE(lines(4).size(), stored ? 1 : 0);
        QCOMPARE(lines(1).size(), 1);
        QCOMPARE(records().dropUnstored(4), false);
    }

    void removeTakesTheLines()
    {
        records().remove(1);
        QVERIFY(!records().isStored(1));
        QCOMPARE(lines(1), QStringList());
        QVERIFY(records().isStored(2));
        QCOMPARE(lines(2).size(), 1);
        QCOMPARE(rows(QStringLiteral("ele_contratti")), 2);
    }

    // The contract and its lines go together or not at all: a failure in
    // the middle leaves both (a trigger refuses the contract's delete after
    // the lines were deleted in the same transaction).
    void removeIsAllOrNothing()
    {
        {
            store::Cursor c;
            c.setFolder(m_fx->folder());
            c.setTableName(QStringLiteral("ele_contratti"));
            c.open();
            c.archive()->db().exec("CREATE TRIGGER refuse BEFORE DELETE ON ele_contratti "
                                   "BEGIN SELECT RAISE(ABORT, 'rifiutato'); END");
        }
        QVERIFY_THROWS_EXCEPTION(store::StoreError, records().remove(1));
        QVERIFY(records().isStored(1));
        QCOMPARE(lines(1).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestContractRecords)
#include "tst_contractrecords.moc"
