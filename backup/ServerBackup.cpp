/*
 * Makes and restores copies of year schemas held on a PostgreSQL server. makeCopy dumps each
 * chosen year with pg_dump into a temporary folder, checks every dump's table of contents through
 * readContents and contentsProblem, zips the dumps with a JSON manifest under a name reserved
 * through ArchiveBackup, and reads the zip back before calling it done. restore reads the manifest
 * with ArchiveBackup::readCopy, extracts one year's dump and runs the same checks. Then, holding
 * the year's restore lock, it loads only the row data into a staging schema built from the
 * program's own table definitions, and in one transaction moves the old schema aside and puts the
 * staging one in its place. Client programs run through QProcess with the connection given in the
 * environment, and every failure throws store::StoreError with a message for the user.
 */
#include "ServerBackup.h"

#include "store/PgDumpRows.h"

#include "ZipFile.h"

#include "store/CrashPoint.h"
#include "store/PgConnection.h"
#include "store/PgSchema.h"
#include "store/Schema.h"
#include "store/ServerYearLock.h"
#include "store/StoreError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

namespace backup {

namespace {

// Written into every server manifest; restore also demands this engine of a copy, so a copy of
// archive files is refused there.
const QString kProgram = QStringLiteral("centroservizi");
const QString kEngine = QStringLiteral("postgresql");
// Upper bound, 1 MiB, on the bytes of the manifest entry read back when a finished copy is
// verified.
constexpr qint64 kManifestLimit = 1 << 20;

[[noreturn]] void fail(const QString &text)
{
    throw store::StoreError(text);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The kinds of entry pg_dump writes for a year's schema, longest first so
// that "TABLE DATA" is not read as "TABLE".
const QStringList &yearKinds()
{
    // readContents takes the first kind the entry starts with (followed by a space), so order
    // decides. "TABLE DATA s t" also starts with "TABLE ", and "SEQUENCE SET ..." also starts with
    // "SEQUENCE ", so the longer kinds must come first.
    static const QStringList kinds{QStringLiteral("SEQUENCE OWNED BY"), QStringLiteral("SEQUENCE SET"),
                                   QStringLiteral("TABLE DATA"),        QStringLiteral("CONSTRAINT"),
                                   QStringLiteral("FUNCTION"),          QStringLiteral("SEQUENCE"),
                                   QStringLiteral("COMMENT"),           QStringLiteral("DEFAULT"),
                                   QStringLiteral("TRIGGER"),           QStringLiteral("SCHEMA"),
                                   QStringLiteral("INDEX"),             QStringLiteral("TABLE")};
    return kinds;
}

// code stays -1 when the program did not start or did not exit normally; callers treat anything
// but 0 as failure.
struct ToolRun {
    int code = -1;
    QString errors;
    QByteArray output;
};

// A PostgreSQL client program run to its end, reaching the server through
// the environment (never a password on its command line: libpq's password
// file gives it, and --no-password keeps it from asking).
ToolRun runTool(const QString &name, const QStringList &arguments, const QProcessEnvironment &environment)
{
    const QString program = ServerBackup::clientProgram(name);
    // An empty path means no client program was found, either under the Debian folders or on PATH.
    if (program.isEmpty())
        fail(QStringLiteral("Manca il programma %1 di PostgreSQL (su Debian: pacchetto postgresql-client-15).").arg(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun run;
    // A program that never started comes back with code -1 and QProcess's error text, so the
    // caller's "code != 0" check reports it.
    if (!process.waitForStarted()) {
        run.errors = process.errorString();
        return run;
    }
    // Waits with no time limit; the run ends only when the program does.
    process.waitForFinished(-1);
    // A crash maps to -1, so it can never read as a successful exit code of 0.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    run.output = process.readAllStandardOutput();
    return run;
}

// Exact-name search over the program's table definitions; nullptr marks a table the program does
// not know, which both the content check and the row loader refuse.
const store::TableDef *findTable(const QString &name)
{
    for (const store::TableDef &t : store::archiveTables())
        if (t.name == name)
            return &t;
    return nullptr;
}

} // namespace

ServerBackup::ServerBackup(store::ArchiveSettings settings, QString deskName)
    : m_settings(std::move(settings)), m_deskName(std::move(deskName))
{
}

QString ServerBackup::dumpEntry(const QString &year)
{
    // For year "2024" this gives "2024/anno_2024.dump", the path of that year's dump inside the
    // zip.
    return year + QStringLiteral("/anno_") + year + QStringLiteral(".dump");
}

QString ServerBackup::clientProgram(const QString &name)
{
    // Debian keeps each PostgreSQL's programs in a folder of its own; the
    // newest reads the dumps of every older server.
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    // Version folders sort numerically, highest first, so "15" is tried before "13"; a folder
    // whose name is not a number counts as 0 and comes last. PATH is searched only when no version
    // folder has the program.
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString path = root.filePath(v + QStringLiteral("/bin/") + name);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QStandardPaths::findExecutable(name);
}

void ServerBackup::report(const QString &line)
{
    if (m_reporter)
        m_reporter->step(line);
}

void ServerBackup::progress(int percent)
{
    if (m_reporter)
        m_reporter->progress(percent);
}

std::unique_ptr<store::PgConnection> ServerBackup::connect(const QString &work)
{
    // With no work named, the session carries the desk name alone; otherwise the work is appended
    // in brackets through sessionName.
    const QString name = work.isEmpty() ? m_deskName
                                        : store::PgConnection::sessionName(m_deskName, QStringLiteral(" [") + work + ']');
    return store::PgConnection::connect(m_settings, name);
}

QStringList ServerBackup::years()
{
    // The connection lives only for this one query and is released at the end of the statement.
    return store::pg::serverYears(*connect());
}

DumpContents ServerBackup::readContents(const QString &dumpFile)
{
    // --list only reads the file's table of contents, so the plain system environment is enough
    // and no server is reached.
    const ToolRun run = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), dumpFile},
                                QProcessEnvironment::systemEnvironment());
    if (run.code != 0)
        fail(QStringLiteral("pg_restore non legge %1: %2").arg(native(dumpFile), run.errors));
    const QStringList lines = QString::fromUtf8(run.output).split(QLatin1Char('\n'));
    // A listing entry has the form "<id>; <n> <n> KIND namespace tag owner"; the capture keeps
    // everything from the kind on. For example "7; 1259 1 TABLE s t owner" gives "TABLE s t
    // owner".
    static const QRegularExpression entry(QStringLiteral("^\\d+; \\d+ \\d+ (.*)$"));
    DumpContents contents;
    for (const QString &line : lines) {
        // Blank lines and the listing's own ';' comment lines carry no entry.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch()) {
            // A line of unknown form is kept, cut to 60 characters, so that contentsProblem
            // rejects the dump rather than overlook it.
            contents.refusedKinds << line.left(60);
            continue;
        }
        const QString rest = m.captured(1);
        QString kind;
        for (const QString &k : yearKinds()) {
            if (rest.startsWith(k + QLatin1Char(' '))) {
                kind = k;
                break;
            }
        }
        if (kind.isEmpty()) {
            // A kind outside the year's list is recorded by its first word, and the dump is later
            // refused for it.
            contents.refusedKinds << rest.section(QLatin1Char(' '), 0, 0);
            continue;
        }
        // namespace, then the tag, then the owner (when the dump kept one).
        const QStringList words = rest.mid(kind.size() + 1).split(QLatin1Char(' '));
        const QString space = words.value(0);
        // With three or more words, the words between the namespace and the last one form the tag,
        // so tags with spaces survive. For example, "COMMENT - SCHEMA s owner" gives namespace "-"
        // and tag "SCHEMA s".
        const QString tag = words.size() > 2 ? words.mid(1, words.size() - 2).join(QLatin1Char(' ')) : words.value(1);
        if (kind == QLatin1String("SCHEMA")) {
            contents.schemas << tag;
            continue;
        }
        // Namespace "-" marks an object outside every schema; it is recorded as kind plus tag,
        // which never equals the year schema's name, so contentsProblem flags it.
        if (space == QLatin1String("-")) {
            // Only the schema's own comment stands outside it.
            if (kind != QLatin1String("COMMENT") || !tag.startsWith(QLatin1String("SCHEMA ")))
                contents.otherSchemas << kind + QLatin1Char(' ') + tag;
            continue;
        }
        if (kind == QLatin1String("TABLE"))
            contents.tables << space + QLatin1Char('.') + tag;
        else if (kind == QLatin1String("TABLE DATA"))
            contents.tableData << space + QLatin1Char('.') + tag;
        // Every in-schema entry adds its namespace here; contentsProblem later keeps only the
        // names that differ from the year's schema.
        contents.otherSchemas << space; // sifted by year below
    }
    return contents;
}

