#include "PgArchive.h"

#include "PgConnection.h"
#include "PgSchema.h"
#include "PgStatements.h"
#include "ServerYearLock.h"
#include "Log.h"
#include "TableChangeListener.h"
#include "Values.h"

#include <QDate>
#include <QDir>
#include <QSet>
#include <QTime>
#include <QTimer>
#include <atomic>

namespace store {

namespace {

// Oids of the server's types the cursor meets (pg_type).
enum : unsigned {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kFloat4 = 700,
    kFloat8 = 701,
    kNumeric = 1700,
};

constexpr const char *kUniqueViolation = "23505";

// One statement on the server. The server gives a statement's rows whole:
// a scan holds them until it is reset, and the connection stays free for
// the cursor's other statements meanwhile. A statement run again and again
// is prepared once under a name of its own.
class PgEngineStatement final : public EngineStatement
{
public:
    PgEngineStatement(PgConnection &connection, const std::string &sql, bool keep)
        : m_connection(connection)
        , m_text(QString::fromStdString(pg::numberedPlaceholders(sql)))
    {
        static std::atomic<int> counter{0};
        if (keep)
            m_name = "cs_st_" + QByteArray::number(++counter);
    }

    void reset() override
    {
        m_result = PgResult();
        m_ran = false;
        m_row = -1;
        m_params.clear();
    }
    void tryReset() noexcept override
    {
        m_result = PgResult();
        m_ran = false;
        m_row = -1;
    }

    void bindStored(int index, const QVariant &stored) override { param(index) = pg::storedParam(stored); }
    void bindValue(int index, FieldType type, const QVariant &value) override
    {
        param(index) = pg::storedParam(storedForm(type, value));
    }
    void bindRowId(int index, qint64 rowid) override { param(index) = PgParam::number(rowid); }

    bool step() override
    {
        if (!m_ran)
            run();
        if (m_row < m_result.rows())
            ++m_row;
        return m_row < m_result.rows();
    }
    void exec() override { run(); }
    int changes() override { return m_result.affectedRows(); }
    qint64 insertedRowId() override { return m_result.rows() > 0 ? m_result.raw(0, 0).toLongLong() : 0; }

    int columnCount() override { return m_result.columns(); }
    bool isNull(int column) override { return m_result.isNull(m_row, column); }
    qint64 int64(int column) override { return m_result.raw(m_row, column).toLongLong(); }

    QVariant value(int column, FieldType type) override
    {
        if (m_result.isNull(m_row, column))
            return {};
        const QByteArray raw = m_result.raw(m_row, column);
        switch (type) {
        case FieldType::Integer:
            return raw.toInt();
        case FieldType::Boolean:
            return raw == "t";
        case FieldType::Float:
            return raw.toDouble();
        case FieldType::Date: {
            const QDate d = dateFromStored(QString::fromLatin1(raw));
            return d.isValid() ? QVariant(d) : QVariant();
        }
        case FieldType::Time: {
            const QTime t = timeFromStored(QString::fromLatin1(raw.left(8)));
            return t.isValid() ? QVariant(t) : QVariant();
        }
        case FieldType::String:
        case FieldType::FormattedMemo:
            return QString::fromUtf8(raw);
        case FieldType::Graphic:
            return QByteArray::fromHex(raw.mid(2)); // "\x..." in the server's text form
        }
        return {};
    }

    SortValue sortValue(int column) override
    {
        SortValue v;
        if (m_result.isNull(m_row, column))
            return v;
        const QByteArray raw = m_result.raw(m_row, column);
        switch (m_result.type(column)) {
        case kBool:
            v.rank = 1;
            v.number = raw == "t" ? 1 : 0;
            break;
        case kInt2:
        case kInt4:
        case kInt8:
        case kFloat4:
        case kFloat8:
        case kNumeric:
            v.rank = 1;
            v.number = raw.toDouble();
            break;
        case kBytea:
            v.rank = 3;
            v.bytes = QByteArray::fromHex(raw.mid(2));
            break;
        default:
            // Texts compare byte by byte (collation "C"); dates and times in
            // their ISO form, as SQLite holds them.
            v.rank = 2;
            v.bytes = raw;
        }
        return v;
    }

private:
    PgParam &param(int index)
    {
        while (m_params.size() < index)
            m_params << PgParam::nullValue();
        return m_params[index - 1];
    }

    void run()
    {
        m_row = -1;
        try {
            if (m_name.isEmpty()) {
                m_result = m_connection.exec(m_text, m_params);
            } else {
                if (!m_prepared) {
                    m_connection.prepare(m_name, m_text, 0);
                    m_prepared = true;
                }
                m_result = m_connection.execPrepared(m_name, m_params);
            }
        } catch (const PgError &e) {
            m_result = PgResult();
            if (e.sqlState() == QLatin1String(kUniqueViolation))
                throw DuplicateKey(e.message());
            throw;
        }
        m_ran = true;
    }

