#include "Archive.h"
#include "SqlName.h"

#include "ArchiveUnavailable.h"
#include "EngineText.h"
#include "Log.h"
#include "Schema.h"
#include "StoreError.h"
#include "YearLock.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTimer>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

namespace store {

namespace {

QMap<QString, std::weak_ptr<Archive>> &openArchives()
{
    static QMap<QString, std::weak_ptr<Archive>> archives;
    return archives;
}

// The year lock of each open archive, held shared for the archive's life
// so that the repair utility never replaces a file this program is using.
QMap<QString, std::shared_ptr<YearLock>> &yearLocks()
{
    static QMap<QString, std::shared_ptr<YearLock>> locks;
    return locks;
}

void takeYearLock(const QString &path)
{
    auto lock = std::make_shared<YearLock>();
    QString holder;
    QString error;
    if (lock->tryLock(path, YearLock::Shared, QStringLiteral("centroservizi"), &holder, &error)) {
        yearLocks().insert(path, lock);
        return;
    }
    // A folder where the lock file cannot be made (read-only media) can
    // still be read; only a lock held by someone else stops the opening.
    if (!error.isEmpty())
        return;
    throw ArchiveUnavailable(ArchiveUnavailable::UnderRepair,
                             QStringLiteral("L'archivio %1 è in riparazione con %2: attendere la fine della "
                                            "ricostruzione, poi riaprire l'anno.")
                                 .arg(QDir::toNativeSeparators(path),
                                      holder.isEmpty() ? QStringLiteral("un altro programma") : holder));
}

bool isDamage(int code)
{
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR;
}

} // namespace

QString Archive::filePath(const QString &folder)
{
    // Year folders are built by plain concatenation (DirBase + year), so the
    // folder may or may not end with a separator.
    QString f = QDir::fromNativeSeparators(folder);
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + QLatin1String(kFileName);
}

namespace {

Archive::Opener &opener()
{
    static Archive::Opener installed;
    return installed;
}

} // namespace

void Archive::setOpener(Opener installed)
{
    opener() = std::move(installed);
}

std::shared_ptr<Archive> Archive::openServer(const QString &key, std::unique_ptr<ServerEngine> engine)
{
    auto &archives = openArchives();
    if (auto existing = archives.value(key).lock())
        return existing;
    std::shared_ptr<Archive> archive(new Archive(key, std::move(engine)));
    archives.insert(key, archive);
    return archive;
}

std::shared_ptr<Archive> Archive::findOpen(const QString &key)
{
    return openArchives().value(key).lock();
}

Archive::Archive(QString key, std::unique_ptr<ServerEngine> engine)
    : m_path(std::move(key))
    , m_server(std::move(engine))
{
    for (const TableDef &table : archiveTables())
        if (m_server->hasTable(table.name))
            m_tables.insert(table.name.toLower());
}

SQLite::Database &Archive::db()
{
    if (!m_db)
        throw StoreError(QStringLiteral("Operazione possibile solo su un archivio SQLite, non sull'%1.").arg(m_path));
    return *m_db;
}

std::shared_ptr<Archive> Archive::open(const QString &folder)
{
    auto &archives = openArchives();
    // A server year is found by the key it was opened under.
    if (auto server = archives.value(folder).lock())
        return server;
    if (opener()) {
        if (std::shared_ptr<Archive> served = opener()(folder))
            return served;
    }
    const QString file = filePath(folder);
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        throw StoreError(QStringLiteral("Archivio non trovato: %1").arg(QDir::toNativeSeparators(file)));
    const QString key = info.canonicalFilePath();
    if (auto existing = archives.value(key).lock())
        return existing;
    std::shared_ptr<Archive> archive(new Archive(key));
    archives.insert(key, archive);
    return archive;
}

Archive::Archive(QString path)
    : m_path(std::move(path))
{
    takeYearLock(m_path);
    try {
        // One connection per archive, used from the thread that opened it
        // (its statement cache is not shared either): SQLite's own mutex on
        // every column read buys nothing.
        m_db = std::make_unique<SQLite::Database>(m_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX);
        configure();
    } catch (const SQLite::Exception &e) {
        m_db.reset();
        yearLocks().remove(m_path);
        if (isDamage(e.getExtendedErrorCode()))
            throw ArchiveUnavailable(ArchiveUnavailable::Damaged,
                                     QStringLiteral("L'archivio %1 è danneggiato (%2). Chiudere il programma e "
                                                    "ripararlo con dezovudezura, l'utility di ricostruzione.")
                                         .arg(QDir::toNativeSeparators(m_path), QString::fromUtf8(e.what())));
        throw StoreError(QStringLiteral("Il file %1 non è un archivio leggibile: %2")
                             .arg(QDir::toNativeSeparators(m_path), QString::fromUtf8(e.what())));
    } catch (...) {
        m_db.reset();
        yearLocks().remove(m_path);
        throw;
    }
}

bool Archive::holdExclusively(QString *holder, QString *error)
{
    if (m_server) {
        if (m_exclusive == 0 && !m_server->holdExclusively(holder, error))
            return false;
        ++m_exclusive;
        return true;
    }
    const std::shared_ptr<YearLock> lock = yearLocks().value(m_path);
    // Read-only media, where no lock file could be made: nobody else
    // can be writing there either.
    if (!lock) {
        ++m_exclusive;
        return true;
    }
    if (m_exclusive == 0 && !lock->tryRaise(holder, error))
        return false;
    ++m_exclusive;
    return true;
}

void Archive::releaseExclusive()
{
    if (m_exclusive == 0 || --m_exclusive > 0)
        return;
    if (m_server) {
        m_server->releaseExclusive();
        return;
    }
    if (const std::shared_ptr<YearLock> lock = yearLocks().value(m_path))
        lock->lower();
}

Archive::~Archive()
{
    m_checkpointTimer.reset();
    m_statements.clear();
    m_db.reset();
    const bool server = m_server != nullptr;
    m_server.reset();
    if (!server)
        yearLocks().remove(m_path);
    openArchives().remove(m_path);
}

void Archive::configure()
{
    m_db->setBusyTimeout(5000);
    // Reading the schema first tells a file that is not a database apart.
    int version = m_db->execAndGet("PRAGMA user_version").getInt();
    SQLite::Statement names(*m_db, "SELECT name FROM sqlite_master WHERE type='table'");
    while (names.executeStep())
        m_tables.insert(QString::fromUtf8(names.getColumn(0).getText()).toLower());

    if (version > kSchemaVersion)
        throw StoreError(QStringLiteral("L'archivio %1 è stato creato da una versione più recente "
                                        "del programma (versione %2, questa gestisce fino alla %3).")
                             .arg(QDir::toNativeSeparators(m_path))
                             .arg(version)
                             .arg(kSchemaVersion));
    if (version == 0 && !m_tables.contains(QStringLiteral("misurazioni")))
        throw StoreError(QStringLiteral("Il file %1 non è un archivio del programma.")
                             .arg(QDir::toNativeSeparators(m_path)));

    // A post is on disk when it returns: write-ahead log with a full sync.
    m_db->exec("PRAGMA journal_mode=WAL");
    m_db->exec("PRAGMA synchronous=FULL");
    m_db->exec("PRAGMA foreign_keys=OFF");
    // The undo journal of a savepoint (one per post inside a longer
    // transaction, such as the import) and the sorter's work files stay in
    // memory: they live only until the transaction ends, and writing them
    // to temporary files cost the import most of its time.
    m_db->exec("PRAGMA temp_store=MEMORY");
    if (version < kSchemaVersion)
        upgrade(version);
}

void Archive::upgrade(int fromVersion)
{
    // Brings an older archive to the current layout in place: missing tables,
    // columns and indexes are added; nothing is dropped.
    SQLite::Transaction tr(*m_db);
    for (const TableDef &table : archiveTables()) {
        if (!m_tables.contains(table.name.toLower())) {
            for (const QString &sql : createStatements(table))
                m_db->exec(sql.toStdString());
            m_tables.insert(table.name.toLower());
            continue;
        }
        QSet<QString> columns;
        SQLite::Statement info(*m_db, QStringLiteral("PRAGMA table_info(%1)").arg(sqlName(table.name)).toStdString());
        while (info.executeStep())
            columns.insert(QString::fromUtf8(info.getColumn(1).getText()).toLower());
        for (const FieldDef &f : table.fields)
            if (!columns.contains(f.name.toLower()))
                m_db->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                               .arg(sqlName(table.name), sqlName(f.name), sqlTypeName(f.type))
                               .toStdString());
        for (const QString &sql : createStatements(table))
            if (sql.startsWith(QLatin1String("CREATE INDEX")) || sql.startsWith(QLatin1String("CREATE UNIQUE INDEX"))) {
                QString s = sql;
                s.replace(QLatin1String("INDEX \""), QLatin1String("INDEX IF NOT EXISTS \""));
                m_db->exec(s.toStdString());
            }
    }
    if (fromVersion < 2) {
        // The settings take the ordinary tax regime, and the document types
        // whose names say what they are take their electronic kind, so an
        // office's invoices can be sent without setting each type by hand.
        // A type whose name says nothing (transport documents, receipts)
        // stays without one and is not offered.
        m_db->exec("UPDATE impostazioni SET Fe_regime_fiscale='RF01' "
                   "WHERE Fe_regime_fiscale IS NULL OR Fe_regime_fiscale=''");
        m_db->exec("UPDATE tipo_doc SET Tipo_fe=CASE "
                   "WHEN upper(Descrizione) LIKE '%NOTA%CREDITO%' THEN 'TD04' "
                   "WHEN upper(Descrizione) LIKE '%NOTA%DEBITO%' THEN 'TD05' "
                   "WHEN upper(Descrizione) LIKE '%PARCELLA%' THEN 'TD06' "
                   "WHEN upper(Descrizione) LIKE '%FATTURA%' THEN 'TD01' END "
                   "WHERE Tipo_fe IS NULL OR Tipo_fe=''");
    }
    if (fromVersion < 3) {
        // A year made before the template shipped them has no document type
        // and no payment term unless the office made its own: without a type
        // a generated document has no number and cannot be an invoice.
        for (const QString &sql : starterRowStatements())
            m_db->exec(sql.toStdString());
    }
    if (fromVersion < 5) {
        // The stamp duty as the law sets it today; the office changes it in
        // the settings when the law does.
        m_db->exec("UPDATE impostazioni SET Fe_bollo_soglia=77.47 WHERE Fe_bollo_soglia IS NULL");
        m_db->exec("UPDATE impostazioni SET Fe_bollo_importo=2.0 WHERE Fe_bollo_importo IS NULL");
        m_db->exec("UPDATE impostazioni SET Fe_bollo_natura='N1' WHERE Fe_bollo_natura IS NULL OR Fe_bollo_natura=''");
    }
    m_db->exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion).toStdString());
    tr.commit();
}