QString ServerBackup::contentsProblem(const DumpContents &contents, const QString &year)
{
    // Returns the first problem found, as text for the user, or an empty string when the dump
    // holds exactly the year's schema with every program table and its rows. Up to three offending
    // entries are named in a message.
    const QString schema = store::pg::yearSchema(year);
    if (!contents.refusedKinds.isEmpty())
        return QStringLiteral("contiene oggetti che la copia di un anno non ha (%1)")
            .arg(contents.refusedKinds.mid(0, 3).join(QLatin1String(", ")));
    if (!contents.schemas.contains(schema))
        return QStringLiteral("non contiene lo schema %1 (contiene: %2)")
            .arg(schema, contents.schemas.isEmpty() ? QStringLiteral("nessuno") : contents.schemas.join(QLatin1String(", ")));
    // Exactly one schema is allowed; the check above has already shown it is the year's own.
    if (contents.schemas.size() > 1) {
        QStringList others = contents.schemas;
        others.removeAll(schema);
        return QStringLiteral("contiene anche lo schema %1").arg(others.join(QLatin1String(", ")));
    }
    QStringList outside;
    // Duplicates are dropped so that the message names each outside schema only once.
    for (const QString &s : contents.otherSchemas)
        if (s != schema && !outside.contains(s))
            outside << s;
    if (!outside.isEmpty())
        return QStringLiteral("contiene oggetti fuori dallo schema %1 (%2)")
            .arg(schema, outside.mid(0, 3).join(QLatin1String(", ")));
    for (const QString &t : contents.tables) {
        // By now every entry is in the year schema, so dropping "schema." leaves the bare table
        // name: "s.t1" becomes "t1".
        if (!findTable(t.mid(schema.size() + 1)))
            return QStringLiteral("contiene la tabella %1, che il programma non conosce").arg(t);
    }
    // Each table the program defines needs both its structure entry and its data entry in the
    // dump.
    for (const store::TableDef &t : store::archiveTables()) {
        const QString qualified = schema + QLatin1Char('.') + t.name;
        if (!contents.tables.contains(qualified))
            return QStringLiteral("manca la tabella %1").arg(t.name);
        if (!contents.tableData.contains(qualified))
            return QStringLiteral("mancano le righe della tabella %1").arg(t.name);
    }
    return {};
}

