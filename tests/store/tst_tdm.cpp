#include "ArchiveFixture.h"

#include "store/StoreError.h"
#include "store/Tdm.h"

#include <QRegularExpression>
#include <SQLiteCpp/Database.h>

using namespace store;

class TestTdm : public QObject
{
    Q_OBJECT

    static void add(Cursor *c, const QList<QPair<QString, QVariant>> &values)
    {
        c->append();
        for (const auto &[name, value] : values)
            c->fieldByName(name)->setValue(value);
        c->post();
    }

private slots:
    void opensEveryCursorInOrder()
    {
        ArchiveFixture fx;
        Tdm dm;
        QCOMPARE(int(dm.cursors().size()), 33);
        QVERIFY(dm.openArchive(fx.folder()));
        for (Cursor *c : dm.cursors())
            QVERIFY2(c->isOpen(), qPrintable(c->objectName()));
        QVERIFY(!dm.Tab_mis->isOpen());
        QCOMPARE(dm.cursors().front(), dm.Tabimpostazioni);
        QCOMPARE(dm.cursors().back(), dm.Tabdiciture);
        QCOMPARE(dm.Tabtipomov->recordCount(), 3);
        QCOMPARE(dm.dsMOV->cursor(), dm.Tabmov);
        dm.closeArchive();
        for (Cursor *c : dm.cursors())
            QVERIFY(!c->isOpen());
    }

    void firstFailureStopsTheSequence()
    {
        ArchiveFixture fx;
        {
            SQLite::Database db((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("DROP TABLE esercizio");
        }
        Tdm dm;
        // the caller says the year cannot be opened; the engine's reason is logged
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^cannot open the archive in .*esercizio"));
        QVERIFY(!dm.openArchive(fx.folder()));
        bool reachedFailure = false;
        for (Cursor *c : dm.cursors()) {
            if (c == dm.Tabesercizio)
                reachedFailure = true;
            QCOMPARE(c->isOpen(), !reachedFailure);
        }
        // a cursor left closed fails at first use with the engine's error
        QVERIFY_THROWS_EXCEPTION(StoreError, dm.Tabmov->first());
    }

    void declaredFieldsAndFormats()
    {
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        QVERIFY(dm.tabese3->findField("Giorno_chiusura"));
        QVERIFY(!dm.tabese3->findField("Dati_xfatt1"));
        QCOMPARE(dm.Tabtipodoc2->fields().at(1)->name(), QString("Default"));
        QVERIFY(dm.Tab_tipodoc->fields().at(1)->name() != QString("Default"));
        dm.Tab_mis->setFolder(fx.folder());
        dm.Tab_mis->open();
        QVERIFY(!dm.Tab_mis->findField("Id_mov"));
        QVERIFY(!dm.Tab_mis->findField("PIVA"));
        QVERIFY(dm.Tab_mis->findField("CAP"));
        QCOMPARE(dm.Tabmov->fieldByName("Ora")->editMask(), QString("90:00;1;_"));
        QCOMPARE(dm.Tabdoc->fieldByName("Spese_accE")->displayFormat(), QString("#,###,##0.00"));
        QVERIFY(dm.Tabdoc2->fieldByName("Spese_accE")->displayFormat().isEmpty());
        QCOMPARE(dm.Tabmov->fieldByName("marchio_ms")->kind(), Field::Calculated);
        QCOMPARE(dm.Tabdoc->fieldByName("descr_tipodoc")->kind(), Field::Lookup);
    }

    void detailsFollowTheirMasters()
    {
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        for (int id = 1; id <= 2; ++id) {
            add(dm.Tabmov, {{"Id", id}, {"Data", QDate(2024, 5, id)}});
            for (int n = 0; n < id; ++n)
                add(dm.Tablmov, {{"Id", id * 10 + n}});
            add(dm.Tabdoc, {{"Id", id}, {"Id_tipodoc", 1}, {"Numero_doc", id}});
            for (int n = 0; n < id * 2; ++n)
                add(dm.Tablinee_doc, {{"Id", id * 10 + n}});
            add(dm.Tabcontratti, {{"ID", id}, {"VAL_AL", QDate(2024, 12, id)}});
            for (int n = 0; n < id + 2; ++n)
                add(dm.Tablcontratti, {{"ID", id * 10 + n}});
        }
        const QList<std::tuple<Cursor *, Cursor *, int, int>> pairs{
            {dm.Tabmov, dm.Tablmov, 1, 2}, {dm.Tabdoc, dm.Tablinee_doc, 2, 4}, {dm.Tabcontratti, dm.Tablcontratti, 3, 4}};
        for (const auto &[master, detail, firstCount, secondCount] : pairs) {
            master->first();
            QCOMPARE(detail->recordCount(), firstCount);
            master->next();
            QCOMPARE(detail->recordCount(), secondCount);
        }
    }

    void sealLookupFollowsTheCurrentSubject()
    {
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        add(dm.Tabsoggetto, {{"Id_sogg_obbl", 1}});
        add(dm.TabLsogg, {{"Id_Lsogg", 1}, {"Id_al_sigillo", "SIG-A"}});
        add(dm.Tabsoggetto, {{"Id_sogg_obbl", 2}});
        add(dm.TabLsogg, {{"Id_Lsogg", 2}, {"Id_al_sigillo", "SIG-B"}});
        add(dm.Tabtecnico, {{"Id_tecnico", 1}, {"Cognome", "ROSSI"}, {"Id_sogg", 1}});
        QVERIFY(dm.Tabsoggetto->locate("Id_sogg_obbl", 1));
        dm.Tabtecnico->refresh();
        QCOMPARE(dm.Tabtecnico->fieldByName("al_sigillo")->asString(), QString("SIG-A"));
        QVERIFY(dm.Tabsoggetto->locate("Id_sogg_obbl", 2));
        dm.Tabtecnico->refresh();
        QVERIFY(dm.Tabtecnico->fieldByName("al_sigillo")->asString().isEmpty());
    }

    void twoCursorsOnDocumentTypes()
    {
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        add(dm.Tab_tipodoc, {{"Id", 1}, {"Descrizione", "FATTURA"}});
        QCOMPARE(dm.Tabtipodoc2->recordCount(), 0);
        dm.Tabtipodoc2->refresh();
        QCOMPARE(dm.Tabtipodoc2->recordCount(), 1);
        QCOMPARE(dm.Tabtipodoc2->fieldByName("Descrizione")->asString(), QString("FATTURA"));
    }
};

QTEST_GUILESS_MAIN(TestTdm)
#include "tst_tdm.moc"
