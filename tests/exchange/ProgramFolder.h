/*
 * Builds a temporary verification-program folder, removed with the object: one folder per year,
 * each with an empty misurazioni.db, and a "dati" folder with the six other tables, each made from
 * its paradox::verificationTable layout. table() finds where a table belongs, write() replaces a
 * table's rows and rowCount() counts them back. Tests use these to fill the program's side and to
 * check what an export left there. Any failure to create or write a table stops the run through
 * qFatal.
 */
#pragma once

#include "paradox/TableFiles.h"
#include "paradox/TableWriter.h"
#include "paradox/VerificationTables.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariantMap>

// The folder of a verification program on its own, for tests that bring
// their own year archive: its year folders and "dati" with the seven tables.
class ProgramFolder
{
public:
    explicit ProgramFolder(const QStringList &years = {QStringLiteral("2024"), QStringLiteral("2006")})
    {
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("dati"));
        for (const QString &year : years) {
            root.mkpath(year);
            create(m_dir.path() + QLatin1Char('/') + year + QStringLiteral("/misurazioni.db"), "misurazioni.db");
        }
        for (const char *name : {"esercizio.DB", "tecnici.DB", "ms.DB", "Comuni.db", "soggetto_obbligato.DB",
                                 "Lsoggetto_obbligato.DB"})
            create(m_dir.path() + QStringLiteral("/dati/") + QLatin1String(name), name);
    }
    QString path() const { return m_dir.path(); }
    // As the user types it on Windows.
    QString typed() const { return QString(m_dir.path()).replace(QLatin1Char('/'), QLatin1Char('\\')); }
    QString table(const QString &name, const QString &year = QStringLiteral("2024")) const
    {
        const bool yearly = name.compare(QLatin1String("misurazioni.db"), Qt::CaseInsensitive) == 0;
        return paradox::TableFiles::find(m_dir.path() + QLatin1Char('/') + (yearly ? year : QStringLiteral("dati")), name);
    }
    // Each row becomes a record in the layout's field order. A field the map lacks gets an invalid
    // QVariant, and keys that are not fields are ignored. The table is emptied before the append,
    // so the rows replace whatever it held.
    void write(const QString &name, const QList<QVariantMap> &rows, const QString &year = QStringLiteral("2024"))
    {
        const paradox::TableLayout layout = paradox::verificationTable(name);
        QList<paradox::Record> records;
        for (const QVariantMap &row : rows) {
            paradox::Record record;
            for (const paradox::Field &f : layout.fields)
                record << row.value(f.name);
            records << record;
        }
        QString error;
        const QString path = table(name, year);
        if (!paradox::TableWriter::empty(path, &error) || !paradox::TableWriter::append(path, records, &error))
            qFatal("cannot write %s: %s", qPrintable(path), qPrintable(error));
    }
    // Returns -1 when the table cannot be opened, which keeps that case apart from 0 for an
    // existing empty table.
    int rowCount(const QString &name, const QString &year = QStringLiteral("2024")) const
    {
        paradox::Table t;
        if (!t.open(table(name, year)))
            return -1;
        return int(t.recordCount());
    }

private:
    void create(const QString &path, const char *name)
    {
        QString error;
        if (!paradox::TableWriter::create(path, paradox::verificationTable(QLatin1String(name)), &error))
            qFatal("cannot create %s: %s", qPrintable(path), qPrintable(error));
    }
    QTemporaryDir m_dir;
};
