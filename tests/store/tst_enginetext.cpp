/*
 * Checks that engine messages reach the user in Italian. A table-driven test passes English
 * SQLite, libzip and system phrases, alone or inside Italian text, through
 * store::italianEngineText and compares the exact result. Two further tests cause real failures on
 * a fixture archive: a lock held by a second connection, and a file overwritten in its middle.
 * Both require the StoreError message to carry no English engine wording. Each test builds its own
 * ArchiveFixture, so no state passes between them.
 */
#include "ArchiveFixture.h"

#include "store/Cursor.h"
#include "store/EngineText.h"
#include "store/Field.h"
#include "store/StoreError.h"

#include <QTest>
#include <SQLiteCpp/Database.h>

using store::Cursor;
using store::StoreError;

// The user reads Italian: SQLite's, libzip's and the system's English texts
// are said in Italian wherever they become a message, the rest of the text
// as it was.
class TestEngineText : public QObject
{
    Q_OBJECT

private slots:
    void phrasesAreSaidInItalian_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("italian");
        // Each row pairs an input with the exact expected output. Only the English phrase is
        // replaced, so an Italian prefix such as "Errore sulla tabella MOV: " must come through
        // unchanged.
        QTest::newRow("malformed") << "Errore sulla tabella MOV: database disk image is malformed"
                                   << "Errore sulla tabella MOV: l'archivio è danneggiato";
        QTest::newRow("not a database") << "L'archivio X è danneggiato (file is not a database)."
                                        << "L'archivio X è danneggiato (il file non è un archivio leggibile).";
        QTest::newRow("locked") << "database is locked" << "l'archivio è bloccato da un altro programma";
        QTest::newRow("table locked") << "database table is locked"
                                      << "una tabella dell'archivio è bloccata da un'altra operazione";
        QTest::newRow("I/O") << "disk I/O error" << "errore di lettura o scrittura sul disco";
        QTest::newRow("read-only") << "attempt to write a readonly database" << "l'archivio è in sola lettura";
        QTest::newRow("full") << "database or disk is full" << "il disco è pieno";
        QTest::newRow("not a zip") << "impossibile leggere c.zip: Not a zip archive"
                                   << "impossibile leggere c.zip: non è un archivio zip";
        // Two phrases in one text are both replaced. The system's longer "No such file or
        // directory" gets its own wording, distinct from the shorter "No such file" on the next
        // row.
        QTest::newRow("zip read error") << "Read error: No such file or directory"
                                        << "errore di lettura: file o cartella inesistente";
        QTest::newRow("zip no such file") << "No such file" << "file inesistente";
        QTest::newRow("disk space") << "No space left on device" << "spazio esaurito sul disco";
        // Text already in Italian must pass through untouched, even though it speaks of a full
        // disk like the "full" row.
        QTest::newRow("Italian stays") << "Disco pieno: impossibile scrivere nella tabella MOV"
                                       << "Disco pieno: impossibile scrivere nella tabella MOV";
    }

    void phrasesAreSaidInItalian()
    {
        QFETCH(QString, text);
        QFETCH(QString, italian);
        QCOMPARE(store::italianEngineText(text), italian);
    }

    // Another program holds the archive: the post fails, and says so in
    // Italian.
    void lockedArchiveSaysItInItalian()
    {
        ArchiveFixture fx;
        Cursor kinds;
        kinds.setFolder(fx.folder());
        kinds.setTableName("tipo_mov");
        kinds.open();
        // A second, independent connection to the same file. BEGIN EXCLUSIVE plus an insert makes
        // it hold the write lock, so the cursor's post cannot take it.
        SQLite::Database other((fx.folder() + "archivio.db").toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        other.exec("INSERT INTO tipo_mov (Id, Descrizione) VALUES (90, 'ALTRO PROGRAMMA')");
        QString message;
        try {
            kinds.append();
            kinds.fieldByName("Id")->setValue(91);
            kinds.fieldByName("Descrizione")->setValue("NOSTRO");
            // If post is accepted nothing is thrown and message stays empty, which the first check
            // below reports.
            kinds.post();
        } catch (const StoreError &e) {
            message = e.message();
        }
        // Rolled back before any check, so the exclusive lock is released even when a QVERIFY2
        // returns from the test early.
        other.exec("ROLLBACK");
        QVERIFY2(!message.isEmpty(), "the post should have been refused");
        // Requires both the Italian word and the absence of "locked" in any case, so raw SQLite
        // text leaking through fails even if a translation is appended.
        QVERIFY2(message.contains("bloccato"), qPrintable(message));
        QVERIFY2(!message.contains("locked", Qt::CaseInsensitive), qPrintable(message));
    }

    // A damaged table: reading it fails, in Italian.
    void damagedTableSaysItInItalian()
    {
        ArchiveFixture fx;
        {
            // Scoped so the QFile is closed, and its writes reach the file, before the cursor
            // opens the archive.
            QFile f(fx.folder() + "archivio.db");
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The schema at the start stays; pages in the middle (the
            // municipalities, most of the file) are noise.
            f.seek(f.size() / 2);
            // Overwrites 256 KiB from the midpoint onward. For a 1 MiB file this covers offsets
            // 512 KiB to 768 KiB, leaving the schema pages at the start readable.
            f.write(QByteArray(256 * 1024, '\x5a'));
        }
        QString message;
        try {
            Cursor c;
            c.setFolder(fx.folder());
            c.setTableName("COMUNI");
            c.open();
            // Every row's COMUNE is read inside the same try as open, so the failure may surface
            // on open or anywhere during the scan.
            for (c.first(); !c.eof(); c.next())
                c.fieldByName("COMUNE")->asString();
        } catch (const StoreError &e) {
            message = e.message();
        }
        QVERIFY2(!message.isEmpty(), "the damaged archive should have been refused");
        // Any of the three English fragments, matched case-insensitively, fails the test.
        for (const char *english : {"malformed", "is not a database", "database disk image"})
            QVERIFY2(!message.contains(QLatin1String(english), Qt::CaseInsensitive), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestEngineText)
#include "tst_enginetext.moc"
