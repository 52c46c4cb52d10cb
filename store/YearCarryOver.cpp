#include "YearCarryOver.h"
#include "SqlName.h"

#include "Archive.h"
#include "CrashPoint.h"
#include "InstallPaths.h"
#include "Log.h"
#include "Schema.h"
#include "StoreError.h"
#include "Utility.h"
#include "YearLock.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace store {

namespace {


// Which rows of a table go into the new year. `where` is a condition on
// the earlier year's rows; it may read the new year's tables already filled
// (main.*), since the tables are copied in the archive's order, masters
// before their details.
struct Rule {
    bool carried = true;
    QString where;
    bool needsFirstDay = false; // binds :first_day, the new year's 1 January
};

Rule ruleFor(const QString &table)
{
    const QString t = table.toLower();
    // They stay in their year: the documents (and with them the numbering,
    // which counts the year's own documents of each type, so it starts from
    // 1 again) and the verification records, which the quarterly export
    // reads from the year of the quarter.
    if (t == QLatin1String("doc") || t == QLatin1String("linee_doc") || t == QLatin1String("misurazioni"))
        return {false, {}, false};
    // A contract comes when it is still valid on the new year's first day;
    // one with no end date cannot be told ended and comes too.
    if (t == QLatin1String("ele_contratti"))
        return {true, QStringLiteral("\"VAL_AL\" IS NULL OR \"VAL_AL\" = '' OR \"VAL_AL\" >= :first_day"), true};
    if (t == QLatin1String("linee_contratti"))
        return {true, QStringLiteral("\"ID_ELENCO\" IN (SELECT \"ID\" FROM main.\"ele_contratti\")"), false};
    // Still open: not done, or done and to invoice but not invoiced yet.
    if (t == QLatin1String("mov"))
        return {true,
                QStringLiteral("COALESCE(\"Evasa_sn\", 0) = 0 OR (COALESCE(\"Da_fatt_sn\", 0) <> 0 AND "
                               "COALESCE(\"Gia_fatt_sn\", 0) = 0 AND COALESCE(\"Fatt_sn\", 0) = 0)"),
                false};
    if (t == QLatin1String("mov_articoli"))
        return {true, QStringLiteral("\"Id_mov\" IN (SELECT \"Id\" FROM main.\"MOV\")"), false};
    // Every registry, the settings, the text lists, and every article as it
    // stands (the machine park with its owners, the stock with its
    // quantities).
    return {};
}

QSet<QString> columnsOf(SQLite::Database &db, const QString &schema, const QString &table)
{
    QSet<QString> columns;
    SQLite::Statement info(db, QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, sqlName(table)).toStdString());
    while (info.executeStep())
        columns.insert(QString::fromUtf8(info.getColumn(1).getText()).toLower());
    return columns;
}

void syncFolder([[maybe_unused]] const QString &folder)
{
#ifndef _WIN32
    // The rename is on disk only once the folder that holds it is.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

} // namespace

YearCarryOver::YearCarryOver(QString dirBase, int fromYear, int toYear)
    : m_dirBase(std::move(dirBase))
    , m_fromYear(fromYear)
    , m_toYear(toYear)
{
}

QString YearCarryOver::sourceFolder() const
{
    return m_dirBase + QString::number(m_fromYear);
}

QString YearCarryOver::targetFolder() const
{
    return m_dirBase + QString::number(m_toYear);
}

