/*
 * Checks carrying a SQLite year archive into the next year. initTestCase builds a temporary base
 * folder holding an empty template copy ("vuoto") and a filled 2026, then runs YearCarryOver into
 * 2027 once. The data-driven slots then read 2027 back with plain SQLite through column(). Those
 * slots share m_base and the one carried 2027, so they depend on initTestCase having run first.
 * The failure, lock and older-layout cases each build their own temporary folder, which keeps that
 * shared 2027 unchanged.
 */
#include "RecordingMessages.h"
#include "store/Archive.h"
#include "store/Cursor.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/YearCarryOver.h"
#include "store/YearLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace store;

// Creating a year from the one before: a data folder with the template and a
// 2026 holding rows in every table, carried into 2027 and read back table
// by table with plain SQLite.
class TestYearCarryOver : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Temporary directory path with a trailing slash, so a year folder is named by appending its
    // year text, e.g. m_base + "2026".
    QString m_base;

    QString base() const { return m_base; }

    // Copies the template database to the folder's archive file, then gives it owner read and
    // write so Archive::open and SQLite can write to it. A failed QVERIFY here returns only from
    // this helper, so the calling test goes on.
    static void copyTemplate(const QString &folder)
    {
        QDir().mkpath(folder);
        QVERIFY(QFile::copy(QStringLiteral(CS_TEMPLATE_DB), Archive::filePath(folder)));
        QFile::setPermissions(Archive::filePath(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The year 2026 of the fixture: one row in every registry (id 901), an
    // article in stock and one in a client's machine park, a contract that
    // runs into 2027 and one that ended, movements in each state, their
    // verification record, lines and an invoice.
    void makeYear2026(const QString &folder)
    {
        copyTemplate(folder);
        {
            // The copy is brought to the current layout before the raw inserts below, which name
            // current columns.
            Archive::open(folder); // brings the copy to the current layout
        }
        SQLite::Database db(Archive::filePath(folder).toStdString(), SQLite::OPEN_READWRITE);
        // Tables filled by hand further down, because their rows need particular columns; every
        // other table gets one generic row from the loop.
        const QStringList special{"impostazioni", "COMUNI", "articoli", "ele_contratti", "LINEE_CONTRATTI", "MOV",
                                  "Mov_articoli", "misurazioni", "doc", "linee_doc"};
        // Each remaining table gets identifier 901 and 'DEL 2026' in its first String field, so
        // later checks can see which year a row came from.
        for (const TableDef &t : archiveTables()) {
            if (special.contains(t.name))
                continue;
            // the first text field says which year the row was written in
            QString textField;
            for (const FieldDef &f : t.fields)
                if (f.type == FieldType::String && textField.isEmpty())
                    textField = f.name;
            db.exec(QStringLiteral("INSERT INTO \"%1\" (\"%2\", \"%3\") VALUES (901, 'DEL 2026')")
                        .arg(t.name, t.identifier, textField)
                        .toStdString());
        }
        // Points every qualification row at subject 901, so the reference check for
        // Lsoggetto_obbligato has something to resolve.
        db.exec("UPDATE Lsoggetto_obbligato SET Id_sogg = 901");
        // Emptied first so the single settings row below is the only one, with counter 57 to be
        // reset in the new year.
        db.exec("DELETE FROM impostazioni");
        db.exec("INSERT INTO impostazioni (Iva_default, Fe_denominazione, Fe_progressivo) VALUES (22, 'CENTRO', 57)");
        db.exec("INSERT INTO COMUNI (COMUNE, PROVINCIAI) VALUES ('BORGO DEL 2026', 'XX')");
        // Article 1 is in stock with no owner. Article 2 sits in client 901's machine park. Both
        // have supplier 901.
        db.exec("INSERT INTO articoli (Id, Id_esercizio, Id_ms, Matricola, Descrizione, Qta, Giacenza_sn, Assistenza_sn, "
                "Id_fornitore) VALUES (1, NULL, NULL, '', 'RICAMBIO IN MAGAZZINO', 7, 1, 0, 901), "
                "(2, 901, 901, '99MA000123', 'MISURATORE VENDUTO', 1, 0, 1, 901)");
        // Contract 1 ends 2027-01-31 and runs into the new year. Contract 2 ended 2026-06-30 and
        // must stay behind.
        db.exec("INSERT INTO ele_contratti (ID, ID_CLIENTE, ID_CONTRATTO, VAL_DAL, VAL_AL, IMPORTO) VALUES "
                "(1, 901, 901, '2026-01-31', '2027-01-31', 120.5), (2, 901, 901, '2025-07-01', '2026-06-30', 80)");
        db.exec("INSERT INTO LINEE_CONTRATTI (ID, ID_ELENCO, MATRICOLA, Id_ms) VALUES (1, 1, '99MA000123', 901), "
                "(2, 2, 'VECCHIA', 901)");
        // 1 not done, 2 done and to invoice, 3 invoiced, 4 done with
        // nothing to invoice
        db.exec("INSERT INTO MOV (Id, Id_tipomov, ID_ESERCIZIO, ID_MS, ID_TECNICO, Data, Evasa_sn, Da_fatt_sn, "
                "Gia_fatt_sn, Fatt_sn, ID_MISURAZIONI) VALUES "
                "(1, 901, 901, 901, 901, '2026-12-20', 0, 0, 0, 0, 1), "
                "(2, 901, 901, 901, 901, '2026-12-21', 1, 1, 0, 0, NULL), "
                "(3, 901, 901, 901, 901, '2026-11-02', 1, 1, 1, 0, NULL), "
                "(4, 901, 901, 901, 901, '2026-10-02', 1, 0, 0, 0, NULL)");
        db.exec("INSERT INTO Mov_articoli (Id, Id_mov, Descrizione, Qta) VALUES (11, 1, 'A', 1), (12, 2, 'B', 2), "
                "(13, 3, 'C', 3), (14, 4, 'D', 4)");
        // The only measurement, tied to movement 1, the one not yet done.
        db.exec("INSERT INTO misurazioni (ID_MISURAZIONI, Id_mov, ID_ESERCIZIO, ID_MS, ID_TECNICO, DATA_FINE) VALUES "
                "(1, 1, 901, 901, 901, '2026-12-20')");
        // Document number 5 of type 901, invoicing movement 3. numberingRestarts expects 2026 to
        // go on from it with 6.
        db.exec("INSERT INTO doc (Id, Id_cliente, Id_tipodoc, Numero_doc, Data_doc, Id_mov) VALUES "
                "(1, 901, 901, 5, '2026-11-03', 3)");
        db.exec("INSERT INTO linee_doc (Id, Id_doc, Linea) VALUES (1, 1, 'INTERVENTO')");
    }

    // Opens the archive read-only for each call and returns the first column of every result row
    // as text, in the order the query gives.
    static QStringList column(const QString &folder, const QString &sql)
    {
        SQLite::Database db(Archive::filePath(folder).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement st(db, sql.toStdString());
        QStringList out;
        while (st.executeStep())
            out << QString::fromUtf8(st.getColumn(0).getText());
        return out;
    }

    // Returns an empty hash when the file cannot be opened, so two missing files compare equal.
    // Callers that need a real file check it is non-empty.
    static QByteArray fileHash(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_base = m_dir.path() + QLatin1Char('/');
        copyTemplate(m_base + "vuoto");
        makeYear2026(m_base + "2026");
        // The single carry-over the shared checks read from. It returns each carried table with
        // its row count.
        const QList<CarriedTable> carried = YearCarryOver(m_base, 2026, 2027).run();
        QVERIFY(QFileInfo::exists(Archive::filePath(m_base + "2027")));
        // nothing of the work folder is left beside the year
        QVERIFY(!QFileInfo::exists(m_base + "2027.nuovo"));
        QStringList tables;
        for (const CarriedTable &c : carried)
            tables << c.table;
        // Documents and measurements must not be listed as carried. MOV must report 2 rows:
        // movements 1 and 2.
        QVERIFY(!tables.contains("doc"));
        QVERIFY(!tables.contains("misurazioni"));
        for (const CarriedTable &c : carried)
            if (c.table == "MOV")
                QCOMPARE(c.rows, 2);
    }

    // What the new year holds, table by table, against what it must.
    void tableByTable_data()
    {
        // Each row pairs a query on 2027 with its expected first-column values.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        for (const TableDef &t : archiveTables()) {
            // Same hand-filled tables as in makeYear2026, plus tipo_mov, whose template rows make
            // the generic check below unfit for it.
            static const QStringList special{"impostazioni", "COMUNI", "articoli", "ele_contratti",
                                             "LINEE_CONTRATTI", "MOV", "Mov_articoli", "misurazioni",
                                             "doc", "linee_doc", "tipo_mov"};
            if (special.contains(t.name))
                continue;
            // the registry's rows are exactly the earlier year's, the
            // office's own (901) among them: rows the template ships (the
            // document types, the payment terms) come only as that year had
            // them, never twice
            QTest::newRow(qPrintable(t.name))
                << QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY 1").arg(t.identifier, t.name)
                << QStringList{"901"};
        }
        // Ordered by Id, so the template's built-in kinds come before the office's row written by
        // makeYear2026.
        QTest::newRow("tipo_mov: the built-in kinds and the office's own")
            << "SELECT Descrizione FROM tipo_mov ORDER BY Id"
            << QStringList{"INTERVENTO", "RIPARAZIONE", "VENDITA", "DEL 2026"};
        QTest::newRow("COMUNI as the earlier year had them")
            << "SELECT count(*) FROM COMUNI WHERE COMUNE = 'BORGO DEL 2026'" << QStringList{"1"};
        // Iva_default was inserted as 22 and reads back as 22.0 in the concatenation.
        // Fe_progressivo goes from 57 to 0.
        QTest::newRow("impostazioni: settings kept, electronic counter anew")
            << "SELECT Iva_default || '/' || Fe_denominazione || '/' || Fe_progressivo FROM impostazioni"
            << QStringList{"22.0/CENTRO/0"};
        // COALESCE turns article 1's missing owner into '-'. Its empty Matricola leaves the
        // trailing slash.
        QTest::newRow("articoli: stock and machine park as they stand")
            << "SELECT Id || '/' || COALESCE(Id_esercizio, '-') || '/' || Qta || '/' || Giacenza_sn || '/' || Matricola "
               "FROM articoli ORDER BY Id"
            << QStringList{"1/-/7/1/", "2/901/1/0/99MA000123"};
        QTest::newRow("ele_contratti: only the one running into the new year, unchanged")
            << "SELECT ID || '/' || VAL_DAL || '/' || VAL_AL || '/' || IMPORTO FROM ele_contratti"
            << QStringList{"1/2026-01-31/2027-01-31/120.5"};
        QTest::newRow("LINEE_CONTRATTI: the lines of the carried contract")
            << "SELECT ID FROM LINEE_CONTRATTI" << QStringList{"1"};
        // Movement 3 (invoiced) and 4 (done, nothing to invoice) stay in 2026.
        QTest::newRow("MOV: the one not done and the one still to invoice")
            << "SELECT Id FROM MOV ORDER BY Id" << QStringList{"1", "2"};
        QTest::newRow("Mov_articoli: the lines of the open movements")
            << "SELECT Id FROM Mov_articoli ORDER BY Id" << QStringList{"11", "12"};
        QTest::newRow("misurazioni stay in their year") << "SELECT count(*) FROM misurazioni" << QStringList{"0"};
        QTest::newRow("doc stay in their year") << "SELECT count(*) FROM doc" << QStringList{"0"};
        QTest::newRow("linee_doc stay in their year") << "SELECT count(*) FROM linee_doc" << QStringList{"0"};
    }

    void tableByTable()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        const QStringList carried = column(base() + "2027", sql);
        // For the marker rows, 2027 must hold 901 and match 2026 row for row, so template rows are
        // never doubled.
        if (expected == QStringList{"901"}) {
            QVERIFY(carried.contains("901"));
            QCOMPARE(carried, column(base() + "2026", sql));
        } else {
            QCOMPARE(carried, expected);
        }
    }

    // Every reference of a carried row finds its row in the new year.
    void referencesResolve_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("key");
        QTest::newRow("movement's client") << "MOV" << "ID_ESERCIZIO" << "esercizio" << "Id_esercizio";
        QTest::newRow("movement's technician") << "MOV" << "ID_TECNICO" << "tecnici" << "Id_tecnico";
        QTest::newRow("movement's meter model") << "MOV" << "ID_MS" << "ms" << "Id_ms";
        QTest::newRow("movement's kind") << "MOV" << "Id_tipomov" << "tipo_mov" << "Id";
        QTest::newRow("movement line's movement") << "Mov_articoli" << "Id_mov" << "MOV" << "Id";
        QTest::newRow("contract's client") << "ele_contratti" << "ID_CLIENTE" << "esercizio" << "Id_esercizio";
        QTest::newRow("contract's type") << "ele_contratti" << "ID_CONTRATTO" << "tipi_contratti" << "Id";
        QTest::newRow("contract line's contract") << "LINEE_CONTRATTI" << "ID_ELENCO" << "ele_contratti" << "ID";
        QTest::newRow("contract line's meter model") << "LINEE_CONTRATTI" << "Id_ms" << "ms" << "Id_ms";
        QTest::newRow("article's owner") << "articoli" << "Id_esercizio" << "esercizio" << "Id_esercizio";
        QTest::newRow("article's supplier") << "articoli" << "Id_fornitore" << "fornitori" << "Id_fornitore";
        QTest::newRow("qualification's subject") << "Lsoggetto_obbligato" << "Id_sogg" << "soggetto_obbligato"
                                                 << "Id_sogg_obbl";
    }

    void referencesResolve()
    {
        QFETCH(QString, child);
        QFETCH(QString, field);
        QFETCH(QString, parent);
        QFETCH(QString, key);
        const QString folder = base() + "2027";
        const QStringList referring = column(
            folder, QStringLiteral("SELECT count(*) FROM \"%1\" WHERE \"%2\" IS NOT NULL").arg(child, field));
        // Without at least one non-null reference in the child table, an empty dangling list below
        // would pass trivially.
        QVERIFY2(referring.value(0).toInt() > 0, "the check would prove nothing without a reference");
        // Parent NULL keys are filtered out because a NULL inside NOT IN makes every comparison
        // unknown and would hide all dangling rows.
        const QStringList dangling = column(
            folder, QStringLiteral("SELECT \"%2\" FROM \"%1\" WHERE \"%2\" IS NOT NULL AND \"%2\" NOT IN "
                                   "(SELECT \"%4\" FROM \"%3\" WHERE \"%4\" IS NOT NULL)")
                        .arg(child, field, parent, key));
        QCOMPARE(dangling, QStringList());
    }

    // The first document of a type in the new year is number 1 again,
    // through the data module's own numbering rule.
    void numberingRestarts()
    {
        RecordingMessages messages;
        ScopedMessageService scope(&messages);
        Tdm dm;
        // Setting the type on an appended document makes the data module fill Numero_doc. 2027 has
        // no documents, so it gives 1.
        QVERIFY(dm.openArchive(base() + "2027"));
        dm.Tabdoc->append();
        dm.Tabdoc->fieldByName("Id_tipodoc")->setValue(901);
        QCOMPARE(dm.Tabdoc->fieldByName("Numero_doc")->asInteger(), 1);
        dm.Tabdoc->cancel();
        // while the earlier year goes on from its own last number
        Tdm old;
        QVERIFY(old.openArchive(base() + "2026"));
        old.Tabdoc->append();
        old.Tabdoc->fieldByName("Id_tipodoc")->setValue(901);
        // 2026 holds number 5 of type 901, so the next is 6.
        QCOMPARE(old.Tabdoc->fieldByName("Numero_doc")->asInteger(), 6);
        old.Tabdoc->cancel();
    }

    // Each row gives a source year, a target year and a fragment the refusal message must contain.
    void refusals_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("an existing year") << 2026 << 2027 << "L'anno 2027 esiste già";
        QTest::newRow("a missing earlier year") << 2019 << 2020 << "L'archivio dell'anno 2019 non esiste";
        QTest::newRow("a later year as source") << 2026 << 2025 << "non viene prima";
    }

    void refusals()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, message);
        // The carried 2027 from initTestCase must stay byte-identical through every refusal,
        // including the one that targets it.
        const QByteArray before = fileHash(Archive::filePath(base() + "2027"));
        try {
            YearCarryOver(base(), from, to).run();
            QFAIL("the carry-over was not refused");
        } catch (const StoreError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(fileHash(Archive::filePath(base() + "2027")), before);
        // No "<year>.nuovo" work folder may be left behind. For targets other than 2027, no year
        // folder may exist at all.
        QVERIFY(!QFileInfo::exists(base() + QString::number(to) + ".nuovo"));
        if (to != 2027)
            QVERIFY(!QFileInfo::exists(base() + QString::number(to)));
    }

    // A table of the earlier year that cannot be read half-way: no new year
    // folder, no work folder, the earlier year as it was.
    void failureLeavesNothing()
    {
        // A folder of its own, so the shared 2027 is not involved.
        QTemporaryDir dir;
        const QString b = dir.path() + QLatin1Char('/');
        copyTemplate(b + "vuoto");
        makeYear2026(b + "2026");
        {
            SQLite::Database db(Archive::filePath(b + "2026").toStdString(), SQLite::OPEN_READWRITE);
            // the movement lines become a view that fails on its first row
            db.exec("ALTER TABLE Mov_articoli RENAME TO righe_vere");
            // The view's condition takes abs of the lowest 64-bit integer, which SQLite cannot
            // represent and reports as an integer overflow. Reading any row therefore fails.
            db.exec("CREATE VIEW Mov_articoli AS SELECT * FROM righe_vere WHERE abs(-9223372036854775807 - 1) > 0");
        }
        // Hash of 2026 after the sabotage, so the comparison below shows the carry-over itself
        // wrote nothing to it.
        const QByteArray before = fileHash(Archive::filePath(b + "2026"));
        QVERIFY(!before.isEmpty());
        try {
            YearCarryOver(b, 2026, 2027).run();
            QFAIL("the carry-over did not fail");
        } catch (const StoreError &e) {
            QVERIFY2(e.message().contains("Mov_articoli"), qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo::exists(b + "2027"));
        QVERIFY(!QFileInfo::exists(b + "2027.nuovo"));
        QCOMPARE(fileHash(Archive::filePath(b + "2026")), before);
        // All four movements are still in 2026 after the failure.
        QCOMPARE(column(b + "2026", "SELECT count(*) FROM MOV"), QStringList{"4"});
        // and a second try, once the table reads again, goes through
        {
            SQLite::Database db(Archive::filePath(b + "2026").toStdString(), SQLite::OPEN_READWRITE);
            db.exec("DROP VIEW Mov_articoli");
            db.exec("ALTER TABLE righe_vere RENAME TO Mov_articoli");
        }
        // Once the table is restored, the same base folder must carry over cleanly with no
        // leftovers in the way.
        YearCarryOver(b, 2026, 2027).run();
        QCOMPARE(column(b + "2027", "SELECT Id FROM Mov_articoli ORDER BY Id"), (QStringList{"11", "12"}));
    }

    // The earlier year is read under its lock: while the repair utility
    // holds it, nothing is made.
    void earlierYearUnderRepair()
    {
        QTemporaryDir dir;
        const QString b = dir.path() + QLatin1Char('/');
        copyTemplate(b + "vuoto");
        makeYear2026(b + "2026");
        // Holds an exclusive lock on the canonical path of the 2026 archive under the holder name
        // "dezovudezura". The refusal message is expected to name that holder.
        YearLock repairing;
        QString holder;
        QVERIFY(repairing.tryLock(QFileInfo(Archive::filePath(b + "2026")).canonicalFilePath(), YearLock::Exclusive,
                                  "dezovudezura", &holder));
        try {
            YearCarryOver(b, 2026, 2027).run();
            QFAIL("the carry-over read a year under repair");
        } catch (const StoreError &e) {
            QVERIFY2(e.message().contains("in riparazione con dezovudezura"), qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo::exists(b + "2027"));
        QVERIFY(!QFileInfo::exists(b + "2027.nuovo"));
    }

    // An earlier year of an older layout (a column missing) comes up to
    // date on the way and still gives its rows.
    void olderLayout()
    {
        QTemporaryDir dir;
        const QString b = dir.path() + QLatin1Char('/');
        copyTemplate(b + "vuoto");
        makeYear2026(b + "2026");
        {
            SQLite::Database db(Archive::filePath(b + "2026").toStdString(), SQLite::OPEN_READWRITE);
            // Dropping Pec and lowering user_version makes 2026 look like an archive of an older
            // layout.
            db.exec("ALTER TABLE esercizio DROP COLUMN Pec");
            db.exec("PRAGMA user_version = 1");
        }
        YearCarryOver(b, 2026, 2027).run();
        // The client row still comes across, and 2027 has the Pec column again.
        QCOMPARE(column(b + "2027", "SELECT Id_esercizio FROM esercizio"), QStringList{"901"});
        QCOMPARE(column(b + "2027", "SELECT count(*) FROM pragma_table_info('esercizio') WHERE name = 'Pec'"),
                 QStringList{"1"});
    }
};

QTEST_GUILESS_MAIN(TestYearCarryOver)
#include "tst_yearcarryover.moc"
