// The conversion of a year of the previous program: every value field by
// field against what pxlib wrote, the report of each table, the old folder
// left byte for byte as it was, the damaged table salvaged, and the refusals
// that leave the data folder as it was.
#include "OldYearFixture.h"

#include "convert/YearConversion.h"
#include "paradox/CodePage.h"
#include "paradox/Table.h"
#include "store/Archive.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/YearLock.h"
#include "../paradox/PxlibTables.h"

#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using convert::TableReport;
using convert::YearConversion;

// The slots run in declaration order against the archive that initTestCase converts once. The
// later slots anExistingArchiveIsRefused and replacingKeepsACopyFirst read and change that
// archive, so moving them ahead of the value and report checks would change what those checks see.
class TestConvert : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Names are appended straight to it, as in m_data + "2019", because it already ends in a
    // slash.
    QString m_data; // DirBase, with its separator
    // Written once by oldyear::write and afterwards only read. Its state is compared to m_before
    // after each conversion.
    QString m_old;  // the old year folder

    // Returns the first column of the first row as a QVariant typed by SQLite's storage class, so
    // expectations must use qlonglong for integers and QString for dates and times. A query with
    // no row yields the text "<nessuna riga>" rather than an invalid QVariant, so a missing row
    // cannot pass for a NULL field.
    static QVariant value(SQLite::Database &db, const QString &sql)
    {
        SQLite::Statement st(db, sql.toStdString());
        if (!st.executeStep())
            return QVariant(QStringLiteral("<nessuna riga>"));
        const SQLite::Column c = st.getColumn(0);
        // NULL becomes an invalid QVariant, which is how values_data writes a blank field.
        if (c.isNull())
            return {};
        // Integers come back as qlonglong, matching expectations such as QVariant(qlonglong(3))
        // for count(*).
        if (c.isInteger())
            return qlonglong(c.getInt64());
        if (c.isFloat())
            return c.getDouble();
        // The copy takes getBytes() bytes, so zero bytes inside a blob, such as those of logo(),
        // survive.
        if (c.isBlob())
            return QByteArray(static_cast<const char *>(c.getBlob()), c.getBytes());
        // Any other value is text decoded as UTF-8. Dates and times stored as text therefore
        // arrive as strings such as "2019-03-04".
        return QString::fromUtf8(c.getText());
    }

    // Linear search with an exact, case-sensitive name. The pointer refers into `reports`, so it
    // stays valid only while that list lives unchanged. Returns nullptr when no report carries the
    // name.
    static const TableReport *reportOf(const QList<TableReport> &reports, const QString &table)
    {
        for (const TableReport &r : reports)
            if (r.table == table)
                return &r;
        return nullptr;
    }

    // Reports of the first conversion in initTestCase. Every report slot reads these rather than
    // running again.
    QList<TableReport> m_reports;
    // File name to SHA-256 hash of the old folder, taken before any conversion runs.
    QMap<QString, QByteArray> m_before;

    // The 2019 archive path, derived by store::Archive from the year folder under m_data.
    QString archive() const { return store::Archive::filePath(m_data + "2019"); }

