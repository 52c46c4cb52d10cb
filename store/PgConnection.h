#pragma once

#include "ArchiveSettings.h"
#include "StoreError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct pg_conn;
struct pg_result;

// One connection to the office's PostgreSQL server, through libpq. Every
// value reaches the server as a bound parameter; the only names put into SQL
// text (a year's schema, the schema's tables and fields) go through
// pgIdentifier(). SQL text stays in store/.

namespace store {

// A refusal of the server, with its SQLSTATE ("23505" a duplicate key, ...).
class PgError : public StoreError
{
public:
    PgError(QString message, QString sqlState)
        : StoreError(std::move(message)), m_sqlState(std::move(sqlState))
    {
    }
    const QString &sqlState() const { return m_sqlState; }

private:
    QString m_sqlState;
};

// A name quoted for PostgreSQL's SQL text: in double quotes, a quote inside
// doubled, case kept. The one way a name enters a statement's text.
QString pgIdentifier(const QString &name);

// A parameter as libpq takes it: text, or bytes in binary format (bytea),
// or null.
struct PgParam {
    QByteArray data;
    bool null = false;
    bool binary = false;

    static PgParam text(const QString &value) { return {value.toUtf8(), false, false}; }
    static PgParam text(const QByteArray &value) { return {value, false, false}; }
    static PgParam number(qint64 value) { return {QByteArray::number(value), false, false}; }
    static PgParam bytes(const QByteArray &value) { return {value, false, true}; }
    static PgParam nullValue() { return {QByteArray(), true, false}; }
};

class PgResult
{
public:
    explicit PgResult(pg_result *result = nullptr);
    ~PgResult();
    PgResult(PgResult &&other) noexcept;
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    // The value in the server's text form (UTF-8).
    QByteArray raw(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(raw(row, column)); }
    // The server's type of a column (its oid: 16 boolean, 23 integer ...).
    unsigned type(int column) const;
    // Rows an INSERT, UPDATE or DELETE touched.
    int affectedRows() const;

private:
    pg_result *m_result = nullptr;
};

// A notification the server delivered (LISTEN/NOTIFY).
struct PgNotice {
    QString channel;
    QString payload;
    int senderPid = 0;
};

class PgConnection
{
public:
    // Connects as the settings say, naming this desk to the server as
    // `applicationName` (what other desks are told holds a year). The
    // password comes from libpq's password file. Throws StoreError, in
    // Italian and naming the server, when it cannot connect.
    static std::unique_ptr<PgConnection> connect(const ArchiveSettings &settings, const QString &applicationName);
    // "centroservizi@<this computer>": how a desk is named to the others.
    static QString deskName(const QString &program = QStringLiteral("centroservizi"));
    // `name` + `suffix` cut to the 63 bytes the server keeps of a session's
    // name, from the end of `name` so that the suffix stays whole.
    static QString sessionName(const QString &name, const QString &suffix = QString());

    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Runs one statement with its parameters ($1, $2, ...), results in text
    // form. Throws PgError with the server's message.
    PgResult exec(const QString &sql, const QList<PgParam> &params = {});
    // The same statement run many times: prepared once under `name`.
    void prepare(const QByteArray &name, const QString &sql, int paramCount);
    PgResult execPrepared(const QByteArray &name, const QList<PgParam> &params);

    void begin();
    void commit();
    void rollback();

    // COPY ... FROM STDIN: start with the statement, hand the rows in the
    // server's text format (any cut), end with endCopy(). A refusal of the
    // rows throws at endCopy() (or earlier, when the server stops taking them).
    void beginCopy(const QString &copyStatement);
    void putCopyData(const QByteArray &data);
    void endCopy();

    // The socket libpq talks through, for a notifier to watch; -1 when lost.
    int socket() const;
    // Reads what the server has sent and returns the notifications that came
    // with it. False in *alive when the connection is gone.
    QList<PgNotice> takeNotices(bool *alive = nullptr);

    const ArchiveSettings &settings() const { return m_settings; }
    QString serverName() const { return m_settings.serverName(); }
    int backendPid() const;
    // True inside a transaction, also one an error has spoiled.
    bool inTransaction() const;
    // What the server calls this session (application_name); changed while
    // an operation holds a year for itself, so the others can be told.
    QString applicationName() const { return m_applicationName; }
    void setApplicationName(const QString &name);

private:
    PgConnection(pg_conn *conn, ArchiveSettings settings, QString applicationName);
    PgResult check(pg_result *result, const QString &sql);

    pg_conn *m_conn = nullptr;
    ArchiveSettings m_settings;
    QString m_applicationName;
};

// All-or-nothing work on the server: commits when commit() is called, rolls
// back when the guard goes without it (also when an exception escapes).
class PgTransaction
{
public:
    explicit PgTransaction(PgConnection &connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction &) = delete;
    PgTransaction &operator=(const PgTransaction &) = delete;
    void commit();

private:
    PgConnection &m_connection;
    bool m_done = false;
};

} // namespace store