bool Archive::hasTable(const QString &name) const
{
    return m_tables.contains(name.toLower());
}

int Archive::rowCount(const QString &table)
{
    const std::unique_ptr<EngineStatement> st = prepare(QStringLiteral("SELECT count(*) FROM %1").arg(sqlName(table)).toStdString());
    return st->step() ? int(st->int64(0)) : 0;
}

EngineStatement &Archive::statement(const std::string &sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        std::unique_ptr<EngineStatement> made;
        if (m_server)
            made = m_server->prepare(sql, true);
        else
            made = std::make_unique<SqliteStatement>(*m_db, sql);
        it = m_statements.emplace(sql, std::move(made)).first;
    }
    EngineStatement &st = *it->second;
    st.reset();
    return st;
}

std::unique_ptr<EngineStatement> Archive::prepare(const std::string &sql)
{
    if (m_server)
        return m_server->prepare(sql, false);
    return std::make_unique<SqliteStatement>(*m_db, sql);
}

void Archive::execute(const std::string &sql)
{
    if (m_server)
        m_server->execute(sql);
    else
        statement(sql).exec();
}

void Archive::addListener(ArchiveListener *listener)
{
    m_listeners.push_back(listener);
}

void Archive::removeListener(ArchiveListener *listener)
{
    std::erase(m_listeners, listener);
}