QList<CarriedTable> YearCarryOver::run()
{
    const QString target = targetFolder();
    const QString from = QString::number(m_fromYear);
    const QString to = QString::number(m_toYear);
    if (m_fromYear >= m_toYear)
        throw StoreError(QStringLiteral("L'anno %1 non viene prima dell'anno %2.").arg(from, to));
    if (QFileInfo::exists(target))
        throw StoreError(QStringLiteral("L'anno %1 esiste già (%2): non viene toccato.")
                             .arg(to, QDir::toNativeSeparators(target)));
    if (!QFileInfo::exists(Archive::filePath(sourceFolder())))
        throw StoreError(QStringLiteral("L'archivio dell'anno %1 non esiste (%2).")
                             .arg(from, QDir::toNativeSeparators(Archive::filePath(sourceFolder()))));
    const QString templateFile = Archive::filePath(InstallPaths::templateFolder(m_dirBase, Utility::programPath()));
    if (!QFileInfo::exists(templateFile))
        throw StoreError(QStringLiteral("Manca l'archivio modello %1.").arg(QDir::toNativeSeparators(templateFile)));

    // The new year is built in a folder of its own beside the year folder,
    // on the same file system so that the rename that puts it in place is
    // one step. One run at a time per year: the lock says a folder left
    // behind belongs to a run that died, and may go.
    const QString work = target + QStringLiteral(".nuovo");
    YearLock workLock;
    QString holder, lockError;
    if (!workLock.tryLock(work, YearLock::Exclusive, QStringLiteral("centroservizi"), &holder, &lockError))
        throw StoreError(lockError.isEmpty()
                             ? QStringLiteral("L'anno %1 è già in creazione da %2.")
                                   .arg(to, holder.isEmpty() ? QStringLiteral("un altro programma") : holder)
                             : QStringLiteral("Impossibile creare l'anno %1: %2").arg(to, lockError));
    if (QFileInfo::exists(work) && !QDir(work).removeRecursively())
        throw StoreError(QStringLiteral("Impossibile togliere la cartella %1 lasciata da una creazione interrotta.")
                             .arg(QDir::toNativeSeparators(work)));
    struct WorkFolder {
        QString path;
        bool keep = false;
        ~WorkFolder()
        {
            if (!keep && !QDir(path).removeRecursively())
                qCWarning(lcStore) << "could not remove the unfinished year folder" << path;
        }
    } workFolder{work};
    if (!QDir().mkpath(work) || !QFile::copy(templateFile, Archive::filePath(work)))
        throw StoreError(QStringLiteral("Impossibile preparare il nuovo anno in %1.").arg(QDir::toNativeSeparators(work)));
    QFile::setPermissions(Archive::filePath(work), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QList<CarriedTable> carried;
    {
        // Opened through the engine, each archive comes up to this
        // program's layout first (an earlier year may be older), and the
        // earlier year is held with its lock while it is read.
        std::shared_ptr<Archive> source = Archive::open(sourceFolder());
        std::shared_ptr<Archive> fresh = Archive::open(work);
        SQLite::Database &db = fresh->db();
        // Nobody else has the new archive yet: a rollback journal writes its
        // rows once, where the write-ahead log would write them twice (log,
        // then checkpoint). The year opens in WAL mode as every year does.
        try {
            db.exec("PRAGMA journal_mode=DELETE");
        } catch (const SQLite::Exception &e) {
            throw StoreError(QStringLiteral("Creazione dell'anno %1 non riuscita: %2").arg(to, QString::fromUtf8(e.what())));
        }
        try {
            SQLite::Statement attach(db, "ATTACH DATABASE ? AS old");
            attach.bind(1, source->path().toStdString());
            attach.exec();
        } catch (const SQLite::Exception &e) {
            throw StoreError(QStringLiteral("Impossibile leggere l'archivio dell'anno %1: %2")
                                 .arg(from, QString::fromUtf8(e.what())));
        }
        const std::string firstDay = QDate(m_toYear, 1, 1).toString(Qt::ISODate).toStdString();
        QString current;
        try {
            Transaction transaction(fresh);
            for (const TableDef &table : archiveTables()) {
                const Rule rule = ruleFor(table.name);
                if (!rule.carried)
                    continue;
                current = table.name;
                // Only the columns both archives have, named one by one: the
                // earlier year may hold fewer (an older layout) or more.
                const QSet<QString> oldColumns = columnsOf(db, QStringLiteral("old"), table.name);
                QStringList columns;
                for (const FieldDef &f : table.fields)
                    if (oldColumns.contains(f.name.toLower()))
                        columns << sqlName(f.name);
                db.exec(QStringLiteral("DELETE FROM main.%1").arg(sqlName(table.name)).toStdString());
                qint64 rows = 0;
                if (!columns.isEmpty()) {
                    const QString list = columns.join(QLatin1String(", "));
                    QString sql = QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM old.%1")
                                      .arg(sqlName(table.name), list);
                    if (!rule.where.isEmpty())
                        sql += QStringLiteral(" WHERE ") + rule.where;
                    SQLite::Statement insert(db, sql.toStdString());
                    if (rule.needsFirstDay)
                        insert.bind(":first_day", firstDay);
                    rows = insert.exec();
                }
                carried.append({table.name, rows});
                crashPoint("nuovoanno.tabella");
            }
            current.clear();
            // The electronic invoice files of the new year carry its code in
            // their names, so their counter starts again.
            db.exec("UPDATE main.\"impostazioni\" SET \"Fe_progressivo\" = 0");
            transaction.commit();
        } catch (const SQLite::Exception &e) {
            throw StoreError(current.isEmpty()
                                 ? QStringLiteral("Creazione dell'anno %1 non riuscita: %2").arg(to, QString::fromUtf8(e.what()))
                                 : QStringLiteral("Creazione dell'anno %1 non riuscita: la tabella %2 dell'anno %3 "
                                                  "non si legge (%4).")
                                       .arg(to, current, from, QString::fromUtf8(e.what())));
        }
        try {
            db.exec("DETACH DATABASE old");
            // Back to the log every year uses; the file holds everything.
            db.exec("PRAGMA journal_mode=WAL");
        } catch (const SQLite::Exception &e) {
            throw StoreError(QStringLiteral("Creazione dell'anno %1 non riuscita: %2").arg(to, QString::fromUtf8(e.what())));
        }
        if (fresh.use_count() != 1)
            throw StoreError(QStringLiteral("Creazione dell'anno %1 non riuscita: il nuovo archivio è ancora in uso.").arg(to));
    } // both archives closed, and the earlier year's lock let go

    crashPoint("nuovoanno.pronto");
    if (QFileInfo::exists(target))
        throw StoreError(QStringLiteral("L'anno %1 è comparso durante la creazione (%2): non viene toccato.")
                             .arg(to, QDir::toNativeSeparators(target)));
    if (!QDir().rename(work, target))
        throw StoreError(QStringLiteral("Impossibile mettere al suo posto la cartella dell'anno %1 (%2).")
                             .arg(to, QDir::toNativeSeparators(target)));
    workFolder.keep = true;
    // The lock file goes too, while still held: whoever opened it meanwhile
    // finds the year in place once it gets the lock, and stops there.
    QFile::remove(YearLock::lockPathFor(work));
    syncFolder(QFileInfo(target).absolutePath());
    return carried;
}

} // namespace store
