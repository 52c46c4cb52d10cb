/*
 * Wraps libpq for the rest of the store: PgResult owns one pg_result and frees it with PQclear,
 * PgConnection opens a session and runs statements with bound parameters, streams COPY rows and
 * reads notifications, and PgTransaction turns BEGIN, COMMIT and ROLLBACK into a scope guard.
 * Every statement's result passes through check(), which hands back an owning PgResult on success
 * and otherwise throws PgError carrying the server's SQLSTATE and message. A copy is driven in the
 * order beginCopy, putCopyData any number of times, then endCopy, which reads every result the
 * copy produced so the connection is ready for the next statement.
 */
#include "PgConnection.h"

#include "Log.h"

#include <QSysInfo>
#include <QVector>
#include <libpq-fe.h>

#include <vector>

namespace store {

// Each double quote inside the name is doubled and the whole is wrapped in quotes, so the server
// keeps the case and reads no quote as the end: a"b becomes "a""b".
QString pgIdentifier(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

PgResult::PgResult(pg_result *result)
    : m_result(result)
{
}

// A moved-from PgResult holds null, so only the one object that still owns the result frees it.
PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

PgResult::PgResult(PgResult &&other) noexcept
    : m_result(std::exchange(other.m_result, nullptr))
{
}

// The self-move check keeps an object from freeing the result it is about to take back; otherwise
// its own result is freed before the other's is taken.
PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

// A null result answers 0 rows and 0 columns, so an empty PgResult reads like a result with
// nothing in it.
int PgResult::rows() const { return m_result ? PQntuples(m_result) : 0; }
int PgResult::columns() const { return m_result ? PQnfields(m_result) : 0; }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(m_result, row, column) != 0; }

unsigned PgResult::type(int column) const { return m_result ? PQftype(m_result, column) : 0; }
// PQcmdTuples gives the count as text; empty text reads as 0.
int PgResult::affectedRows() const { return m_result ? QByteArray(PQcmdTuples(m_result)).toInt() : 0; }

// The length comes from PQgetlength rather than a terminating zero, so a value containing zero
// bytes is kept whole.
QByteArray PgResult::raw(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

namespace {

// libpq's English, said in Italian for the usual ways a desk fails to reach
// the server; anything else keeps libpq's own words after ours.
QString connectionProblem(const QString &libpqText, const ArchiveSettings &settings)
{
    // Matching is on libpq's English text. The database test runs before the role test, so a
    // message about a missing database is not reported as a missing user.
    const QString t = libpqText.trimmed();
    if (t.contains(QLatin1String("no password supplied")))
        return QStringLiteral("manca la password dell'utente %1: va scritta nel file delle password di "
                              "PostgreSQL (~/.pgpass, o il file indicato da PGPASSFILE)")
            .arg(settings.user);
    if (t.contains(QLatin1String("password authentication failed")))
        return QStringLiteral("la password dell'utente %1 non è quella giusta: correggerla nel file delle "
                              "password di PostgreSQL (~/.pgpass, o il file indicato da PGPASSFILE)")
            .arg(settings.user);
    if (t.contains(QLatin1String("does not exist")) && t.contains(QLatin1String("database")))
        return QStringLiteral("il database %1 non esiste sul server").arg(settings.database);
    if (t.contains(QLatin1String("role")) && t.contains(QLatin1String("does not exist")))
        return QStringLiteral("l'utente %1 non esiste sul server").arg(settings.user);
    if (t.contains(QLatin1String("Connection refused")) || t.contains(QLatin1String("No such file or directory"))
        || t.contains(QLatin1String("timeout expired")) || t.contains(QLatin1String("could not translate host name"))
        || t.contains(QLatin1String("No route to host")))
        return QStringLiteral("il server non risponde (è acceso? il nome e la porta sono giusti?)");
    // Text that matches none of the cases is returned as libpq wrote it, trimmed.
    return t;
}

} // namespace

QString PgConnection::sessionName(const QString &name, const QString &suffix)
{
    // The server keeps 63 bytes of it; the suffix (the work a holder does)
    // is what the others most need to read.
    QString head = name;
    // Sizes are counted in UTF-8 bytes, so a letter such as à counts twice. With a 70-byte ASCII
    // name and a 9-byte suffix, the name keeps 54 bytes. If the suffix alone is over 63 bytes, the
    // name empties and the second loop cuts the suffix from its end.
    while (!head.isEmpty() && (head + suffix).toUtf8().size() > 63)
        head.chop(1);
    QString whole = head + suffix;
    while (whole.toUtf8().size() > 63)
        whole.chop(1);
    return whole;
}

std::unique_ptr<PgConnection> PgConnection::connect(const ArchiveSettings &settings, const QString &applicationName)
{
    // These byte arrays must outlive PQconnectdbParams, because the values array points into them.
    const QByteArray host = settings.host.toUtf8();
    const QByteArray port = QByteArray::number(settings.port);
    const QByteArray database = settings.database.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray application = sessionName(applicationName).toUtf8();
    // Dates and times travel as ISO text; floats in their shortest exact form.
    const QByteArray options = "-c DateStyle=ISO,YMD -c extra_float_digits=1 -c client_min_messages=warning";
    // The connection waits at most 10 seconds and uses UTF-8. The user key is added only when the
    // settings name one, so an empty user lets libpq choose its default.
    std::vector<const char *> keys{"host", "port", "dbname", "application_name", "connect_timeout",
                                   "client_encoding", "options"};
    std::vector<const char *> values{host.constData(), port.constData(), database.constData(), application.constData(),
                                     "10", "UTF8", options.constData()};
    if (!user.isEmpty()) {
        keys.push_back("user");
        values.push_back(user.constData());
    }
    // PQconnectdbParams reads both arrays up to a null entry. Passing 0 for expand_dbname takes
    // dbname literally rather than as a connection string.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    pg_conn *conn = PQconnectdbParams(keys.data(), values.data(), 0);
    // A null connection comes back only when libpq could not allocate one.
    if (!conn)
        throw StoreError(QStringLiteral("Impossibile collegarsi al server %1: memoria esaurita.").arg(settings.serverName()));
    // A failed connection still has to be freed. Its message is read first, because PQfinish
    // releases the text.
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString problem = connectionProblem(QString::fromLocal8Bit(PQerrorMessage(conn)), settings);
        PQfinish(conn);
        throw StoreError(QStringLiteral("Impossibile collegarsi al server %1: %2.").arg(settings.serverName(), problem));
    }
    // The stored name is the same fitted name the server was given.
    return std::unique_ptr<PgConnection>(new PgConnection(conn, settings, sessionName(applicationName)));
}

QString PgConnection::deskName(const QString &program)
{
    return program + QLatin1Char('@') + QSysInfo::machineHostName();
}

PgConnection::PgConnection(pg_conn *conn, ArchiveSettings settings, QString applicationName)
    : m_conn(conn), m_settings(std::move(settings)), m_applicationName(std::move(applicationName))
{
}

PgConnection::~PgConnection()
{
    PQfinish(m_conn);
}

// The result is owned before anything else, so it is freed on every path, including the throw. A
// null result counts as fatal and takes its text from the connection. A lost connection is
// reported as such. The SQLSTATE lets callers tell cases apart, such as 23505 for a duplicate key.
PgResult PgConnection::check(pg_result *result, const QString &sql)
{
    PgResult owned(result);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return owned;
    const QString state = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    QString message = result ? QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
                             : QString::fromLocal8Bit(PQerrorMessage(m_conn));
    if (PQstatus(m_conn) != CONNECTION_OK)
        message = QStringLiteral("il collegamento si è interrotto (%1)").arg(message.trimmed());
    qCDebug(lcStore) << "server refused" << sql << state << message;
    throw PgError(QStringLiteral("Il server %1 ha rifiutato l'operazione: %2").arg(serverName(), message.trimmed()),
                  state);
}

namespace {

// Three parallel arrays in the shape PQexecParams takes. The values point into each PgParam's
// data, so the parameter list must outlive the call. A null parameter is sent as a null pointer,
// and format 1 marks binary.
struct ParamArrays {
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    explicit ParamArrays(const QList<PgParam> &params)
    {
        for (const PgParam &p : params) {
            values.push_back(p.null ? nullptr : p.data.constData());
            lengths.push_back(int(p.data.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
    }
};

} // namespace

// The UTF-8 text is kept in a local so its pointer stays valid for the call. Null parameter types
// let the server infer each type, and the final 0 asks for results in text form.
PgResult PgConnection::exec(const QString &sql, const QList<PgParam> &params)
{
    const QByteArray text = sql.toUtf8();
    const ParamArrays a(params);
    return check(PQexecParams(m_conn, text.constData(), int(params.size()), nullptr, a.values.data(),
                              a.lengths.data(), a.formats.data(), 0),
                 sql);
}

void PgConnection::prepare(const QByteArray &name, const QString &sql, int paramCount)
{
    check(PQprepare(m_conn, name.constData(), sql.toUtf8().constData(), paramCount, nullptr), sql);
}

// The statement's name stands in for its text in the log and in check().
PgResult PgConnection::execPrepared(const QByteArray &name, const QList<PgParam> &params)
{
    const ParamArrays a(params);
    return check(PQexecPrepared(m_conn, name.constData(), int(params.size()), a.values.data(), a.lengths.data(),
                                a.formats.data(), 0),
                 QString::fromUtf8(name));
}

// These go through exec, so a refused BEGIN, COMMIT or ROLLBACK throws PgError like any other
// statement.
void PgConnection::begin() { exec(QStringLiteral("BEGIN")); }
void PgConnection::commit() { exec(QStringLiteral("COMMIT")); }
void PgConnection::rollback() { exec(QStringLiteral("ROLLBACK")); }

int PgConnection::backendPid() const { return PQbackendPID(m_conn); }

// PQTRANS_INERROR is included, so a transaction spoiled by an error still reads as open and still
// needs its rollback.
bool PgConnection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void PgConnection::beginCopy(const QString &copyStatement)
{
    // PQexec is used because PGRES_COPY_IN is not a status check() accepts. On success the result
    // is freed and the copy stays open.
    pg_result *result = PQexec(m_conn, copyStatement.toUtf8().constData());
    if (result && PQresultStatus(result) == PGRES_COPY_IN) {
        PQclear(result);
        return;
    }
    // If check() finds an error, it throws. If the statement succeeded without starting a copy,
    // check() returns and the explicit throw below reports it.
    check(result, copyStatement); // throws with the server's words
    throw PgError(QStringLiteral("Il server %1 non ha avviato la copia delle righe.").arg(serverName()), QString());
}

void PgConnection::putCopyData(const QByteArray &data)
{
    // Empty data is ignored, so callers may hand in zero-length pieces.
    if (data.isEmpty())
        return;
    // On any return other than 1, endCopy() gathers the server's results first. If one carries the
    // server's reason, its check() throws that reason; otherwise the libpq message is thrown here.
    if (PQputCopyData(m_conn, data.constData(), int(data.size())) != 1) {
        // The server has already refused the rows: its reason ends the copy.
        endCopy();
        throw PgError(QStringLiteral("Il server %1 non ha ricevuto le righe: %2")
                          .arg(serverName(), QString::fromUtf8(PQerrorMessage(m_conn)).trimmed()),
                      QString());
    }
}

void PgConnection::endCopy()
{
    // All results are drained up to the null one that libpq uses to mark the end, each freed
    // except the last.
    const int sent = PQputCopyEnd(m_conn, nullptr);
    // Every result of the copy read, the last one saying how it went.
    pg_result *last = nullptr;
    while (pg_result *r = PQgetResult(m_conn)) {
        if (last)
            PQclear(last);
        last = r;
    }
    // If ending the copy failed and no result came back, only the connection's own message is left
    // to report.
    if (sent != 1 && !last)
        throw PgError(QStringLiteral("Il server %1 non ha ricevuto le righe: %2")
                          .arg(serverName(), QString::fromUtf8(PQerrorMessage(m_conn)).trimmed()),
                      QString());
    // The last result decides success or failure. check() also frees it.
    check(last, QStringLiteral("COPY"));
}

int PgConnection::socket() const { return PQsocket(m_conn); }

QList<PgNotice> PgConnection::takeNotices(bool *alive)
{
    QList<PgNotice> notices;
    // PQconsumeInput reads what has arrived without waiting. Each notification is copied into a
    // PgNotice and then freed with PQfreemem.
    const bool read = PQconsumeInput(m_conn) == 1;
    while (PGnotify *n = PQnotifies(m_conn)) {
        notices << PgNotice{QString::fromUtf8(n->relname), QString::fromUtf8(n->extra), n->be_pid};
        PQfreemem(n);
    }
    if (alive)
        *alive = read && PQstatus(m_conn) == CONNECTION_OK;
    return notices;
}

void PgConnection::setApplicationName(const QString &name)
{
    const QString fitted = sessionName(name);
    // With false as the third argument, set_config lasts for the session, not just the current
    // transaction. The member changes only after the server has accepted the name.
    exec(QStringLiteral("SELECT set_config('application_name', $1, false)"), {PgParam::text(fitted)});
    m_applicationName = fitted;
}

PgTransaction::PgTransaction(PgConnection &connection)
    : m_connection(connection)
{
    // The transaction starts as soon as the guard is built. If BEGIN throws, there is no guard and
    // no rollback.
    m_connection.begin();
}

PgTransaction::~PgTransaction()
{
    if (m_done)
        return;
    // Only StoreError is caught, so PgError counts too. The failure is logged rather than rethrown
    // from a destructor.
    try {
        m_connection.rollback();
    } catch (const StoreError &e) {
        qCWarning(lcStore) << "rollback failed:" << e.message();
    }
}

void PgTransaction::commit()
{
    m_connection.commit();
    // m_done is set only after COMMIT succeeds. A failed commit leaves the destructor to attempt
    // the rollback.
    m_done = true;
}

} // namespace store