void Archive::willWrite(const QString &table)
{
    const auto listeners = m_listeners; // a listener may unregister itself
    for (ArchiveListener *l : listeners)
        l->archiveWillWrite(table);
}

void Archive::begin()
{
    // Prepared once: a post inside an import opens and releases a savepoint
    // for every row.
    if (m_depth == 0) {
        // Every reader part-way through its rows lets go first. A statement
        // left open keeps the snapshot it began on, and once another program
        // (the command line, a second desk) has written the archive, SQLite
        // refuses to write from that old snapshot ("database is locked"), on
        // this post and on every later one.
        willWrite(QString());
        // The server's transactions take row locks as they write; SQLite
        // takes the file's write lock at once, so two programs never both
        // read and then fail to write.
        execute(m_server ? "BEGIN" : "BEGIN IMMEDIATE");
    } else {
        execute("SAVEPOINT sp" + std::to_string(m_depth));
    }
    ++m_depth;
}

void Archive::commit()
{
    if (m_depth <= 0)
        return;
    const int inner = m_depth - 1;
    if (inner == 0)
        execute("COMMIT");
    else
        execute("RELEASE sp" + std::to_string(inner));
    m_depth = inner;
}

void Archive::rollback()
{
    if (m_depth <= 0)
        return;
    const int inner = m_depth - 1;
    m_depth = inner;
    if (inner == 0) {
        // The engine may already have rolled the transaction back on its own
        // (a full disk, an I/O error, a lost connection): then there is
        // nothing left to undo.
        if (m_server) {
            if (m_server->inTransaction())
                m_server->execute("ROLLBACK");
            return;
        }
        if (!m_db->getHandle() || sqlite3_get_autocommit(m_db->getHandle()))
            return;
        m_db->exec("ROLLBACK");
    } else {
        const std::string sp = QStringLiteral("sp%1").arg(inner).toStdString();
        execute("ROLLBACK TO " + sp);
        execute("RELEASE " + sp);
    }
}

