#pragma once

#include "RecordingMessages.h"

#include "exchange/ExchangeReporter.h"
#include "paradox/Table.h"
#include "paradox/TableFiles.h"
#include "paradox/TableWriter.h"
#include "paradox/VerificationTables.h"
#include "store/Cursor.h"
#include "store/Tdm.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

// A working year (a copy of the template archive in DATA/2024) open in a
// data module, and beside it the folder of a verification program with its
// seven tables, empty, their file names in the mixed case that program's
// installations show.
class ExchangeFixture
{
public:
    static constexpr int kYear = 2024;

    ExchangeFixture()
    {
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("DATA/2024"));
        root.mkpath(QStringLiteral("marvento/2024"));
        root.mkpath(QStringLiteral("marvento/2006"));
        root.mkpath(QStringLiteral("marvento/Dati"));
        const QString archive = yearFolder() + QStringLiteral("archivio.db");
        if (!QFile::copy(QStringLiteral(CS_TEMPLATE_DB), archive))
            qFatal("cannot copy the template archive %s", CS_TEMPLATE_DB);
        QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        for (const QString &year : {QStringLiteral("2024"), QStringLiteral("2006")})
            create(programFolder() + QLatin1Char('/') + year + QStringLiteral("/MISURAZIONI.DB"), "misurazioni.db");
        for (const char *name : {"esercizio.DB", "tecnici.DB", "MS.db", "Comuni.db", "soggetto_obbligato.DB",
                                 "lsoggetto_obbligato.db"})
            create(programFolder() + QStringLiteral("/Dati/") + QLatin1String(name), name);

        store::MessageService::setInstance(&messages);
        if (!dm.openArchive(yearFolder()))
            qFatal("cannot open the year archive");
    }
    ~ExchangeFixture()
    {
        dm.closeArchive();
        store::MessageService::setInstance(nullptr);
    }

    QString dirBase() const { return m_dir.path() + QStringLiteral("/DATA/"); }
    QString yearFolder() const { return dirBase() + QStringLiteral("2024/"); }
    QString programFolder() const { return m_dir.path() + QStringLiteral("/marvento"); }
    // As the user types it on Windows.
    QString typedFolder() const { return QDir::toNativeSeparators(programFolder()).replace(QLatin1Char('/'), QLatin1Char('\\')); }

    // Path of a table of the verification program, found in any case.
    QString programTable(const QString &name, int year = kYear) const
    {
        const bool yearly = name.compare(QLatin1String("misurazioni.db"), Qt::CaseInsensitive) == 0;
        const QString folder = yearly ? programFolder() + QLatin1Char('/') + QString::number(year)
                                      : programFolder() + QStringLiteral("/Dati");
        return paradox::TableFiles::find(folder, name);
    }

    // Writes records (by field name) into a table of the verification program.
    void writeProgram(const QString &name, const QList<QVariantMap> &rows, int year = kYear)
    {
        const QString path = programTable(name, year);
        const paradox::TableLayout layout = paradox::verificationTable(name);
        QList<paradox::Record> records;
        for (const QVariantMap &row : rows) {
            paradox::Record record;
            for (const paradox::Field &f : layout.fields)
                record << row.value(f.name);
            records << record;
        }
        QString error;
        if (!paradox::TableWriter::empty(path, &error) || !paradox::TableWriter::append(path, records, &error))
            qFatal("cannot write %s: %s", qPrintable(path), qPrintable(error));
    }

    // A table of the verification program as the codec reads it, by field name.
    QList<QVariantMap> readProgram(const QString &name, int year = kYear) const
    {
        paradox::Table table;
        QList<paradox::Record> records;
        if (!table.open(programTable(name, year)) || !table.readAll(&records))
            qFatal("cannot read %s: %s", qPrintable(name), qPrintable(table.errorString()));
        const paradox::TableLayout layout = table.layout();
        QList<QVariantMap> rows;
        for (const paradox::Record &r : records) {
            QVariantMap row;
            for (int i = 0; i < layout.fields.size(); ++i)
                row.insert(layout.fields.at(i).name, r.at(i));
            rows << row;
        }
        return rows;
    }

    // Rows of a table of the working year, straight from the archive and in
    // key order; a null field reads as a null QVariant.
    QList<QVariantMap> rows(const char *table, const QString &filter = QString()) const
    {
        store::Cursor c;
        c.setFolder(yearFolder());
        c.setTableName(QLatin1String(table));
        c.open();
        if (!filter.isEmpty())
            c.applyFilter(filter);
        QList<QVariantMap> out;
        for (c.first(); !c.eof(); c.next()) {
            QVariantMap row;
            for (store::Field *f : c.fields())
                row.insert(f->name(), f->isNull() ? QVariant() : f->value());
            out << row;
        }
        return out;
    }

    // Appends rows to a table of the working year through a cursor of its
    // own, so that no record rule changes what the test sets.
    void insert(const char *table, const QList<QVariantMap> &rows)
    {
        store::Cursor c;
        c.setFolder(yearFolder());
        c.setTableName(QLatin1String(table));
        c.open();
        for (const QVariantMap &row : rows) {
            c.append();
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                c.fieldByName(it.key())->setValue(it.value());
            c.post();
        }
        c.close();
        // The shared cursors read the rows afresh.
        for (store::Cursor *shared : dm.cursors())
            if (shared->isOpen() && shared->tableName().compare(QLatin1String(table), Qt::CaseInsensitive) == 0)
                shared->refresh();
    }

    // Fingerprint of every file of the verification program's folder.
    QMap<QString, QByteArray> programFiles() const
    {
        QMap<QString, QByteArray> files;
        QDir root(programFolder());
        for (const QString &sub : {QStringLiteral("2024"), QStringLiteral("2006"), QStringLiteral("Dati")}) {
            QDir dir(root.filePath(sub));
            for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile f(dir.filePath(name));
                QByteArray hash = "dir";
                if (f.open(QIODevice::ReadOnly))
                    hash = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
                files.insert(sub + QLatin1Char('/') + name, hash);
            }
        }
        return files;
    }

    store::RecordingMessages messages;
    store::Tdm dm;

private:
    void create(const QString &path, const char *name)
    {
        QString error;
        if (!paradox::TableWriter::create(path, paradox::verificationTable(QLatin1String(name)), &error))
            qFatal("cannot create %s: %s", qPrintable(path), qPrintable(error));
    }

    QTemporaryDir m_dir;
};

// What an exchange reported, in order.
class RecordingReporter : public exchange::ExchangeReporter
{
public:
    void step(const QString &line) override { steps << line; }
    void notice(const QString &line) override { notices << line; }
    void progress(int percent) override { percents << percent; }

    QStringList steps, notices;
    QList<int> percents;
};