private slots:
    // The snapshot is taken before the conversion runs, so oldFolderUntouched compares against a
    // state no run has touched. The template year "vuoto" must exist first, because the conversion
    // starts from it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_data = m_dir.path() + "/dati/";
        m_old = m_dir.path() + "/vecchio/2019";
        QVERIFY(QDir().mkpath(m_data + "vuoto"));
        // CS_TEMPLATE_DB is a path fixed at build time. The copy becomes the template archive that
        // the conversion starts from.
        QVERIFY(QFile::copy(QStringLiteral(CS_TEMPLATE_DB), m_data + "vuoto/archivio.db"));
        // Sets the copy to owner read and write only. The result of this call is not checked.
        QFile::setPermissions(m_data + "vuoto/archivio.db", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(oldyear::write(m_old));
        m_before = oldyear::snapshot(m_old);

        // The damaged table is one the strict reader refuses.
        paradox::Table strict;
        QList<paradox::Record> records;
        // Passes when either open or readAll fails, so the strict reader may refuse the cut file
        // at either step.
        QVERIFY(!strict.open(m_old + "/articoli.DB") || !strict.readAll(&records));

        YearConversion conversion(m_old, m_data, "2019");
        m_reports = conversion.run();
        QVERIFY(QFileInfo::exists(archive()));
        // Empty after a first run, because no archive existed to copy. replacingKeepsACopyFirst
        // checks the opposite case.
        QVERIFY(conversion.automaticCopy().isEmpty());
    }

    void everyOldTableIsAnArchiveTable()
    {
        for (const QString &name : YearConversion::oldTableNames())
            QVERIFY2(store::findTable(name), qPrintable(name));
        // One report per old table name, even for a table whose file is absent, such as fornitori.
        QCOMPARE(YearConversion::oldTableNames().size(), 27);
        QCOMPARE(m_reports.size(), 27);
    }

    // Keys are file names, so any new file, a lock or a work file, adds a key and fails the
    // comparison even if no table changed.
    void oldFolderUntouched()
    {
        // Not a byte changed, and nothing of ours beside the tables: no
        // lock, no work file.
        QCOMPARE(oldyear::snapshot(m_old), m_before);
    }

    void noWorkFileLeft()
    {
        QVERIFY(!QFileInfo::exists(YearConversion::workFileFor(archive())));
        // "-journal" is SQLite's rollback journal name. It would remain beside the archive after
        // an unfinished transaction.
        QVERIFY(!QFileInfo::exists(archive() + "-journal"));
    }

    // Each row pairs a query with the value value() should return. An invalid QVariant stands for
    // NULL, and Double rows are compared numerically by values().
    void values_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariant>("expected");
        // 1252 and the Alpha fields
        QTest::newRow("impostazioni alpha 1252") << "SELECT Fe_denominazione FROM impostazioni" << QVariant("Società Più Srl");
        QTest::newRow("impostazioni number") << "SELECT Iva_default FROM impostazioni" << QVariant(22.0);
        QTest::newRow("impostazioni currency") << "SELECT Costo_ass FROM impostazioni" << QVariant(35.5);
        QTest::newRow("impostazioni short") << "SELECT Fe_progressivo FROM impostazioni" << QVariant(qlonglong(7));
        QTest::newRow("impostazioni logo") << "SELECT Logo_ca FROM impostazioni" << QVariant(oldyear::logo());
        // Four bytes fit within the 10-byte leader, so this blob lives in the .DB rather than the
        // .MB. The explicit length 4 keeps the zero byte.
        QTest::newRow("impostazioni short blob, in its leader")
            << "SELECT Logo_fatt FROM impostazioni" << QVariant(QByteArray("\x01\x02\x00\x03", 4));
        QTest::newRow("impostazioni one row") << "SELECT count(*) FROM impostazioni" << QVariant(qlonglong(1));
        // 850, lower-case file names, field names in another case
        QTest::newRow("esercizio 850 1") << "SELECT Ragione_sociale FROM esercizio WHERE Id_esercizio=1" << QVariant("Caffè Città");
        QTest::newRow("esercizio 850 2") << "SELECT Ragione_sociale FROM esercizio WHERE Id_esercizio=2" << QVariant("Ñandú Ärger Øre");
        QTest::newRow("esercizio comune") << "SELECT Comune FROM esercizio WHERE Id_esercizio=1" << QVariant("Forlì");
        // A blank Alpha must become NULL, not empty text.
        QTest::newRow("esercizio blank alpha") << "SELECT Comune FROM esercizio WHERE Id_esercizio=2" << QVariant();
        // Piva exists only in the archive, so converted rows hold NULL there.
        QTest::newRow("esercizio field the old table lacks") << "SELECT Piva FROM esercizio WHERE Id_esercizio=1" << QVariant();
        QTest::newRow("esercizio rows") << "SELECT count(*) FROM esercizio" << QVariant(qlonglong(3));
        // every other kind, in MOV
        QTest::newRow("MOV autoincrement") << "SELECT group_concat(Id) FROM (SELECT Id FROM MOV ORDER BY Id)" << QVariant("1,2,3");
        QTest::newRow("MOV short") << "SELECT Id_tipomov FROM MOV WHERE Id=2" << QVariant(qlonglong(3));
        QTest::newRow("MOV long") << "SELECT ID_ESERCIZIO FROM MOV WHERE Id=2" << QVariant(qlonglong(2));
        // Dates are stored as ISO text.
        QTest::newRow("MOV date") << "SELECT DATA_INI FROM MOV WHERE Id=1" << QVariant("2019-03-04");
        QTest::newRow("MOV empty date") << "SELECT DATA_INI FROM MOV WHERE Id=2" << QVariant();
        QTest::newRow("MOV empty date 2") << "SELECT Data FROM MOV WHERE Id=3" << QVariant();
        // Times are stored as HH:MM:SS text, seconds included.
        QTest::newRow("MOV time") << "SELECT Ora FROM MOV WHERE Id=1" << QVariant("09:30:00");
        QTest::newRow("MOV time late") << "SELECT Ora FROM MOV WHERE Id=3" << QVariant("23:59:59");
        QTest::newRow("MOV empty time") << "SELECT Ora FROM MOV WHERE Id=2" << QVariant();
        // Logical fields become the integers 1 and 0.
        QTest::newRow("MOV logical true") << "SELECT Evasa_sn FROM MOV WHERE Id=1" << QVariant(qlonglong(1));
        QTest::newRow("MOV logical false") << "SELECT Evasa_sn FROM MOV WHERE Id=2" << QVariant(qlonglong(0));
        QTest::newRow("MOV currency") << "SELECT Imp_fatt FROM MOV WHERE Id=1" << QVariant(120.5);
        QTest::newRow("MOV negative currency") << "SELECT Imp_fatt FROM MOV WHERE Id=3" << QVariant(-5.25);
        // The fixture wrote this BCD as the text "26.51", and it comes back as a number.
        QTest::newRow("MOV bcd") << "SELECT Iva_fatt FROM MOV WHERE Id=1" << QVariant(26.51);
        QTest::newRow("MOV negative bcd") << "SELECT Iva_fatt FROM MOV WHERE Id=3" << QVariant(-1.5);
        QTest::newRow("MOV empty bcd") << "SELECT Iva_fatt FROM MOV WHERE Id=2" << QVariant();
        // The fixture wrote 2019-04-01 10:00 UTC, and only the date part remains.
        QTest::newRow("MOV timestamp into a date") << "SELECT Data_app FROM MOV WHERE Id=1" << QVariant("2019-04-01");
        QTest::newRow("MOV alpha 1252") << "SELECT Nota1 FROM MOV WHERE Id=1" << QVariant("Verifica: è tutto a posto");
        // Longer than the 10-byte leader, so it is read from the .MB. "breve" for Id 3 fits inside
        // the leader.
        QTest::newRow("MOV memo") << "SELECT Rapp1 FROM MOV WHERE Id=1" << QVariant("Rapporto lungo più di dieci caratteri");
        QTest::newRow("MOV short memo") << "SELECT Rapp1 FROM MOV WHERE Id=3" << QVariant("breve");
        QTest::newRow("MOV empty alpha") << "SELECT Nota1 FROM MOV WHERE Id=3" << QVariant();
        // rich texts and memos in 850
        QTest::newRow("contract rich text") << "SELECT Descr_contratto FROM tipi_contratti WHERE Id=1" << QVariant(oldyear::contractText());
        QTest::newRow("contract memo") << "SELECT Prest_incluse FROM tipi_contratti WHERE Id=1" << QVariant("Verifica periodica e perché no");
        QTest::newRow("contract short rich text") << "SELECT Clausole FROM tipi_contratti WHERE Id=1" << QVariant("{\\rtf1 breve è}");
        QTest::newRow("contract empty blob") << "SELECT Descr_contratto FROM tipi_contratti WHERE Id=2" << QVariant();
        QTest::newRow("contract alpha 850") << "SELECT Nome_contratto FROM tipi_contratti WHERE Id=1" << QVariant("Manutenzione più");
        // The OLE field's bytes arrive as text, not as a blob.
        QTest::newRow("contract ole into a rich text") << "SELECT Obblighi FROM tipi_contratti WHERE Id=1"
                                                       << QVariant("{\\rtf1 obblighi del cliente, in un campo OLE}");
        // 437, mixed-case file name, Bytes, and a repeated identifier
        QTest::newRow("ms alpha 437") << "SELECT Marchio_ms FROM ms WHERE Id_ms=1" << QVariant("Olivetti Città");
        QTest::newRow("ms alpha 437 2") << "SELECT Denominazione_ms FROM ms WHERE Id_ms=1" << QVariant("Élite ü ñ");
        // The Bytes field comes back as the text "RC", since a blob would yield a QByteArray and
        // fail the comparison.
        QTest::newRow("ms bytes") << "SELECT Logotipo_ms FROM ms WHERE Id_ms=2" << QVariant("RC");
        // Two records carry Id_ms 1. Only "Olivetti Città" appears, so the later "Doppione" record
        // was dropped instead of overwriting the first or adding a row.
        QTest::newRow("ms first of a repeated id kept") << "SELECT group_concat(Marchio_ms) FROM ms WHERE Id_ms=1"
                                                        << QVariant("Olivetti Città");
        QTest::newRow("ms rows") << "SELECT count(*) FROM ms" << QVariant(qlonglong(2));
        // a table the old year lacks keeps the template's rows
        QTest::newRow("tipo_mov from the template") << "SELECT count(*) FROM tipo_mov" << QVariant(qlonglong(3));
        QTest::newRow("fornitori from the template") << "SELECT count(*) FROM fornitori" << QVariant(qlonglong(0));
    }

    void values()
    {
        QFETCH(QString, sql);
        QFETCH(QVariant, expected);
        SQLite::Database db(archive().toStdString(), SQLite::OPEN_READONLY);
        const QVariant got = value(db, sql);
        if (expected.typeId() == QMetaType::Double)
            QCOMPARE(got.toDouble(), expected.toDouble());
        else
            QCOMPARE(got, expected);
    }

    // Encoding the stored text back to 1252 must give exactly richText(). This proves the raw 0xE8
    // byte was decoded as è while the RTF escape \'e8 stayed literal text.
    void richTextByteForByte()
    {
        // The rich text, back in its code page, is the bytes the old table
        // held: RTF escapes and the raw accented byte alike.
        SQLite::Database db(archive().toStdString(), SQLite::OPEN_READONLY);
        const QString stored = value(db, "SELECT Dicitura_ca FROM impostazioni").toString();
        QCOMPARE(paradox::CodePage(1252).encode(stored), oldyear::richText());
        // The escape and the decoded character sit side by side in the stored text.
        QVERIFY(stored.contains(QStringLiteral("\\'e8 è verificato")));
    }

    // someMissingInOld is checked only by containment, so it lists a sample. missingInArchive must
    // match exactly.
    void reports_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("found");
        QTest::addColumn<qint64>("read");
        QTest::addColumn<qint64>("written");
        QTest::addColumn<qint64>("lost");
        QTest::addColumn<qint64>("unmapped");
        QTest::addColumn<QStringList>("someMissingInOld");
        QTest::addColumn<QStringList>("missingInArchive");
        QTest::newRow("impostazioni") << "impostazioni" << true << 1ll << 1ll << 0ll << 0ll << QStringList{"Fe_piva", "Fe_iban"}
                                      << QStringList{};
        QTest::newRow("esercizio, an extra field") << "esercizio" << true << 3ll << 3ll << 0ll << 0ll
                                                   << QStringList{"Piva", "Cap"} << QStringList{"Codice_vecchio"};
        // Record 1's Nota2 was written byte by byte with 0x81, which has no character in 1252.
        // That one text is the unmapped count.
        QTest::newRow("MOV, a byte 1252 lacks") << "MOV" << true << 3ll << 3ll << 0ll << 1ll
                                                << QStringList{"ID_MISURAZIONI", "Nota3"} << QStringList{};
        QTest::newRow("tipi_contratti, fields missing") << "tipi_contratti" << true << 2ll << 2ll << 0ll << 0ll
                                                        << QStringList{"Prest_escluse"} << QStringList{};
        // Read 3, written 2, lost 1: the lost one is the record repeating Id_ms 1.
        QTest::newRow("ms, a repeated identifier") << "ms" << true << 3ll << 2ll << 1ll << 0ll << QStringList{}
                                                   << QStringList{};
        // A table with no file has an empty file name, which is how reports() derives `found`.
        QTest::newRow("fornitori, missing") << "fornitori" << false << 0ll << 0ll << 0ll << 0ll << QStringList{} << QStringList{};
    }

    // The line prefix is rebuilt from the expected counts. For ms it reads "ms: letti 3, scritti
    // 2, persi 1".
    void reports()
    {
        QFETCH(QString, table);
        QFETCH(bool, found);
        QFETCH(qint64, read);
        QFETCH(qint64, written);
        QFETCH(qint64, lost);
        QFETCH(qint64, unmapped);
        QFETCH(QStringList, someMissingInOld);
        QFETCH(QStringList, missingInArchive);
        const TableReport *r = reportOf(m_reports, table);
        QVERIFY(r);
        QCOMPARE(!r->file.isEmpty(), found);
        QCOMPARE(r->read, read);
        QCOMPARE(r->written, written);
        QCOMPARE(r->lost, lost);
        QCOMPARE(r->unmappedTexts, unmapped);
        for (const QString &field : someMissingInOld)
            QVERIFY2(r->missingInOld.contains(field), qPrintable(r->missingInOld.join(',')));
        QCOMPARE(r->missingInArchive, missingInArchive);
        // None of these tables has a value too large for its archive column.
        QCOMPARE(r->unfitValues, 0);
        if (found)
            QVERIFY(r->line().startsWith(QStringLiteral("%1: letti %2, scritti %3, persi %4").arg(table).arg(read).arg(written).arg(lost)));
        else
            QCOMPARE(r->line(), QStringLiteral("%1: tabella assente, resta quella del modello").arg(table));
    }

    void reportLines()
    {
        const TableReport *mov = reportOf(m_reports, "MOV");
        // The count of 1 matches the unmapped total checked in reports() for MOV.
        QVERIFY(mov->line().contains(QStringLiteral("testi con caratteri non previsti dalla code page 1252: 1")));
        const TableReport *esercizio = reportOf(m_reports, "esercizio");
        QVERIFY(esercizio->line().contains(QStringLiteral("campi senza posto nell'archivio: Codice_vecchio")));
        // The comma after Piva shows that more missing names follow it in the same comma-joined
        // list.
        QVERIFY(esercizio->line().contains(QStringLiteral("campi assenti nella tabella vecchia: Piva,")));
    }

    void repeatedIdentifierSaid()
    {
        // The duplicate notice must come last in the line.
        QVERIFY(reportOf(m_reports, "ms")->line().endsWith(
            QStringLiteral("; 1 record con un identificativo già usato da un record precedente")));
    }

    void damagedTableSalvaged()
    {
        const TableReport *r = reportOf(m_reports, "articoli");
        QVERIFY(r);
        // Some records were cut away, the rest kept, and every record is
        // accounted for.
        QVERIFY2(r->lost > 0 && r->written > 0, qPrintable(r->line()));
        // Holds wherever the cut falls, because the fixture wrote exactly kArticles records.
        QCOMPARE(r->written + r->lost, qint64(oldyear::kArticles));
        SQLite::Database db(archive().toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(value(db, "SELECT count(*) FROM articoli").toLongLong(), r->written);
        // Each row kept is the record written with its id, field by field.
        SQLite::Statement rows(db, "SELECT Id, Descrizione, Qta, Prezzo_vend, Scad_ass FROM articoli");
        QSet<int> ids;
        while (rows.executeStep()) {
            const int id = rows.getColumn(0).getInt();
            // The expected record is regenerated from the id alone, so a row whose fields belong
            // to another id fails.
            const QVariantList expected = oldyear::article(id);
            QCOMPARE(QString::fromUtf8(rows.getColumn(1).getText()), expected.at(1).toString());
            QCOMPARE(rows.getColumn(2).getInt(), expected.at(2).toInt());
            QCOMPARE(rows.getColumn(3).getDouble(), expected.at(3).toDouble());
            // Scad_ass is NULL for ids divisible by 3. Otherwise it is 2019-01-01 plus id days, so
            // id 1 gives "2019-01-02".
            QCOMPARE(rows.getColumn(4).isNull() ? QString() : QString::fromUtf8(rows.getColumn(4).getText()),
                     expected.at(4).isValid() ? expected.at(4).toDate().toString(Qt::ISODate) : QString());
            ids.insert(id);
        }
        // What pxlib, an independent reader, still reads of the damaged
        // file is all kept.
        const auto pxlib = pxlibtables::rawRecordsReadByPxlib(m_old + "/articoli.DB");
        QVERIFY(pxlib.has_value());
        QVERIFY(!pxlib->isEmpty());
        for (const QByteArray &raw : *pxlib) {
            // Id is the first field, a Long: big-endian with the sign bit flipped.
            const quint32 stored = (quint8(raw.at(0)) << 24) | (quint8(raw.at(1)) << 16) | (quint8(raw.at(2)) << 8) | quint8(raw.at(3));
            // Every id pxlib can still read must be among the rows kept, so the salvage keeps at
            // least what pxlib recovers.
            QVERIFY2(ids.contains(int(stored ^ 0x80000000u)), qPrintable(QString::number(stored ^ 0x80000000u)));
        }
    }

    void theYearOpens()
    {
        // The converted year opens through the engine like any other.
        std::shared_ptr<store::Archive> opened = store::Archive::open(m_data + "2019");
        // The engine sees the same 3 MOV rows that the value checks read through SQLite directly.
        QCOMPARE(opened->rowCount("MOV"), 3);
        QCOMPARE(opened->integrityCheck(), QStringLiteral("ok"));
    }

    void anExistingArchiveIsRefused()
    {
        // The archive's hash before the refused run. The comparison after the run shows the
        // refusal wrote nothing.
        const QByteArray before = oldyear::snapshot(m_data + "2019").value("archivio.db");
        YearConversion again(m_old, m_data, "2019");
        try {
            again.run();
            QFAIL("an existing year was converted over");
        } catch (const store::StoreError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("L'anno 2019 ha già un archivio")), qPrintable(e.message()));
        }
        QCOMPARE(oldyear::snapshot(m_data + "2019").value("archivio.db"), before);
    }

    // The inner block closes the read-write connection before the replacing run starts. The
    // inserted supplier is absent afterwards because the archive is rebuilt from the old year and
    // the template, while the automatic copy under m_data + "copie" still holds it.
    void replacingKeepsACopyFirst()
    {
        // A row the conversion does not bring: gone after the replacement,
        // kept in the automatic copy.
        {
            SQLite::Database db(archive().toStdString(), SQLite::OPEN_READWRITE);
            db.exec("INSERT INTO fornitori (Id_fornitore, Ragione_sociale) VALUES (9, 'SOLO NEL VECCHIO ARCHIVIO')");
        }
        YearConversion again(m_old, m_data, "2019");
        again.setReplace(true);
        const QList<TableReport> reports = again.run();
        QCOMPARE(reports.size(), 27);
        QVERIFY(!again.automaticCopy().isEmpty());
        QVERIFY(QFileInfo::exists(again.automaticCopy()));
        QVERIFY(again.automaticCopy().startsWith(m_data + "copie"));
        SQLite::Database db(archive().toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(value(db, "SELECT count(*) FROM fornitori"), QVariant(qlonglong(0)));
        QCOMPARE(value(db, "SELECT count(*) FROM MOV"), QVariant(qlonglong(3)));
        QCOMPARE(oldyear::snapshot(m_old), m_before);
    }

    // holder keeps its shared lock on the 2020 archive path until the slot returns, so the
    // conversion meets the lock while it runs. The refusal must leave no archive file behind.
    void aYearInUseIsRefused()
    {
        QVERIFY(QDir().mkpath(m_data + "2020"));
        YearLock holder;
        QString who;
        QVERIFY(holder.tryLock(store::Archive::filePath(m_data + "2020"), YearLock::Shared, "centroservizi", &who));
        YearConversion conversion(m_old, m_data, "2020");
        QVERIFY_THROWS_EXCEPTION(store::StoreError, conversion.run());
        QVERIFY(!QFileInfo::exists(store::Archive::filePath(m_data + "2020")));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such folder") << "/nessuna/cartella" << "non esiste";
        // The "DATA/" prefix is replaced with m_data inside refusals(), because m_data is set only
        // in initTestCase. "vuoto" holds the template archive but no old table.
        QTest::newRow("no old table") << "DATA/vuoto" << "non c'è nessuna tabella del programma precedente";
    }

    void refusals()
    {
        QFETCH(QString, old);
        QFETCH(QString, message);
        old.replace("DATA/", m_data);
        YearConversion conversion(old, m_data, "2021");
        try {
            conversion.run();
            QFAIL("converted");
        } catch (const store::StoreError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // A refused run must not even create the year folder.
        QVERIFY(!QFileInfo::exists(m_data + "2021"));
    }

    void leftoverWorkFileGoes()
    {
        // A run that died left its work file; the next one starts afresh.
        QDir().mkpath(m_data + "2022");
        // The leftover sits exactly where the conversion puts its work file for year 2022, and it
        // holds arbitrary text rather than a database.
        const QString work = YearConversion::workFileFor(store::Archive::filePath(m_data + "2022"));
        QFile leftover(work);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("resto di una conversione interrotta");
        leftover.close();
        YearConversion conversion(m_old, m_data, "2022");
        conversion.run();
        QVERIFY(!QFileInfo::exists(work));
        SQLite::Database db(store::Archive::filePath(m_data + "2022").toStdString(), SQLite::OPEN_READONLY);
        // The run succeeds despite the leftover and fills esercizio with the fixture's 3 records.
        QCOMPARE(value(db, "SELECT count(*) FROM esercizio"), QVariant(qlonglong(3)));
    }

    void oldYearsOfAFolder()
    {
        // Four-digit folders with tables; the template and a year folder
        // without tables are no years to convert.
        const QString base = m_dir.path() + "/vecchio/";
        QDir().mkpath(base + "vuoto");
        QDir().mkpath(base + "2018");
        QVERIFY(QFile::copy(m_old + "/esercizio.db", base + "vuoto/ESERCIZIO.DB"));
        QDir().mkpath(base + "2020");
        QVERIFY(QFile::copy(m_old + "/MOV.DB", base + "2020/mov.db"));
        // 2018 holds no table, and "vuoto" is not four digits even though it holds ESERCIZIO.DB,
        // so only 2019 and 2020 are listed. The lower-case mov.db in 2020 still counts as an old
        // table.
        QCOMPARE(YearConversion::oldYears(base), (QStringList{"2019", "2020"}));
        QVERIFY(YearConversion::holdsOldTables(base + "2020"));
        QVERIFY(!YearConversion::holdsOldTables(base + "2018"));
    }
};

// Uses a QCoreApplication, no GUI. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
