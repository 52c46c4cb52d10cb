#pragma once

#include "backup/ArchiveBackup.h"
#include "backup/ZipFile.h"
#include "store/Archive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <memory>

// A data folder of its own with year archives copied from the template,
// and the readings the backup tests compare: rows, integrity, file bytes.
class DataFolder
{
public:
    // DirBase as the program holds it: with its trailing separator.
    QString base() const { return m_dir.path() + QLatin1Char('/'); }
    QString yearFolder(const QString &year) const { return base() + year; }
    QString archive(const QString &year) const { return store::Archive::filePath(yearFolder(year)); }

    void addYear(const QString &year)
    {
        QDir().mkpath(yearFolder(year));
        QVERIFY(QFile::copy(QStringLiteral(CS_TEMPLATE_DB), archive(year)));
        QFile::setPermissions(archive(year), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Every file and folder below the data folder with its bytes' hash:
    // what "nothing changed" is checked against.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(QDir(m_dir.path()).relativeFilePath(path), it.fileInfo().isDir() ? QByteArray("dir") : hash(path));
        }
        return files;
    }

    static QByteArray hash(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(&f);
        return h.result().toHex();
    }

private:
    QTemporaryDir m_dir;
};

// Readings of an archive file through a connection of the test's own.
inline QString integrity(const QString &archivePath)
{
    SQLite::Database db(archivePath.toStdString(), SQLite::OPEN_READONLY);
    QStringList lines;
    SQLite::Statement st(db, "PRAGMA integrity_check");
    while (st.executeStep())
        lines << QString::fromStdString(st.getColumn(0).getString());
    return lines.join(QLatin1Char('\n'));
}

inline QList<int> technicianIds(const QString &archivePath)
{
    SQLite::Database db(archivePath.toStdString(), SQLite::OPEN_READONLY);
    QList<int> ids;
    SQLite::Statement st(db, "SELECT Id_tecnico FROM tecnici ORDER BY Id_tecnico");
    while (st.executeStep())
        ids << st.getColumn(0).getInt();
    return ids;
}

inline QList<int> range(int from, int to)
{
    QList<int> ids;
    for (int i = from; i <= to; ++i)
        ids << i;
    return ids;
}

// Technicians with identifiers from..to, each a commit of its own unless
// the caller holds a transaction, written the way the program writes.
inline void addTechnicians(store::Archive &archive, int from, int to)
{
    SQLite::Statement insert(archive.db(), "INSERT INTO tecnici (Id_tecnico, Cognome, Nome) VALUES (?, ?, ?)");
    for (int id = from; id <= to; ++id) {
        insert.reset();
        insert.bind(1, id);
        insert.bind(2, "ROSSI");
        insert.bind(3, std::string("MARIO ") + std::to_string(id));
        insert.exec();
    }
}

inline void addTechnicians(const QString &folder, int from, int to)
{
    auto archive = store::Archive::open(folder);
    store::Transaction transaction(archive);
    addTechnicians(*archive, from, to);
    transaction.commit();
}

// A manifest as the program writes it, for copies the tests forge.
inline QByteArray manifest(const QStringList &years, int schema, const QString &program = QStringLiteral("centroservizi"))
{
    QJsonArray list;
    for (const QString &year : years)
        list.append(QJsonObject{{"anno", year}, {"schema", schema}});
    return QJsonDocument(QJsonObject{{"programma", program},
                                     {"versione", "1.020"},
                                     {"schema", schema},
                                     {"data", "2024-05-02T10:00:00.000"},
                                     {"automatica", false},
                                     {"anni", list}})
        .toJson();
}

// Keeps what a copy or restore reported, and lets a test act at each step.
class RecordingReporter : public backup::BackupReporter
{
public:
    QStringList lines;
    QList<int> percents;
    std::function<void()> atProgress;
    void step(const QString &line) override { lines << line; }
    void progress(int percent) override
    {
        percents << percent;
        if (atProgress)
            atProgress();
    }
};