void ServerBackup::dumpYear(const QString &year, const QString &file)
{
    // The server is reached only through libpq's environment variables. PGUSER is set only when
    // one is configured, so libpq's default user applies otherwise.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), m_settings.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(m_settings.port));
    env.insert(QStringLiteral("PGDATABASE"), m_settings.database);
    if (!m_settings.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), m_settings.user);
    env.insert(QStringLiteral("PGAPPNAME"), store::PgConnection::sessionName(m_deskName, QStringLiteral(" [copia]")));
    // Limits the wait for the server's connection to 10 seconds.
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    // Custom format lets pg_restore later list the dump and pick out its rows. Only the year's
    // schema is dumped, without owners or grants. --no-password makes pg_dump fail rather than
    // wait for a typed password.
    const ToolRun run = runTool(QStringLiteral("pg_dump"),
                                {QStringLiteral("--format=custom"), QStringLiteral("--schema=") + store::pg::yearSchema(year),
                                 QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                                 QStringLiteral("--encoding=UTF8"), QStringLiteral("--no-password"),
                                 QStringLiteral("--file=") + file},
                                env);
    if (run.code != 0)
        fail(QStringLiteral("Copia dell'anno %1 dal server %2 non riuscita: %3")
                 .arg(year, m_settings.serverName(), run.errors));
}

