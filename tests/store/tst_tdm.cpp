/*
 * Tests Tdm, which holds the archive's cursors, against an archive folder that ArchiveFixture
 * prepares. openArchive opens the cursors of cursors() one after another and stops at the first
 * failure, leaving that cursor and every later one closed; closeArchive closes them all. The slots
 * then check the fields and formats each cursor declares, detail cursors whose counts follow the
 * master's current row, lookup and calculated fields that read or move other cursors, and two
 * cursors on one table that see each other's rows only after a refresh.
 */
#include "ArchiveFixture.h"

#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Utility.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <SQLiteCpp/Database.h>
#include <algorithm>

using namespace store;

class TestTdm : public QObject
{
    Q_OBJECT

    static void add(Cursor *c, const QList<QPair<QString, QVariant>> &values)
    {
        // Appends a row, sets each named field and posts it. Every name given must be a field of
        // that cursor.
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
        // Tdm lists 34 cursors, so adding a cursor to Tdm changes this count.
        QCOMPARE(int(dm.cursors().size()), 34);
        QVERIFY(dm.openArchive(fx.folder()));
        for (Cursor *c : dm.cursors())
            QVERIFY2(c->isOpen(), qPrintable(c->objectName()));
        // Tab_mis stays closed after the loop checked that every listed cursor is open, so it is
        // not in cursors(). declaredFieldsAndFormats opens it by hand with setFolder.
        QVERIFY(!dm.Tab_mis->isOpen());
        QCOMPARE(dm.cursors().front(), dm.Tabimpostazioni);
        QCOMPARE(dm.cursors().back(), dm.Tabdiciture);
        // Tabtipomov reads the three rows found in the fixture's archive.
        QCOMPARE(dm.Tabtipomov->recordCount(), 3);
        QCOMPARE(dm.dsMOV->cursor(), dm.Tabmov);
        dm.closeArchive();
        for (Cursor *c : dm.cursors())
            QVERIFY(!c->isOpen());
    }