    PgConnection &m_connection;
    QString m_text;
    QByteArray m_name;
    bool m_prepared = false;
    QList<PgParam> m_params;
    PgResult m_result;
    bool m_ran = false;
    int m_row = -1;
};

class PgYear final : public ServerEngine
{
public:
    PgYear(std::unique_ptr<PgConnection> connection, QString year)
        : m_connection(std::move(connection))
        , m_year(std::move(year))
        , m_lock(*m_connection)
        , m_exclusive(*m_connection)
    {
        QString refusal;
        if (!m_lock.tryLock(m_year, ServerYearLock::Shared, QString(), &refusal))
            throw StoreError(refusal);
        if (!pg::yearExists(*m_connection, m_year))
            throw StoreError(QStringLiteral("L'anno %1 non è sul server %2.").arg(m_year, m_connection->serverName()));
        const int version = pg::yearVersion(*m_connection, m_year);
        if (version != kSchemaVersion)
            throw StoreError(QStringLiteral("L'anno %1 sul server %2 ha la versione %3 delle tabelle e questo "
                                            "programma la %4.")
                                 .arg(m_year, m_connection->serverName())
                                 .arg(version)
                                 .arg(kSchemaVersion));
        // A year put on the server by an older program tells no desk of its
        // changes until its tables get their notices.
        pg::ensureChangeNotices(*m_connection, m_year);
        pg::useYear(*m_connection, m_year);
        const PgResult r = m_connection->exec(
            QStringLiteral("SELECT lower(table_name) FROM information_schema.tables WHERE table_schema = $1"),
            {PgParam::text(pg::yearSchema(m_year))});
        for (int i = 0; i < r.rows(); ++i)
            m_tables.insert(r.text(i, 0));
    }

    QString name() const override
    {
        return QStringLiteral("anno %1 sul server %2").arg(m_year, m_connection->serverName());
    }
    bool hasTable(const QString &name) const override { return m_tables.contains(name.toLower()); }
    std::unique_ptr<EngineStatement> prepare(const std::string &sql, bool keep) override
    {
        return std::make_unique<PgEngineStatement>(*m_connection, sql, keep);
    }
    void execute(const std::string &sql) override { m_connection->exec(QString::fromStdString(sql)); }
    bool inTransaction() const override { return m_connection->inTransaction(); }

    bool holdExclusively(QString *holder, QString *error) override
    {
        QString refusal;
        if (m_exclusive.tryLock(m_year, ServerYearLock::Exclusive, QStringLiteral("lavoro esclusivo"), &refusal))
            return true;
        if (holder) {
            const QStringList who = m_exclusive.holders(m_year);
            *holder = who.isEmpty() ? QStringLiteral("un'altra postazione") : who.join(QLatin1String(", "));
        }
        if (error)
            error->clear(); // a holder, not a failure
        return false;
    }
    void releaseExclusive() override { m_exclusive.unlock(); }

    void followTable(const QString &table, std::function<void(const QString &table)> changed) override
    {
        m_changed = std::move(changed);
        if (!m_listener) {
            try {
                m_listener = std::make_unique<TableChangeListener>(m_connection->settings(),
                                                                   m_connection->applicationName());
            } catch (const StoreError &e) {
                // The lists still show other desks' rows whenever they read
                // again; only their following is lost.
                qCWarning(lcStore) << "le liste non seguiranno le altre postazioni:" << e.message();
                return;
            }
            // A statement per row of an import would be a notice per row:
            // the lists read again once the notices stop for a moment.
            m_settle = std::make_unique<QTimer>();
            m_settle->setSingleShot(true);
            m_settle->setInterval(150);
            QObject::connect(m_settle.get(), &QTimer::timeout, m_settle.get(), [this] {
                const QSet<QString> pending = std::exchange(m_pending, {});
                for (const QString &t : pending)
                    if (m_changed)
                        m_changed(t);
            });
            QObject::connect(m_listener.get(), &TableChangeListener::tableChanged, m_settle.get(),
                             [this](const QString &year, const QString &t) {
                                 if (year != m_year)
                                     return;
                                 m_pending.insert(t);
                                 if (!m_settle->isActive())
                                     m_settle->start();
                             });
        }
        m_listener->follow(m_year, table);
    }

private:
    std::unique_ptr<TableChangeListener> m_listener;
    std::unique_ptr<QTimer> m_settle;
    QSet<QString> m_pending;
    std::function<void(const QString &)> m_changed;

    std::unique_ptr<PgConnection> m_connection;
    QString m_year;
    ServerYearLock m_lock;
    ServerYearLock m_exclusive;
    QSet<QString> m_tables;
};

} // namespace

namespace ServerYears {

QString archiveKey(const ArchiveSettings &settings, const QString &year, const QString &deskName)
{
    const QString key = QStringLiteral("anno %1 sul server %2").arg(year, settings.serverName());
    return deskName.isEmpty() ? key : key + QStringLiteral(" (%1)").arg(deskName);
}

std::shared_ptr<Archive> open(const ArchiveSettings &settings, const QString &year, const QString &deskName)
{
    const QString key = archiveKey(settings, year, deskName);
    if (std::shared_ptr<Archive> open = Archive::findOpen(key))
        return open;
    auto connection = PgConnection::connect(settings, deskName.isEmpty() ? PgConnection::deskName() : deskName);
    return Archive::openServer(key, std::make_unique<PgYear>(std::move(connection), year));
}

QString yearOfFolder(const QString &folder)
{
    QString f = QDir::fromNativeSeparators(folder);
    while (f.endsWith(QLatin1Char('/')))
        f.chop(1);
    const QString last = f.section(QLatin1Char('/'), -1);
    return pg::isYear(last) ? last : QString();
}

void installOpener(const ArchiveSettings &settings, std::function<QString(const QString &folder)> yearOf)
{
    Archive::setOpener([settings, yearOf](const QString &folder) -> std::shared_ptr<Archive> {
        const QString year = yearOf(folder);
        if (year.isEmpty())
            return nullptr;
        return open(settings, year);
    });
}

void removeOpener()
{
    Archive::setOpener(nullptr);
}

} // namespace ServerYears
} // namespace store
