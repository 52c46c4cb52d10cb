/*
 * Replaces the working year's registers with the verification program's seven tables. bind() reads
 * each table fully into memory through Source::read, which refuses a table lacking a needed field
 * or holding it as another kind of value. run() needs a successful bind(). It holds the year's
 * archive exclusively and takes a backup copy first. It then runs six numbered steps under one
 * transaction: technicians, meter models, subjects with their qualifications, businesses,
 * municipalities, and finally contracts, contract lines and articles built from the verification
 * records. Progress counts rows across all steps, and rule messages from the first four steps are
 * told as notices naming their row.
 */
#include "VerificationImport.h"

#include "VerificationFolder.h"

#include "backup/ArchiveBackup.h"
#include "paradox/VerificationTables.h"
#include "store/Archive.h"
#include "store/Cursor.h"
#include "store/Filter.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/Utility.h"

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <utility>

namespace exchange {

namespace {

// The record rules speak to the user one box at a time (a wrong P.IVA, a
// tax code that cannot be computed); during an import they speak of rows
// nobody typed, thousands of them. Their words are kept here and told as
// notices naming the row, a line each in the import's list.
class RuleMessages : public store::MessageService
{
public:
    explicit RuleMessages(store::MessageService &outer) : m_outer(outer) {}
    void information(const QString &text) override { m_said << text; }
    void warning(const QString &text) override { m_said << text; }
    void error(const QString &text) override { m_said << text; }
    // Questions still need an answer, so they go to the service that was active before; the other
    // three kinds are only collected.
    bool question(const QString &text) override { return m_outer.question(text); }
    void focusEditor(const QString &, const QString &) override {}
    // Hands back what was said since the last take() and empties the list, so each row's notices
    // carry only that row's messages.
    QStringList take() { return std::exchange(m_said, {}); }

private:
    store::MessageService &m_outer;
    QStringList m_said;
};


// Where a field lies in a source table's records, -1 when it has none.
int v(const VerificationImport::Source &source, const char *field)
{
    return source.layout.indexOf(QLatin1String(field));
}

// Looks the field up by name on every call; contracts() avoids this for its many rows by looking
// each field up once.
void set(store::Cursor &c, const char *name, const QVariant &value)
{
    c.fieldByName(QLatin1String(name))->setValue(value);
}

// A handle of the import's own on a table of the working year: no record
// rules run on it, and it is closed when the step ends.
class OwnTable
{
public:
    OwnTable(const QString &folder, const char *table)
    {
        m_cursor.setFolder(folder);
        m_cursor.setTableName(QLatin1String(table));
        m_cursor.open();
    }
    ~OwnTable()
    {
        // A row still being edited when an exception leaves the step is cancelled, not left for
        // close().
        if (m_cursor.isEditing())
            m_cursor.cancel();
        m_cursor.close();
    }
    store::Cursor &operator*() { return m_cursor; }
    store::Cursor *operator->() { return &m_cursor; }

private:
    store::Cursor m_cursor;
};

} // namespace

namespace {

// The kinds of value the import tells apart: a field of the right name but
// another kind (dates kept as numbers) reads as empty.
QString kindName(paradox::FieldType type)
{
    // Integer, floating, currency and BCD storage all count as "numero", so tables that differ
    // only in numeric width pass the check in Source::read; any type not listed counts as "dati
    // binari".
    switch (type) {
    case paradox::FieldType::Alpha:
    case paradox::FieldType::Memo:
    case paradox::FieldType::FormattedMemo:
        return QStringLiteral("testo");
    case paradox::FieldType::Short:
    case paradox::FieldType::Long:
    case paradox::FieldType::Number:
    case paradox::FieldType::Currency:
    case paradox::FieldType::AutoIncrement:
    case paradox::FieldType::Bcd:
        return QStringLiteral("numero");
    case paradox::FieldType::Date:
    case paradox::FieldType::Timestamp:
        return QStringLiteral("data");
    case paradox::FieldType::Logical:
        return QStringLiteral("logico");
    case paradox::FieldType::Time:
        return QStringLiteral("ora");
    default:
        return QStringLiteral("dati binari");
    }
}

// The fields each step reads, by the verification program's names.
const QList<const char *> kTechnicianFields{"Id_tecnico", "Cf", "Cognome", "Nome", "Cogn_nome", "Sesso",
                                            "Data_nascita", "Comune_nascita", "Prov_nascita", "Id_nu_sigillo",
                                            "Responsabile", "Titolo_studio", "Data_inizio", "Data_fine", "Id_sogg"};
// Source::read checks presence and kind only for the fields in these lists; the steps then read
// fields by name from the full layout the table actually has.
const QList<const char *> kModelFields{"Id_ms", "Marchio_ms", "Denominazione_ms", "Logotipo_ms"};
const QList<const char *> kSubjectFields{"Id_sogg_obbl", "Man", "Id_Lsogg", "Piva", "PG_denominazione",
                                         "PG_comune_fiscale", "PG_prov_fiscale", "PF_cognome", "PF_nome",
                                         "PF_sesso", "Pf_data_nascita", "Pf_comune_nascita", "Pf_prov_nascita",
                                         "PG_PF", "Att"};
const QList<const char *> kQualificationFields{"Id_Lsogg", "Id_sogg", "Id_al_sigillo", "Tipo_abilitazione",
                                               "Tipo_provv", "Data_provv"};
const QList<const char *> kBusinessFields{"Id_esercizio", "Ragione_sociale", "Piva", "Comune",
                                          "Provincia", "Indirizzo", "Cap"};
const QList<const char *> kMunicipalityFields{"COMUNE", "PROVINCIAI", "CODICEFISC", "CAP"};
const QList<const char *> kVerificationFields{"ID_ESERCIZIO", "ID_MS", "DATA_FINE", "MATRICOLA_MS",
                                              "COMUNE", "INDIRIZZO", "CAP", "PROVINCIA"};

} // namespace

void VerificationImport::Source::read(const QString &path, const QList<const char *> &fields)
{
    paradox::Table table;
    records.clear();
    // Cleared before anything can throw, so a failed read leaves the source empty rather than
    // holding the previous table.
    layout = {};
    if (!table.open(path))
        throw store::StoreError(QStringLiteral("Impossibile leggere la tabella %1: %2")
                                    .arg(QDir::toNativeSeparators(path), table.errorString()));
    // The structure first: a table that is not the verification program's
    // is refused before a row of it is read.
    const QString name = QFileInfo(path).fileName();
    const paradox::TableLayout expected = paradox::verificationTable(name);
    const paradox::TableLayout found = table.layout();
    for (const char *field : fields) {
        const int want = expected.indexOf(QLatin1String(field));
        const int at = found.indexOf(QLatin1String(field));
        if (at < 0)
            throw store::StoreError(
                QStringLiteral("La tabella %1 non è quella del programma di verificazioni: manca il campo %2.")
                    .arg(QDir::toNativeSeparators(path), QLatin1String(field)));
        // A listed field absent from the expected layout (want < 0) only has to exist; its kind is
        // not compared.
        if (want >= 0) {
            const QString wanted = kindName(expected.fields.at(want).type);
            const QString kind = kindName(found.fields.at(at).type);
            if (kind != wanted)
                throw store::StoreError(QStringLiteral("La tabella %1 non è quella del programma di verificazioni: "
                                                       "il campo %2 è di tipo %3 invece che %4.")
                                            .arg(QDir::toNativeSeparators(path), found.fields.at(at).name, kind,
                                                 wanted));
        }
    }
    if (!table.readAll(&records))
        throw store::StoreError(QStringLiteral("Impossibile leggere la tabella %1: %2")
                                    .arg(QDir::toNativeSeparators(path), table.errorString()));
    // Stored only after the rows are read, so value() finds no field on a source whose read threw.
    layout = found;
}

QVariant VerificationImport::Source::value(const paradox::Record &record, const char *field) const
{
    const int index = layout.indexOf(QLatin1String(field));
    // A field missing from the layout, or a record shorter than its index, reads as a null
    // QVariant, so callers treat a missing field like an empty one.
    return index < 0 || index >= record.size() ? QVariant() : record.at(index);
}

VerificationImport::VerificationImport(store::Tdm &tdm, QString dirBase, QString year)
    : m_tdm(tdm), m_dirBase(std::move(dirBase)), m_year(std::move(year))
{
}

void VerificationImport::bind(const QString &folderText, int fromYear)
{
    // Cleared first: if any of the reads below throws, run() refuses to start instead of importing
    // a mix of freshly read and older sources.
    m_bound = false;
    const VerificationFolder folder(folderText);
    // The same order as the check reads them, so that the first missing
    // table is the one named.
    m_verification.read(folder.yearTable(fromYear), kVerificationFields);
    m_ms.read(folder.dataTable(QStringLiteral("ms.DB")), kModelFields);
    m_municipalities.read(folder.dataTable(QStringLiteral("Comuni.db")), kMunicipalityFields);
    m_business.read(folder.dataTable(QStringLiteral("esercizio.DB")), kBusinessFields);
    m_subjects.read(folder.dataTable(QStringLiteral("soggetto_obbligato.DB")), kSubjectFields);
    m_qualifications.read(folder.dataTable(QStringLiteral("Lsoggetto_obbligato.DB")), kQualificationFields);
    m_technicians.read(folder.dataTable(QStringLiteral("tecnici.DB")), kTechnicianFields);
    m_bound = true;
}

VerificationImport::Replaced VerificationImport::replaced() const
{
    // Counts three of the tables the import empties (esercizio, ele_contratti, articoli) on the
    // year archive reached through the technicians' cursor, the same archive run() locks.
    const std::shared_ptr<store::Archive> archive = m_tdm.Tabtecnico->archive();
    Replaced r;
    r.clients = archive->rowCount(QStringLiteral("esercizio"));
    r.contracts = archive->rowCount(QStringLiteral("ele_contratti"));
    r.articles = archive->rowCount(QStringLiteral("articoli"));
    return r;
}

QString VerificationImport::describe(const Replaced &r)
{
    // For example, clients 3, contracts 10 and articles 12 give "3 clienti, 10 contratti, 12
    // articoli".
    return QStringLiteral("%1 clienti, %2 contratti, %3 articoli").arg(r.clients).arg(r.contracts).arg(r.articles);
}

QString VerificationImport::run()
{
    if (!m_bound)
        throw store::StoreError(QStringLiteral("Eseguire prima la verifica presenza di dati."));

    // The year is the import's alone while its registers are replaced: a
    // window of another program on it would go on showing (and writing)
    // rows that are gone.
    const std::shared_ptr<store::Archive> archive = m_tdm.Tabtecnico->archive();
    QString holder, lockError;
    // With no error text the archive is held by someone else, named by holder when known; with
    // error text the hold itself could not be taken.
    if (!archive->holdExclusively(&holder, &lockError))
        throw store::StoreError(
            lockError.isEmpty()
                ? QStringLiteral("L'archivio dell'anno %1 è aperto anche da %2: chiuderlo prima di importare.")
                      .arg(m_year, holder.isEmpty() ? QStringLiteral("un altro programma") : holder)
                : QStringLiteral("Impossibile riservare l'archivio dell'anno %1 all'importazione: %2")
                      .arg(m_year, lockError));
    struct Release
    {
        store::Archive &archive;
        // A local destroyed at scope end, so the exclusive hold is released on every way out of
        // run(), thrown or not.
        ~Release() { archive.releaseExclusive(); }
    } release{*archive};

    // The copy is what lets a wrong import be undone.
    backup::ArchiveBackup backup(m_dirBase);
    // Taken after the exclusive hold and before any row is touched, so the copy holds the
    // registers as they were; its path is what run() returns.
    const QString copy = backup.automaticCopy(m_year);
    if (m_reporter)
        m_reporter->step(QStringLiteral("Copia dell'archivio prima dell'importazione: %1")
                             .arg(QDir::toNativeSeparators(copy)));

    // At least 1, so rowDone() never divides by zero when every table is empty. Qualifications
    // matching no subject are counted here but never reach rowDone(), one reason run() reports 100
    // itself at the end.
    m_totalRows = std::max<qsizetype>(1, m_technicians.records.size() + m_ms.records.size()
                                             + m_subjects.records.size() + m_qualifications.records.size()
                                             + m_business.records.size() + m_municipalities.records.size()
                                             + m_verification.records.size());
    m_doneRows = 0;
    // Starting at -1 makes the first rowDone() report, even at 0 percent.
    m_lastPercent = -1;

    store::Cursor *shared[] = {m_tdm.Tabtecnico, m_tdm.Tabms, m_tdm.Tabesercizio, m_tdm.Tabcomuni,
                               m_tdm.Tabcontratti};
    // The shared cursors stop notifying their windows during the bulk writes; Resume turns them
    // back on however run() leaves.
    for (store::Cursor *c : shared)
        c->disableControls();
    struct Resume
    {
        store::Cursor *const *cursors;
        ~Resume()
        {
            // The count of 5 is the size of the shared array above; a cursor added there must be
            // counted here too.
            for (int i = 0; i < 5; ++i)
                cursors[i]->enableControls();
        }
    } resume{shared};

    RuleMessages ruleMessages(store::MessageService::instance());
    // m_ruleMessages points at a local, so Forget clears it on the way out and tellRuleMessages()
    // does nothing outside a run.
    m_ruleMessages = &ruleMessages;
    struct Forget
    {
        store::MessageService *&service;
        ~Forget() { service = nullptr; }
    } forget{m_ruleMessages};
    try {
        store::Transaction transaction(m_tdm.Tabtecnico->archive());
        {
            // Only the first four steps run under the collecting service; municipalities and
            // contracts speak through the usual one, so the closing warning of contracts reaches
            // the user as a box.
            store::ScopedMessageService quiet(&ruleMessages);
            technicians();
            modelsStep();
            subjects();
            businessesStep();
        }
        municipalities();
        contracts();
        transaction.commit();
    } catch (...) {
        // The transaction is rolled back by now; a row left half-written on
        // a shared cursor would otherwise be posted by the next window.
        for (store::Cursor *c : shared) {
            try {
                if (c->isEditing())
                    c->cancel();
                c->refresh();
            } catch (const std::exception &) {
                // The error that stopped the import is the one to report.
            }
        }
        throw;
    }
    // Refreshed after the commit so that windows on the shared cursors show the new rows.
    for (store::Cursor *c : shared)
        c->refresh();
    if (m_reporter)
        m_reporter->progress(100);
    return copy;
}

void VerificationImport::startStep(int number, const QString &line)
{
    // The hook runs before the step line is reported, so a test throwing from it fails the import
    // at the start of that step, inside the transaction.
    if (m_beforeStep)
        m_beforeStep(number);
    if (m_reporter)
        m_reporter->step(QStringLiteral("%1. %2").arg(number).arg(line));
}

void VerificationImport::tellRuleMessages(const QString &row)
{
    auto *collected = static_cast<RuleMessages *>(m_ruleMessages);
    // Null outside run(); the cast holds because run() sets this member only to its RuleMessages.
    if (!collected)
        return;
    // take() empties the list even without a reporter, so messages never spill onto the next row.
    for (const QString &text : collected->take())
        if (m_reporter)
            m_reporter->notice(row + QStringLiteral(": ") + text);
}

void VerificationImport::rowDone()
{
    ++m_doneRows;
    // Integer division: with 250 rows in all, the 3rd row gives 3*100/250 = 1, and progress is
    // sent only when this whole percent changes.
    const int percent = int(m_doneRows * 100 / m_totalRows);
    if (percent != m_lastPercent && m_reporter) {
        m_lastPercent = percent;
        m_reporter->progress(percent);
    }
}

void VerificationImport::technicians()
{
    startStep(1, QStringLiteral("Tecnici: %1 righe").arg(m_technicians.records.size()));
    store::Cursor &t = *m_tdm.Tabtecnico;
    // Works on the shared cursor, so the technician rules run on each assignment; the filter is
    // lifted so that the delete and the appends act on the whole table.
    t.setFiltered(false);
    t.deleteAllRows();
    const Source &s = m_technicians;
    for (const paradox::Record &r : s.records) {
        t.append();
        // In this order: the technician rule derives Cogn_nome, Prov_nascita
        // and Cf again on each assignment of the parts, and the last of them
        // decides what stays.
        for (const char *name : {"Id_tecnico", "Cf", "Cognome", "Nome", "Cogn_nome", "Sesso", "Data_nascita",
                                 "Comune_nascita", "Prov_nascita", "Id_nu_sigillo", "Responsabile",
                                 "Titolo_studio", "Data_inizio"})
            set(t, name, s.value(r, name));
        const QVariant end = s.value(r, "Data_fine");
        // Data_fine is assigned only when the source has one, leaving the new row's own value
        // otherwise.
        if (!end.isNull())
            set(t, "Data_fine", end);
        set(t, "Id_sogg", s.value(r, "Id_sogg"));
        set(t, "Vf_sn", true);
        // The rule leaves the code empty when it cannot compute one (a birth
        // place not yet among the municipalities); the next export would
        // then send the verification program an empty code.
        const QVariant code = s.value(r, "Cf");
        // The source code is put back only when the rule left the field null and the source had a
        // non-empty one; a code the rule did compute is kept.
        if (t.fieldByName(QStringLiteral("Cf"))->isNull() && !code.toString().isEmpty())
            set(t, "Cf", code);
        t.post();
        // Told after post(), so messages raised while posting are also listed under this
        // technician's name.
        tellRuleMessages(QStringLiteral("Tecnico %1 %2")
                             .arg(s.value(r, "Cognome").toString(), s.value(r, "Nome").toString()));
        rowDone();
    }
}

void VerificationImport::modelsStep()
{
    startStep(2, QStringLiteral("Modelli di misuratore: %1 righe").arg(m_ms.records.size()));
    store::Cursor &m = *m_tdm.Tabms;
    // The filter is lifted for the same reason as in technicians(); no rule messages are told in
    // this step.
    m.setFiltered(false);
    m.deleteAllRows();
    for (const paradox::Record &r : m_ms.records) {
        m.append();
        for (const char *name : {"Id_ms", "Marchio_ms", "Denominazione_ms", "Logotipo_ms"})
            set(m, name, m_ms.value(r, name));
        m.post();
        rowDone();
    }
}

void VerificationImport::subjects()
{
    startStep(3, QStringLiteral("Soggetti obbligati: %1 righe, abilitazioni: %2 righe")
                     .arg(m_subjects.records.size())
                     .arg(m_qualifications.records.size()));
    const QString folder = m_tdm.Tabtecnico->folder();
    // Tables of the import's own, so no record rules run here and no rule messages are told for
    // these rows.
    OwnTable subjects(folder, "soggetto_obbligato");
    OwnTable qualifications(folder, "Lsoggetto_obbligato");
    // Qualifications go only together with the subjects they belong to.
    if (!subjects->isEmpty()) {
        qualifications->deleteAllRows();
        subjects->deleteAllRows();
    }
    const Source &q = m_qualifications;
    for (const paradox::Record &r : m_subjects.records) {
        subjects->append();
        for (const char *name : {"Id_sogg_obbl", "Man", "Id_Lsogg", "Piva", "PG_denominazione", "PG_comune_fiscale",
                                 "PG_prov_fiscale", "PF_cognome", "PF_nome", "PF_sesso", "Pf_data_nascita",
                                 "Pf_comune_nascita", "Pf_prov_nascita", "PG_PF", "Att"})
            set(*subjects, name, m_subjects.value(r, name));
        subjects->post();
        rowDone();
        const QVariant id = m_subjects.value(r, "Id_sogg_obbl");
        // Every subject scans every qualification, matching Id_sogg against the subject's
        // Id_sogg_obbl, so 200 subjects and 500 qualifications make 100000 comparisons; a
        // qualification that matches no subject is not written.
        for (const paradox::Record &qr : q.records) {
            if (q.value(qr, "Id_sogg") != id)
                continue;
            qualifications->append();
            for (const char *name : {"Id_Lsogg", "Id_sogg", "Id_al_sigillo", "Tipo_abilitazione", "Tipo_provv",
                                     "Data_provv"})
                set(*qualifications, name, q.value(qr, name));
            qualifications->post();
            rowDone();
        }
    }
}

void VerificationImport::businessesStep()
{
    startStep(4, QStringLiteral("Esercizi: %1 righe").arg(m_business.records.size()));
    store::Cursor &e = *m_tdm.Tabesercizio;
    // Shared cursor as in technicians(): the rows go through the business rules, whose messages
    // are told under the business id and name.
    e.setFiltered(false);
    e.deleteAllRows();
    for (const paradox::Record &r : m_business.records) {
        e.append();
        for (const char *name : {"Id_esercizio", "Ragione_sociale", "Piva", "Comune", "Provincia", "Indirizzo", "Cap"})
            set(e, name, m_business.value(r, name));
        e.post();
        tellRuleMessages(QStringLiteral("Esercizio %1 \"%2\"")
                             .arg(m_business.value(r, "Id_esercizio").toString(),
                                  m_business.value(r, "Ragione_sociale").toString()));
        rowDone();
    }
}

void VerificationImport::municipalities()
{
    startStep(5, QStringLiteral("Comuni: %1 righe").arg(m_municipalities.records.size()));
    store::Cursor &c = *m_tdm.Tabcomuni;
    c.setFiltered(false);
    // Runs outside the collecting service, so a message from this cursor's rules would reach the
    // user directly.
    c.deleteAllRows();
    for (const paradox::Record &r : m_municipalities.records) {
        c.append();
        for (const char *name : {"COMUNE", "PROVINCIAI", "CODICEFISC", "CAP"})
            set(c, name, m_municipalities.value(r, name));
        c.post();
        rowDone();
    }
}

void VerificationImport::contracts()
{
    startStep(6, QStringLiteral("Contratti e parco macchine: %1 verificazioni").arg(m_verification.records.size()));
    const QString folder = m_tdm.Tabtecnico->folder();
    OwnTable contracts(folder, "ele_contratti");
    OwnTable lines(folder, "LINEE_CONTRATTI");
    OwnTable types(folder, "tipi_contratti");
    OwnTable articles(folder, "articoli");

    store::Cursor &shared = *m_tdm.Tabcontratti;
    shared.setFiltered(false);
    // Takes the first contract each time until the shared cursor is empty, after filtering the own
    // lines table to that contract's ID and emptying it, so no line outlives its contract.
    for (shared.first(); !shared.isEmpty(); shared.first()) {
        lines->applyFilter(QStringLiteral("[ID_ELENCO]=")
                           + store::Filter::quote(shared.fieldByName(QStringLiteral("ID"))->asString()));
        lines->deleteAllRows();
        shared.deleteRow();
    }
    // The filter is lifted before lines are appended.
    lines->setFiltered(false);
    articles->deleteAllRows();
    // A meter's events and card terminals go with the article they hang on:
    // kept, they would fall to the new article that takes its number.
    for (const char *table : {"eventi_misuratore", "pos_rt"}) {
        OwnTable life(folder, table);
        life->deleteAllRows();
    }

    QVariant type;
    // type stays null when no contract type has this name; contracts are then written without one
    // and counted for the closing warning.
    if (types->locate(QStringLiteral("Nome_contratto"), contractTypeName()))
        type = types->fieldByName(QStringLiteral("Id"))->value();

    // Searches in the verification program's registers: the first row with
    // the value, as a search in its table finds it.
    QHash<int, qsizetype> businessAt;
    // Filled from the last row to the first, so for a repeated id the first row wins: id 7 at rows
    // 2 and 5 stores 5, then overwrites it with 2.
    for (qsizetype i = m_business.records.size() - 1; i >= 0; --i)
        businessAt[m_business.value(m_business.records.at(i), "Id_esercizio").toInt()] = i;
    QHash<int, QVariant> modelName;
    // Same first-row rule for model names, keyed by Id_ms.
    for (qsizetype i = m_ms.records.size() - 1; i >= 0; --i)
        modelName[m_ms.value(m_ms.records.at(i), "Id_ms").toInt()] = m_ms.value(m_ms.records.at(i), "Denominazione_ms");

    // Nothing else writes these tables during the import, so each next id
    // is the one before plus one.
    int contractId = store::Utility::nextId(*contracts, QStringLiteral("ID"));
    int lineId = store::Utility::nextId(*lines, QStringLiteral("ID"));
    // Each counter starts at the next free id of its table and grows by one per verification
    // record.
    int articleId = store::Utility::nextId(*articles, QStringLiteral("Id"));
    int withoutType = 0;

    // The fields are looked up once: a year of records is tens of thousands
    // of assignments.
    const auto fieldsOf = [](store::Cursor &c, std::initializer_list<const char *> names) {
        std::vector<store::Field *> fields;
        for (const char *name : names)
            fields.push_back(c.fieldByName(QLatin1String(name)));
        return fields;
    };
    const auto cf = fieldsOf(*contracts, {"ID", "ID_CLIENTE", "VAL_DAL", "DURATA", "VAL_AL", "ID_CONTRATTO"});
    const auto lf = fieldsOf(*lines, {"ID_ELENCO", "ID", "Id_ms", "MATRICOLA", "DESCRIZIONE", "Piva", "Comune",
                                      "Indirizzo", "Cap", "PROVINCIA"});
    const auto af = fieldsOf(*articles, {"Id", "Id_esercizio", "Piva", "Id_ms", "Matricola", "Assistenza_sn",
                                         "Giacenza_sn", "Qta", "Comune", "Indirizzo", "Cap", "Provincia"});
    // Positions of the verification fields, looked up once; their order is the order of the at[0]
    // to at[7] reads below, and a missing field (-1) reads as null through field.
    const int at[] = {v(m_verification, "ID_ESERCIZIO"), v(m_verification, "ID_MS"), v(m_verification, "DATA_FINE"),
                      v(m_verification, "MATRICOLA_MS"), v(m_verification, "COMUNE"), v(m_verification, "INDIRIZZO"),
                      v(m_verification, "CAP"), v(m_verification, "PROVINCIA")};
    const int vatAt = v(m_business, "Piva");
    const auto field = [](const paradox::Record &r, int index) { return index < 0 || index >= r.size() ? QVariant() : r.at(index); };
    const QString twelveMonths = QStringLiteral("12 MESI");

    for (const paradox::Record &r : m_verification.records) {
        const QVariant business = field(r, at[0]);
        const QVariant model = field(r, at[1]);
        // A null or non-date value gives an invalid QDate, which the contract stores as an empty
        // validity.
        const QDate end = field(r, at[2]).toDate();
        const QVariant serial = field(r, at[3]);
        const QVariant town = field(r, at[4]), address = field(r, at[5]), cap = field(r, at[6]), province = field(r, at[7]);
        const auto found = businessAt.constFind(business.toInt());
        // Known only when the id is present and found. An unknown business still gets a contract
        // with its raw id as client, but its line carries no VAT or address and its article no
        // business id or VAT.
        const bool known = !business.isNull() && found != businessAt.constEnd();
        const QVariant vat = known ? field(m_business.records.at(*found), vatAt) : QVariant();

        contracts->append();
        cf[0]->setValue(contractId);
        cf[1]->setValue(business);
        // A verification without an end date gives a contract without a
        // validity; 29 February gives 28 February of the next year.
        cf[2]->setValue(end.isValid() ? QVariant(end) : QVariant());
        cf[3]->setValue(twelveMonths);
        // The validity runs from the verification's end date to the same day a year later, with
        // DURATA fixed at twelve months.
        cf[4]->setValue(end.isValid() ? QVariant(end.addYears(1)) : QVariant());
        if (type.isNull())
            ++withoutType;
        else
            cf[5]->setValue(type);
        contracts->post();

        lines->append();
        // The line points at its contract through ID_ELENCO, the key the clearing loop above
        // filters on.
        lf[0]->setValue(contractId);
        lf[1]->setValue(lineId++);
        lf[2]->setValue(model);
        lf[3]->setValue(serial);
        const auto name = modelName.constFind(model.toInt());
        // The description is the first ms row's Denominazione_ms for that model; it is left unset
        // when the model is unknown.
        if (!model.isNull() && name != modelName.constEnd())
            lf[4]->setValue(*name);
        if (known) {
            lf[5]->setValue(vat);
            lf[6]->setValue(town);
            lf[7]->setValue(address);
            lf[8]->setValue(cap);
            lf[9]->setValue(province);
        }
        lines->post();

        articles->append();
        af[0]->setValue(articleId++);
        if (known) {
            af[1]->setValue(business);
            af[2]->setValue(vat);
        }
        af[3]->setValue(model);
        af[4]->setValue(serial);
        // Each article stands for one meter in service: assistance on, not in stock, quantity one.
        af[5]->setValue(true);
        af[6]->setValue(false);
        af[7]->setValue(1);
        af[8]->setValue(town);
        af[9]->setValue(address);
        af[10]->setValue(cap);
        af[11]->setValue(province);
        articles->post();

        // Incremented only after the contract and its line have used it, so each verification
        // record gives one contract, one line and one article.
        ++contractId;
        rowDone();
    }
    // Once for the whole import: one box a record made a year's import a
    // morning of clicking OK.
    if (withoutType > 0)
        store::MessageService::instance().warning(
            QStringLiteral("TIPO CONTRATTO NON TROVATO\n%1 contratti registrati senza tipo (manca il tipo \"%2\").")
                .arg(withoutType)
                .arg(contractTypeName()));
}

} // namespace exchange