void Archive::scheduleCheckpoint()
{
    if (m_server)
        return; // the server keeps its own log
    if (!m_checkpointTimer) {
        m_checkpointTimer = std::make_unique<QTimer>();
        m_checkpointTimer->setSingleShot(true);
        m_checkpointTimer->setInterval(2000);
        QObject::connect(m_checkpointTimer.get(), &QTimer::timeout, [this] { checkpointNow(); });
    }
    if (!m_checkpointTimer->isActive())
        m_checkpointTimer->start();
}

bool Archive::checkpointPending() const
{
    return m_checkpointTimer && m_checkpointTimer->isActive();
}

void Archive::checkpointNow()
{
    if (m_server)
        return;
    if (m_depth > 0) {
        // A checkpoint cannot pass a writer's open transaction: try again later.
        scheduleCheckpoint();
        return;
    }
    if (m_checkpointTimer)
        m_checkpointTimer->stop();
    try {
        m_db->exec("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const SQLite::Exception &e) {
        // The log stays as it is and is still replayed on the next open:
        // nothing posted is at risk.
        qCWarning(lcStore) << "checkpoint of" << m_path << "failed:" << e.what();
    }
}

QString Archive::integrityCheck()
{
    QStringList problems;
    SQLite::Statement st(db(), "PRAGMA integrity_check");
    while (st.executeStep())
        problems << QString::fromUtf8(st.getColumn(0).getText());
    return problems.join(QLatin1Char('\n'));
}

Transaction::Transaction(std::shared_ptr<Archive> archive)
    : m_archive(std::move(archive))
{
    try {
        m_archive->begin();
    } catch (const SQLite::Exception &e) {
        throw StoreError(italianEngineText(QString::fromUtf8(e.what())));
    }
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_archive->rollback();
        } catch (const std::exception &e) {
            // Destructors must not throw; SQLite rolls back an unfinished
            // transaction itself when the connection goes.
            qCWarning(lcStore) << "rollback failed:" << e.what();
        }
    }
}

void Transaction::commit()
{
    try {
        m_archive->commit();
        m_done = true;
    } catch (const SQLite::Exception &e) {
        throw StoreError(italianEngineText(QString::fromUtf8(e.what())));
    }
}

} // namespace store

namespace store {

int Archive::followChanges(const QString &table, ChangeHandler handler)
{
    if (!m_server)
        return 0;
    const int token = m_nextFollower++;
    m_followers.emplace(token, std::make_pair(table.toLower(), std::move(handler)));
    if (!m_followedTables.contains(table.toLower())) {
        m_followedTables.insert(table.toLower());
        m_server->followTable(table, [this](const QString &changed) { tableChanged(changed); });
    }
    return token;
}

void Archive::unfollowChanges(int token)
{
    m_followers.erase(token);
}

void Archive::tableChanged(const QString &table)
{
    const QString name = table.toLower();
    std::vector<int> tokens;
    for (const auto &[token, follower] : m_followers)
        if (follower.first == name)
            tokens.push_back(token);
    // A handler may give its token back, or another one, while it runs.
    for (int token : tokens) {
        const auto it = m_followers.find(token);
        if (it != m_followers.end()) {
            const ChangeHandler handler = it->second.second;
            handler(table);
        }
    }
}

} // namespace store