    void firstFailureStopsTheSequence()
    {
        SQLITE_FILE_ONLY();
        ArchiveFixture fx;
        {
            // The table is dropped in a block of its own, so this connection closes before Tdm
            // opens the file.
            SQLite::Database db((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("DROP TABLE esercizio");
        }
        Tdm dm;
        // the caller says the year cannot be opened; the engine's reason is logged
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^cannot open the archive in .*esercizio"));
        QVERIFY(!dm.openArchive(fx.folder()));
        bool reachedFailure = false;
        // Every cursor before Tabesercizio must be open; Tabesercizio and every cursor after it
        // must be closed.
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
        // A cursor's fields are those it declares: findField returns null for a name the cursor
        // does not declare.
        QVERIFY(dm.tabese3->findField("Giorno_chiusura"));
        QVERIFY(!dm.tabese3->findField("Dati_xfatt1"));
        // Tabtipodoc2 and Tab_tipodoc are two cursors on document types with different field
        // lists; only Tabtipodoc2 has Default in second place.
        QCOMPARE(dm.Tabtipodoc2->fields().at(1)->name(), QString("Default"));
        QVERIFY(dm.Tab_tipodoc->fields().at(1)->name() != QString("Default"));
        dm.Tab_mis->setFolder(fx.folder());
        dm.Tab_mis->open();
        QVERIFY(!dm.Tab_mis->findField("Id_mov"));
        QVERIFY(!dm.Tab_mis->findField("PIVA"));
        QVERIFY(dm.Tab_mis->findField("CAP"));
        // Edit masks and display formats belong to each cursor: Tabdoc formats Spese_accE, while
        // Tabdoc2 leaves its format empty.
        QCOMPARE(dm.Tabmov->fieldByName("Ora")->editMask(), QString("90:00;1;_"));
        QCOMPARE(dm.Tabdoc->fieldByName("Spese_accE")->displayFormat(), QString("#,###,##0.00"));
        QVERIFY(dm.Tabdoc2->fieldByName("Spese_accE")->displayFormat().isEmpty());
        QCOMPARE(dm.Tabmov->fieldByName("marchio_ms")->kind(), Field::Calculated);
        QCOMPARE(dm.Tabdoc->fieldByName("descr_tipodoc")->kind(), Field::Lookup);
        QCOMPARE(dm.Tabdoc->fieldByName("fattura_el")->kind(), Field::Lookup);
    }

    void detailsFollowTheirMasters()
    {
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        // Two masters. The first gets 1 movement line, 2 document lines and 3 contract lines; the
        // second gets 2, 4 and 4. The details set no master field here, so the counts show each
        // detail row was tied to the master row current when it was posted.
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
            // Moving the master re-reads its detail: first() and next() reach the two masters in
            // the order they were added.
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
        // Two subjects with one seal line each, and a technician whose Id_sogg is subject 1.
        add(dm.Tabsoggetto, {{"Id_sogg_obbl", 1}});
        add(dm.TabLsogg, {{"Id_Lsogg", 1}, {"Id_al_sigillo", "SIG-A"}});
        add(dm.Tabsoggetto, {{"Id_sogg_obbl", 2}});
        add(dm.TabLsogg, {{"Id_Lsogg", 2}, {"Id_al_sigillo", "SIG-B"}});
        add(dm.Tabtecnico, {{"Id_tecnico", 1}, {"Cognome", "ROSSI"}, {"Id_sogg", 1}});
        QVERIFY(dm.Tabsoggetto->locate("Id_sogg_obbl", 1));
        dm.Tabtecnico->refresh();
        // al_sigillo shows SIG-A while Tabsoggetto stands on subject 1. After Tabsoggetto moves to
        // subject 2 and the technician cursor refreshes, it is empty, not SIG-B.
        QCOMPARE(dm.Tabtecnico->fieldByName("al_sigillo")->asString(), QString("SIG-A"));
        QVERIFY(dm.Tabsoggetto->locate("Id_sogg_obbl", 2));
        dm.Tabtecnico->refresh();
        QVERIFY(dm.Tabtecnico->fieldByName("al_sigillo")->asString().isEmpty());
    }

    // Browsing movements computes their calculated fields on each row, and
    // the calculation positions the technicians and meter models; a grid
    // reading another movement leaves every cursor where it was.
    void movementCalculationMovesTechnicianAndModel()
    {
        SQLITE_FILE_ONLY();
        ArchiveFixture fx;
        {
            // The rows are written straight into the file before Tdm opens it.
            SQLite::Database db((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("INSERT INTO tecnici (Id_tecnico, Cognome, Cogn_no_sigillo, Id_nu_sigillo) VALUES"
                    " (1, 'ROSSI', 'ROSSI MARIO 11', '11'), (2, 'BIANCHI', 'BIANCHI LUCA 22', '22')");
            db.exec("INSERT INTO ms (Id_ms, Marchio_ms, Denominazione_ms) VALUES (1, 'OLIVETTI', 'NETTUNA'),"
                    " (2, 'RCH', 'ONDA')");
            db.exec("INSERT INTO MOV (Id, Data, Ora, ID_TECNICO, ID_MS) VALUES (1, '2024-03-01', '09:00:00', 1, 1),"
                    " (2, '2024-03-02', '09:00:00', 2, 2)");
        }
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        auto techId = [&] { return dm.Tabtecnico->fieldByName("Id_tecnico")->asInteger(); };
        auto modelId = [&] { return dm.Tabms->fieldByName("Id_ms")->asInteger(); };
        // first() computes the calculated fields, and that puts Tabtecnico and Tabms on the
        // technician and model the movement names.
        dm.Tabmov->first();
        QCOMPARE(techId(), 1);
        QCOMPARE(modelId(), 1);
        dm.Tabmov->next();
        QCOMPARE(techId(), 2);
        QCOMPARE(modelId(), 2);

        QSignalSpy techMoves(dm.Tabtecnico, &Cursor::rowChanged);
        QSignalSpy movMoves(dm.Tabmov, &Cursor::rowChanged);
        // rowValues(0) reads row 0 as a grid would, and its calculated column shows the first
        // technician's text. Afterwards the technician, the model and Tabmov are all still on the
        // second movement.
        const QVariantList other = dm.Tabmov->rowValues(0);
        const auto &fields = dm.Tabmov->fields();
        // The position of cogn_no_idnumsig in fields() is also its index in the returned values.
        const auto at = std::find(fields.begin(), fields.end(), dm.Tabmov->fieldByName("cogn_no_idnumsig"));
        QCOMPARE(other.at(int(at - fields.begin())).toString(), QString("ROSSI MARIO 11"));
        QCOMPARE(techId(), 2);
        QCOMPARE(modelId(), 2);
        QCOMPARE(dm.Tabtecnico->fieldByName("Cogn_no_sigillo")->asString(), QString("BIANCHI LUCA 22"));
        QCOMPARE(dm.Tabmov->fieldByName("Id")->asInteger(), 2);
        QCOMPARE(dm.Tabmov->fieldByName("cogn_no_idnumsig")->asString(), QString("BIANCHI LUCA 22"));
        // Neither cursor emitted rowChanged while the other row was read.
        QCOMPARE(techMoves.count(), 0);
        QCOMPARE(movMoves.count(), 0);
        // It still steps on from where it stood (BIANCHI, then ROSSI).
        dm.Tabtecnico->next();
        // next() from technician 2 lands on technician 1, so Tabtecnico is still on 2 in its own
        // order, which puts 2 before 1.
        QCOMPARE(techId(), 1);
    }

    void twoCursorsOnDocumentTypes()
    {
        ArchiveFixture fx;
        Tdm dm;
        QVERIFY(dm.openArchive(fx.folder()));
        // from no type, not from the three a new year ships
        Utility::emptyTable(*dm.Tab_tipodoc);
        // Both cursors are re-read after the table is emptied under them.
        dm.Tab_tipodoc->refresh();
        dm.Tabtipodoc2->refresh();
        add(dm.Tab_tipodoc, {{"Id", 1}, {"Descrizione", "FATTURA"}});
        // A row posted through Tab_tipodoc is not seen by Tabtipodoc2 until Tabtipodoc2 refreshes.
        QCOMPARE(dm.Tabtipodoc2->recordCount(), 0);
        dm.Tabtipodoc2->refresh();
        QCOMPARE(dm.Tabtipodoc2->recordCount(), 1);
        QCOMPARE(dm.Tabtipodoc2->fieldByName("Descrizione")->asString(), QString("FATTURA"));
    }
};

// QTEST_GUILESS_MAIN builds main() around a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestTdm)
#include "tst_tdm.moc"