QString ServerBackup::makeCopy(const QString &destFolder, const QStringList &requested)
{
    // Duplicates go and years sort, so the request ["2024","2023","2024"] becomes ["2023","2024"].
    // That order also sets the file name and the order of the zip entries.
    QStringList years = requested;
    years.removeDuplicates();
    std::sort(years.begin(), years.end());
    if (years.isEmpty())
        fail(QStringLiteral("Nessun anno da copiare."));
    // Every year is checked as a year name and then as present on the server before any folder or
    // file is made.
    for (const QString &year : years)
        if (!store::pg::isYear(year))
            fail(QStringLiteral("\"%1\" non è un anno.").arg(year));
    // One connection serves the existence checks, the per-year locks and the schema versions.
    const auto connection = connect();
    for (const QString &year : years)
        if (!store::pg::yearExists(*connection, year))
            fail(QStringLiteral("L'anno %1 non è sul server %2.").arg(year, m_settings.serverName()));
    const QString dest = QDir::fromNativeSeparators(destFolder);
    if (dest.isEmpty() || !QDir().mkpath(dest))
        fail(QStringLiteral("Impossibile creare la cartella %1.").arg(native(destFolder)));
    // The dumps live in a temporary folder that QTemporaryDir removes on leaving, whether by
    // return or by throw.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/centroservizi-copia-server-XXXXXX"));
    if (!work.isValid())
        fail(QStringLiteral("Impossibile preparare la copia: %1").arg(work.errorString()));

    const QDateTime now = QDateTime::currentDateTime();
    // The name is "copia-server-" followed by the sorted years joined with '-' and then the time
    // as yyyyMMdd-HHmmss; reserveName may add a number.
    const QString base = QStringLiteral("copia-server-") + years.join(QLatin1Char('-')) + QLatin1Char('-')
        + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A random id goes into the manifest; verification compares it, so a file another run wrote
    // under the same name is noticed.
    const QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    progress(0);
    QJsonArray yearList;
    int highestSchema = 0;
    std::vector<QString> dumps;
    std::vector<qint64> sizes;
    for (qsizetype i = 0; i < years.size(); ++i) {
        const QString &year = years.at(i);
        report(QStringLiteral("Copia dell'anno %1 dal server %2").arg(year, m_settings.serverName()));
        // Desks go on working; a restore or an emptying of the year waits.
        store::ServerYearLock lock(*connection);
        QString refusal;
        if (!lock.tryLock(year, store::ServerYearLock::Shared, QString(), &refusal))
            fail(refusal);
        // The version is read while the shared lock is held, so it belongs to the same state of
        // the year as the dump.
        const int schema = store::pg::yearVersion(*connection, year);
        const QString file = work.filePath(QStringLiteral("anno_%1.dump").arg(year));
        dumpYear(year, file);
        // What was written must read back as the year it is.
        const QString problem = contentsProblem(readContents(file), year);
        if (!problem.isEmpty())
            fail(QStringLiteral("La copia dell'anno %1 scritta da pg_dump non è completa: %2.").arg(year, problem));
        dumps.push_back(file);
        // Each dump's size is kept so that the zip entry can be checked against it on read-back.
        sizes.push_back(QFileInfo(file).size());
        highestSchema = std::max(highestSchema, schema);
        yearList.append(QJsonObject{{QStringLiteral("anno"), year},
                                    {QStringLiteral("schema"), schema},
                                    {QStringLiteral("dimensione"), QFileInfo(file).size()}});
        // Dumping fills 0 to 80 percent and zipping fills the rest: with two years, the bar stands
        // at 40 after the first and at 80 after the second.
        progress(int(80 * (i + 1) / years.size()));
    }
    // The manifest records the highest schema version among the years, the engine and the server
    // name. Copies made here are always marked as not automatic.
    const QJsonObject manifest{{QStringLiteral("programma"), kProgram},
                               {QStringLiteral("versione"), QStringLiteral(CS_PROGRAM_VERSION)},
                               {QStringLiteral("schema"), highestSchema},
                               {QStringLiteral("data"), now.toString(Qt::ISODateWithMs)},
                               {QStringLiteral("automatica"), false},
                               {QStringLiteral("motore"), kEngine},
                               {QStringLiteral("server"), m_settings.serverName()},
                               {QStringLiteral("anni"), yearList},
                               {QStringLiteral("id"), runId}};
    std::unique_ptr<QLockFile> nameLock;
    // nameLock holds the reserved name until this function returns, which covers both writing and
    // verifying.
    const QString target = ArchiveBackup::reserveName(dest, base, nameLock);
    report(QStringLiteral("Scrittura di %1").arg(native(target)));
    try {
        ZipWriter zip(target);
        zip.addData(ArchiveBackup::manifestEntry(), QJsonDocument(manifest).toJson());
        for (qsizetype i = 0; i < years.size(); ++i)
            zip.addFile(dumpEntry(years.at(i)), dumps.at(size_t(i)));
        // close reports the fraction done, from 0 to 1, which is spread over the last 20 percent
        // of the bar.
        zip.close([&](double done) { progress(80 + int(20 * done)); });
    } catch (const store::StoreError &e) {
        // A half-written zip is deleted before the failure is reported.
        QFile::remove(target);
        fail(QStringLiteral("Scrittura della copia non riuscita: %1").arg(e.message()));
    }
    // Called done only once it reads back whole from where it lies.
    report(QStringLiteral("Verifica di %1").arg(native(target)));
    try {
        ZipReader zip(target);
        // The manifest read back must carry this run's id; otherwise the file at this path is not
        // the one just written.
        if (QJsonDocument::fromJson(zip.read(ArchiveBackup::manifestEntry(), kManifestLimit))
                .object()
                .value(QStringLiteral("id"))
                .toString()
            != runId)
            fail(QStringLiteral("La copia %1 non è quella scritta ora: un'altra esecuzione l'ha sostituita. Ripetere la "
                                "copia.")
                     .arg(native(target)));
        // Each dump entry is checked against the size its file had on disk.
        for (qsizetype i = 0; i < years.size(); ++i)
            zip.verify(dumpEntry(years.at(i)), sizes.at(size_t(i)));
    } catch (const store::StoreError &e) {
        // When another run replaced the file, the file is theirs, so it is left in place and the
        // error passes on unchanged.
        if (e.message().contains(QLatin1String("un'altra esecuzione")))
            throw;
        // Any other read-back failure deletes the copy, so a copy that cannot be read back is
        // never left looking finished.
        QFile::remove(target);
        fail(QStringLiteral("La copia scritta in %1 non si rilegge (%2): eliminata. Ripetere la copia.")
                 .arg(native(target), e.message()));
    }
    progress(100);
    report(QStringLiteral("Copia terminata: %1 (%2)")
               .arg(native(target), QLocale().formattedDataSize(QFileInfo(target).size(), 1,
                                                                 QLocale::DataSizeTraditionalFormat)));
    return target;
}

