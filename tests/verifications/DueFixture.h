/*
 * Builds a throwaway data folder inside a temporary directory, with one SQLite archive per year
 * copied from the template, and writes test rows straight into those archives with plain SQL. Each
 * helper opens its own connection through db(), runs one statement and closes it, so every row is
 * committed at once and seen by the code under test when it opens the same file. Ids for clients,
 * models, technicians and meters come from counters kept in the fixture, while record and event
 * ids are the table's max plus one. A year of 0 means the constructor's year, and any other year
 * must be added with addYear before rows are written to it. The folder and every archive in it are
 * removed when the fixture is destroyed.
 */
#pragma once

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <initializer_list>
#include <memory>

// A data folder with year archives copied from the template, and the rows
// the verification tests need written straight into them: clients, meter
// models, technicians, meters of the park, verification records and the
// events of a meter's life.
class DueFixture
{
public:
    // The archive of `year` is made at once, so folder() and db() with no year work right after
    // construction; adding the same year again would hit an existing file and abort.
    explicit DueFixture(int year = 2026)
        : m_year(year)
    {
        addYear(year);
    }

    // The data folder as the program builds paths from it (DirBase).
    QString base() const { return m_dir.path() + QStringLiteral("/dati/"); }
    // A year of 0 stands for the constructor's year: with base /tmp/x/dati/ and year 2026,
    // folder() and folder(2026) both give /tmp/x/dati/2026/.
    QString folder(int year = 0) const { return base() + QString::number(year ? year : m_year) + QLatin1Char('/'); }

    void addYear(int year)
    {
        QDir().mkpath(folder(year));
        const QString file = folder(year) + QStringLiteral("archivio.db");
        // QFile::copy does not overwrite, so a year already added makes the copy fail and qFatal
        // stops the whole test process.
        if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), file))
            qFatal("cannot copy the template archive");
        // Owner read and write are set so the copy can be opened with OPEN_READWRITE whatever
        // permissions the template file has.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Each call opens a fresh connection that closes when the pointer is dropped; without
    // OPEN_CREATE the archive must already exist, so another year needs addYear first.
    std::unique_ptr<SQLite::Database> db(int year = 0) const
    {
        return std::make_unique<SQLite::Database>((folder(year) + QStringLiteral("archivio.db")).toStdString(),
                                                  SQLite::OPEN_READWRITE);
    }

    int client(const QString &name, const QString &municipality = QStringLiteral("ROMA"),
               const QString &phone = QStringLiteral("06 1234567"), const QString &address = QStringLiteral("VIA ROMA 1"))
    {
        // The id comes from the fixture's counter, not the table, so the first client is 1 in
        // every fixture; the row goes into the constructor's year only, and Cell1 is always the
        // same number next to `phone`.
        const int id = ++m_clients;
        exec("INSERT INTO esercizio (Id_esercizio, Ragione_sociale, Comune, Provincia, Indirizzo, Cap, Tel1, Cell1) "
             "VALUES (?, ?, ?, 'RM', ?, '00100', ?, '333 1234567')",
             {QString::number(id), name, municipality, address, phone});
        return id;
    }
    int model(const QString &brand, const QString &name)
    {
        const int id = ++m_models;
        // The approval number is 'APP-' followed by the id, so the first model gets APP-1.
        exec("INSERT INTO ms (Id_ms, Marchio_ms, Denominazione_ms, Logotipo_ms, N_approvazione, Data_approvazione) "
             "VALUES (?, ?, ?, 'AB', 'APP-' || ?, '2019-05-20')",
             {QString::number(id), brand, name, QString::number(id)});
        return id;
    }
    int technician(const QString &surname, const QString &name)
    {
        const int id = ++m_technicians;
        exec("INSERT INTO tecnici (Id_tecnico, Cognome, Nome, Vf_sn) VALUES (?, ?, ?, 1)",
             {QString::number(id), surname, name});
        return id;
    }
    int meter(int client, int model, const QString &serial, const QString &kind, const QDate &activation,
              const QString &municipality = QString())
    {
        const int id = ++m_articles;
        // NULLIF stores NULL for an empty kind, an empty municipality or an invalid activation,
        // which stored() turns into an empty string; this is how a meter with no kind or no date
        // is made.
        exec("INSERT INTO articoli (Id, Id_esercizio, Id_ms, Matricola, Descrizione, Qta, Tipo_misuratore, "
             "Data_attivazione, Comune) VALUES (?, ?, ?, ?, 'MISURATORE', 1, NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''))",
             {QString::number(id), QString::number(client), QString::number(model), serial, kind, stored(activation),
              municipality});
        return id;
    }
    // A verification record: `type` 1 installation, 2 dismissal, 3
    // defiscalisation, 4 transfer, 5 periodic; `outcome` 0 positive.
    void record(int client, int model, int technician, const QString &serial, const QString &type,
                const QString &outcome, const QDate &end, int year = 0)
    {
        auto d = db(year);
        // Record ids are max plus one within the chosen year's archive, so each year numbers its
        // records on its own and an empty table starts at 1.
        const int id = d->execAndGet("SELECT COALESCE(max(ID_MISURAZIONI), 0) + 1 FROM misurazioni").getInt();
        SQLite::Statement q(*d, "INSERT INTO misurazioni (ID_MISURAZIONI, ID_ESERCIZIO, ID_MS, ID_TECNICO, "
                                "MATRICOLA_MS, TIPO_INTERVENTO, ESITO, DATA_INI, DATA_FINE) VALUES (?,?,?,?,?,?,?,?,?)");
        q.bind(1, id);
        q.bind(2, client);
        q.bind(3, model);
        q.bind(4, technician);
        q.bind(5, serial.toStdString());
        q.bind(6, type.toStdString());
        q.bind(7, outcome.toStdString());
        // The one date fills both DATA_INI and DATA_FINE; here an invalid date goes in as an empty
        // string, not NULL.
        q.bind(8, stored(end).toStdString());
        q.bind(9, stored(end).toStdString());
        q.exec();
    }
    void event(int article, const QString &event, const QDate &day, const QString &code = QString())
    {
        // The id is worked out inside the insert as max plus one of the table; an empty `code`
        // becomes NULL.
        exec("INSERT INTO eventi_misuratore (Id, Id_articolo, Evento, Codice, Data) "
             "VALUES ((SELECT COALESCE(max(Id), 0) + 1 FROM eventi_misuratore), ?, ?, NULLIF(?, ''), ?)",
             {QString::number(article), event, code, stored(day)});
    }
    void setOwner(int article, int client)
    {
        // Only the owner changes: the meter's events and records keep pointing at the same article
        // and serial.
        exec("UPDATE articoli SET Id_esercizio = ? WHERE Id = ?", {QString::number(client), QString::number(article)});
    }
    // Binds every value as text at positions 1, 2, 3… in the order given, on a new connection with
    // one auto-committed statement per call.
    void exec(const char *sql, std::initializer_list<QString> values, int year = 0)
    {
        auto d = db(year);
        SQLite::Statement q(*d, sql);
        int i = 0;
        for (const QString &v : values)
            q.bind(++i, v.toStdString());
        q.exec();
    }
    // Dates go in as yyyy-MM-dd; an invalid date gives an empty string so that NULLIF in the
    // inserts makes it NULL.
    static QString stored(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

private:
    QTemporaryDir m_dir;
    int m_year;
    // Last id handed out per table; each helper increments first, so ids start at 1.
    int m_clients = 0, m_models = 0, m_technicians = 0, m_articles = 0;
};