// pg_restore turns the dump's rows into COPY text, and nothing else from the file reaches the
// server. Each COPY header is checked against the program's tables and columns before its rows are
// streamed into the staging schema. Any problem throws through refuse.
void ServerBackup::loadRows(store::PgConnection &connection, const QString &dumpFile, const QString &year,
                            const QString &stagingSchema, const QString &workFolder)
{
    // The rows only, as text: nothing of the file runs on the server.
    const QString rowsFile = workFolder + QStringLiteral("/righe.sql");
    const ToolRun run = runTool(QStringLiteral("pg_restore"),
                                {QStringLiteral("--data-only"), QStringLiteral("--schema=") + store::pg::yearSchema(year),
                                 QStringLiteral("--file=") + rowsFile, dumpFile},
                                QProcessEnvironment::systemEnvironment());
    if (run.code != 0)
        fail(QStringLiteral("pg_restore non legge la copia dell'anno %1: %2").arg(year, run.errors));
    QFile rows(rowsFile);
    if (!rows.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Impossibile leggere %1: %2").arg(native(rowsFile), rows.errorString()));

    const QString schema = store::pg::yearSchema(year);
    QStringList loaded;
    qint64 lineNumber = 0;
    // Every refusal names the line of the extracted text where it stopped, counted by lineNumber.
    const auto refuse = [&](const QString &why) {
        fail(QStringLiteral("La copia dell'anno %1 non si può ripristinare: %2 (riga %3 delle righe estratte).")
                 .arg(year, why)
                 .arg(lineNumber));
    };
    while (!rows.atEnd()) {
        QByteArray raw = rows.readLine();
        ++lineNumber;
        // The newline is cut off only for parsing the header; the row lines below keep theirs.
        if (raw.endsWith('\n'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        QString copySchema, table;
        QStringList columns;
        const store::pg::DumpLine kind = store::pg::readDumpLine(line, &copySchema, &table, &columns);
        if (kind == store::pg::DumpLine::Skip)
            continue;
        if (kind == store::pg::DumpLine::NotUtf8)
            refuse(QStringLiteral("le righe non sono in UTF-8 (%1)").arg(line));
        if (kind != store::pg::DumpLine::RowsFollow)
            refuse(QStringLiteral("contiene «%1», che non è una riga di dati").arg(line.left(60)));
        const store::TableDef *def = findTable(table);
        // The header must name the year's schema and a table the program defines; the rows then go
        // into the staging schema, not into the schema the header names.
        if (copySchema != schema || !def)
            refuse(QStringLiteral("contiene righe della tabella %1.%2, che non è dell'anno").arg(copySchema, table));
        // A table's rows may appear only once, since a second block would add its rows to the
        // first.
        if (loaded.contains(table))
            refuse(QStringLiteral("contiene due volte le righe della tabella %1").arg(table));
        for (const QString &c : columns) {
            // Allowed columns are the row id, the row version and the fields of the table's
            // definition; any other name, or a name given twice, is refused.
            const bool known = c == QLatin1String(store::pg::kRowId) || c == QLatin1String(store::pg::kRowVersion)
                || std::any_of(def->fields.begin(), def->fields.end(), [&](const store::FieldDef &f) { return f.name == c; });
            if (!known || columns.count(c) > 1)
                refuse(QStringLiteral("la colonna %1 della tabella %2 non è del programma").arg(c, table));
        }
        report(QStringLiteral("Ripristino della tabella %1").arg(table));
        // Opens a COPY into the staging schema's table for exactly the checked columns.
        store::pg::beginRows(connection, stagingSchema, table, columns);
        QByteArray batch;
        bool ended = false;
        try {
            while (!rows.atEnd()) {
                const QByteArray data = rows.readLine();
                ++lineNumber;
                // The end-of-rows line closes this table's block; reaching the end of the file
                // without it leaves ended false.
                if (store::pg::endsRows(data)) {
                    ended = true;
                    break;
                }
                batch += data;
                // The file's last line may lack a newline, so one is added to keep every row
                // terminated.
                if (!data.endsWith('\n'))
                    batch += '\n';
                // Rows are sent in batches of at least 64 KiB, so a large table is never held
                // whole in memory.
                if (batch.size() >= (1 << 16)) {
                    connection.putCopyData(batch);
                    batch.clear();
                }
            }
            // What is left of the batch is sent and the COPY is closed before the truncation check
            // below, which then refuses a block that never ended.
            connection.putCopyData(batch);
            connection.endCopy();
        } catch (const store::StoreError &e) {
            refuse(QStringLiteral("il server rifiuta le righe della tabella %1: %2").arg(table, e.message()));
        }
        if (!ended)
            refuse(QStringLiteral("le righe della tabella %1 sono troncate").arg(table));
        loaded << table;
        // New rows numbered after the restored ones.
        store::pg::numberAfterRows(connection, stagingSchema, table);
    }
    // Each program table must have had its own block of rows, even if it is empty.
    for (const store::TableDef &t : store::archiveTables())
        if (!loaded.contains(t.name))
            refuse(QStringLiteral("mancano le righe della tabella %1").arg(t.name));
}

QString ServerBackup::restore(const QString &copyFile, const QString &year)
{
    // The year is checked before anything is read or extracted.
    if (!store::pg::isYear(year))
        fail(QStringLiteral("\"%1\" non è un anno.").arg(year));
    report(QStringLiteral("Lettura della copia %1").arg(native(copyFile)));
    const CopyInfo info = ArchiveBackup::readCopy(copyFile);
    if (info.engine != kEngine)
        fail(QStringLiteral("La copia %1 è di archivi della cartella dei dati, non di anni sul server: per portare un "
                            "anno sul server, ripristinarlo in una cartella dei dati e usare --to-server.")
                 .arg(native(copyFile)));
    if (!info.years.contains(year))
        fail(QStringLiteral("La copia %1 non contiene l'anno %2 (contiene: %3).")
                 .arg(native(copyFile), year, info.years.join(QStringLiteral(", "))));
    // A copy from a newer schema version is refused, since its tables could differ from what this
    // program creates.
    if (info.schemaVersion > store::kSchemaVersion)
        fail(QStringLiteral("La copia %1 dell'anno %2 viene da una versione più recente del programma "
                            "(tabelle versione %3, questo programma arriva alla %4): aggiornare il "
                            "programma prima di ripristinarla.")
                 .arg(native(copyFile), year)
                 .arg(info.schemaVersion)
                 .arg(store::kSchemaVersion));

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/centroservizi-ripristino-server-XXXXXX"));
    if (!work.isValid())
        fail(QStringLiteral("Impossibile preparare il ripristino: %1").arg(work.errorString()));
    const QString dump = work.filePath(QStringLiteral("anno.dump"));
    try {
        // Only the requested year's dump is extracted, into the temporary folder, which is removed
        // on leaving.
        ZipReader(copyFile).extract(dumpEntry(year), dump);
    } catch (const store::StoreError &e) {
        fail(QStringLiteral("L'anno %1 nella copia %2 è danneggiato: %3").arg(year, native(copyFile), e.message()));
    }
    report(QStringLiteral("Controllo della copia dell'anno %1").arg(year));
    // The same check as after a dump, done before the server is touched, so a refused copy changes
    // nothing there.
    const QString problem = contentsProblem(readContents(dump), year);
    if (!problem.isEmpty())
        fail(QStringLiteral("La copia %1 non contiene l'anno %2 come lo scrive il programma: %3.")
                 .arg(native(copyFile), year, problem));

    const auto connection = connect();
    store::ServerYearLock lock(*connection);
    QString refusal;
    // tryLock gives up with a reason rather than wait, for example while a copy holds the year's
    // shared lock.
    if (!lock.tryLock(year, store::ServerYearLock::Work::Restore, &refusal))
        fail(refusal);
    store::crashPoint("ripristino.server.bloccato");

    const QString schema = store::pg::yearSchema(year);
    // The year's data is built under the name "<schema>_ripristino" and takes the year's name only
    // at the end.
    const QString staging = schema + QStringLiteral("_ripristino");
    QString kept;
    {
        // Dropping any staging schema left from an earlier run, building the fresh tables, loading
        // the rows and both renames all happen inside this one transaction, before its commit.
        store::PgTransaction transaction(*connection);
        // A fresh schema of the program's own tables: the old year stays as
        // it is until the commit below.
        store::pg::dropSchema(*connection, staging);
        for (const QString &statement : store::pg::createSchemaStatements(staging))
            connection->exec(statement);
        loadRows(*connection, dump, year, staging, work.path());
        store::crashPoint("ripristino.server.caricato");
        // An existing year is renamed with a timestamp. If that name is already taken, "_2", "_3"
        // and so on are tried until a free one is found.
        if (store::pg::yearExists(*connection, year)) {
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
            kept = schema + QStringLiteral("_prima_del_ripristino_") + stamp;
            for (int n = 2;; ++n) {
                if (!store::pg::schemaExists(*connection, kept))
                    break;
                kept = schema + QStringLiteral("_prima_del_ripristino_") + stamp + QStringLiteral("_%1").arg(n);
            }
            store::pg::renameSchema(*connection, schema, kept);
        }
        // The staging schema takes the year's own name in the same transaction in which the old
        // schema moved aside.
        store::pg::renameSchema(*connection, staging, schema);
        transaction.commit();
    }
    if (!kept.isEmpty())
        report(QStringLiteral("L'anno %1 di prima è conservato sul server come %2").arg(year, kept));
    report(QStringLiteral("Anno %1 ripristinato sul server %2 dalla copia del %3")
               .arg(year, m_settings.serverName(), info.date.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
    // Returns the name the old schema was kept under, or an empty string when the year was not yet
    // on the server.
    return kept;
}

} // namespace backup
