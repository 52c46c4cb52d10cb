#include "VerificationExport.h"

#include "TableStaging.h"
#include "VerificationFolder.h"

#include "paradox/CodePage.h"
#include "paradox/Table.h"
#include "store/ColumnNames.h"
#include "store/CrashPoint.h"
#include "store/Cursor.h"
#include "store/Filter.h"
#include "store/StoreError.h"
#include "store/Tdm.h"
#include "store/YearLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

namespace exchange {

namespace col = store::columns;

namespace {

// How a column of this program's tables reaches the target tables: an empty
// text or date is a blank field (never the zero date of the old date scale),
// an empty integer is 0.
enum class Kind { Text, Date, Integer };
struct Column
{
    const char *name;
    Kind kind;
};

QVariant converted(const QVariant &value, Kind kind)
{
    switch (kind) {
    case Kind::Text: {
        const QString text = value.toString();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Kind::Date:
        return value.typeId() == QMetaType::QDate && value.toDate().isValid() ? value : QVariant();
    case Kind::Integer:
        return value.toInt();
    }
    return {};
}

// The rows of a cursor from where it stands to its end (or only the current
// one), the fields looked up once.
void read(store::Cursor &c, const QList<Column> &columns, QStringList *names, QList<QVariantList> *rows,
          bool currentOnly = false)
{
    std::vector<store::Field *> fields;
    for (const Column &column : columns) {
        *names << QLatin1String(column.name);
        fields.push_back(c.fieldByName(QLatin1String(column.name)));
    }
    for (; !c.eof(); c.next()) {
        QVariantList row;
        row.reserve(columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i)
            row << converted(fields[size_t(i)]->value(), columns.at(i).kind);
        rows->append(std::move(row));
        if (currentOnly)
            break;
    }
}

// The text without accents and other marks, for a code page that lacks the
// accented letter.
QString plainLetters(const QString &text, const paradox::CodePage &codePage)
{
    if (codePage.canEncode(text))
        return text;
    QString out;
    for (const QChar ch : text) {
        const QString one(ch);
        if (codePage.canEncode(one)) {
            out += ch;
            continue;
        }
        QString plain;
        for (const QChar part : one.normalized(QString::NormalizationForm_KD))
            if (part.category() != QChar::Mark_NonSpacing && codePage.canEncode(QString(part)))
                plain += part;
        out += plain.isEmpty() ? QStringLiteral("?") : plain;
    }
    return out;
}

// One export per verification folder: two runs would share the work
// folders and put each other's tables in place. The lock file lies in the
// folder itself and says who holds it, for the run that is turned away.
class FolderLock
{
public:
    // Waits up to `waitMs` for another run to finish; throws naming it
    // when it does not. With `required` false, a folder where no lock file
    // can be made (read-only media) is taken as it is.
    FolderLock(const QString &root, int waitMs, bool required)
    {
        const QString self = QStringLiteral("centroservizi su %1, processo %2")
                                 .arg(QSysInfo::machineHostName())
                                 .arg(QCoreApplication::applicationPid());
        const QString base = QDir(root).filePath(TableStaging::workFolderName());
        const QDeadlineTimer deadline(waitMs);
        QString holder, error;
        for (;;) {
            holder.clear();
            error.clear();
            if (m_lock.tryLock(base, YearLock::Exclusive, self, &holder, &error))
                return;
            if (!error.isEmpty()) {
                if (!required)
                    return;
                throw store::StoreError(QStringLiteral("Impossibile riservare la cartella %1 all'invio: %2")
                                            .arg(QDir::toNativeSeparators(root), error));
            }
            if (deadline.hasExpired())
                break;
            QThread::msleep(100);
        }
        throw store::StoreError(QStringLiteral("Un altro invio verso la cartella %1 è in corso (%2): riprovare al "
                                               "suo termine.")
                                    .arg(QDir::toNativeSeparators(root),
                                         holder.isEmpty() ? QStringLiteral("un altro programma") : holder));
    }

private:
    YearLock m_lock;
};

} // namespace

QStringList VerificationExport::recoverFolder(const QString &folderText, int waitMs)
{
    const QString root = VerificationFolder(folderText).path();
    if (root.isEmpty() || !QDir(root).exists())
        return {};
    FolderLock lock(root, waitMs, false);
    return TableStaging::recover(root);
}

VerificationExport::VerificationExport(store::Tdm &tdm)
    : m_folder(tdm.Tabmisurazioni->folder())
{
}

VerificationExport::~VerificationExport() = default;

std::unique_ptr<store::Cursor> VerificationExport::table(const char *name, const char *indexName,
                                                        const char *indexFields) const
{
    auto c = std::make_unique<store::Cursor>();
    c->setFolder(m_folder);
    c->setTableName(QLatin1String(name));
    if (indexName)
        c->setIndexName(QLatin1String(indexName));
    if (indexFields)
        c->setIndexFieldNames(QLatin1String(indexFields));
    c->open();
    return c;
}

QStringList VerificationExport::tableNames()
{
    return {QStringLiteral("misurazioni.db"),        QStringLiteral("esercizio.DB"),
            QStringLiteral("tecnici.DB"),            QStringLiteral("ms.DB"),
            QStringLiteral("Comuni.db"),             QStringLiteral("soggetto_obbligato.DB"),
            QStringLiteral("Lsoggetto_obbligato.DB")};
}

void VerificationExport::bind(const QString &folderText, int year, int quarter)
{
    if (quarter < 1 || quarter > 4)
        throw store::StoreError(QStringLiteral("Selezionare il trimestre da inviare."));
    // The quarter's records on a cursor of the export's own, in the order
    // of their end date: the shared records stay as every window sees them.
    auto records = table(col::misurazioni::table, nullptr, "data_fine");
    records->applyFilter({{QLatin1String(col::misurazioni::quarter), store::FilterNode::Eq, quarter}});
    m_records = std::move(records);

    // Found afresh on every check, so that a second check follows a new
    // folder instead of failing on the tables of the first.
    m_paths.clear();
    m_root.clear();
    m_recovered.clear();
    const VerificationFolder folder(folderText);
    // A hand-over a crash cut short is completed before its tables are
    // looked for: one of them may lie only in the work folder.
    m_recovered = recoverFolder(folderText, kLockWaitMs);
    for (const QString &line : std::as_const(m_recovered))
        step(line);
    QStringList paths;
    paths << folder.yearTable(year);
    for (const QString &name : tableNames().mid(1))
        paths << folder.dataTable(name);
    m_paths = paths;
    m_root = folder.path();
}

VerificationExport::Content VerificationExport::verificationRows()
{
    store::Cursor &c = *m_records;
    Content content;
    c.first();
    read(c,
         {{"ID_ESERCIZIO", Kind::Integer}, {"ID_MS", Kind::Integer}, {"ID_TECNICO", Kind::Integer},
          {"MATRICOLA_MS", Kind::Text}, {"TIPO_INTERVENTO", Kind::Text}, {"DATA_INI", Kind::Date},
          {"DATA_FINE", Kind::Date}, {"ESITO", Kind::Text}, {"TRIMESTRE", Kind::Text}, {"COMUNE", Kind::Text},
          {"PROVINCIA", Kind::Text}, {"INDIRIZZO", Kind::Text}, {"CAP", Kind::Text}},
         &content.names, &content.rows);
    // Numbered from 1 in the order sent, as the emptied table's next id;
    // this program's own identifier, Id_mov and PIVA are not sent.
    content.names.prepend(QStringLiteral("ID_MISURAZIONI"));
    int id = 0;
    for (QVariantList &row : content.rows)
        row.prepend(++id);
    return content;
}

VerificationExport::Content VerificationExport::businessRows()
{
    const auto own = table(col::esercizio::table, "rs_index");
    store::Cursor &c = *own;
    Content content;
    c.first();
    read(c,
         {{"Id_esercizio", Kind::Integer}, {"Ragione_sociale", Kind::Text}, {"Piva", Kind::Text},
          {"Comune", Kind::Text}, {"Provincia", Kind::Text}, {"Indirizzo", Kind::Text}, {"Cap", Kind::Text}},
         &content.names, &content.rows);
    return content;
}

VerificationExport::Content VerificationExport::technicianRows()
{
    const auto own = table("tecnici", "indice1");
    store::Cursor &c = *own;
    Content content;
    c.first();
    read(c,
         {{"Id_tecnico", Kind::Integer}, {"Cf", Kind::Text}, {"Cognome", Kind::Text}, {"Nome", Kind::Text},
          {"Sesso", Kind::Text}, {"Data_nascita", Kind::Date}, {"Comune_nascita", Kind::Text},
          {"Data_inizio", Kind::Date}, {"Data_fine", Kind::Date}, {"Prov_nascita", Kind::Text},
          {"Id_nu_sigillo", Kind::Text}, {"Titolo_studio", Kind::Text}, {"Responsabile", Kind::Text},
          {"Id_sogg", Kind::Integer}},
         &content.names, &content.rows);
    // Rebuilt from the parts whatever this program's own Cogn_nome holds.
    content.names << QStringLiteral("Cogn_nome");
    for (QVariantList &row : content.rows)
        row << row.at(2).toString() + QLatin1Char(' ') + row.at(3).toString();
    return content;
}

VerificationExport::Content VerificationExport::meterModelRows()
{
    const auto own = table(col::ms::table, "indice1");
    store::Cursor &c = *own;
    Content content;
    c.first();
    read(c,
         {{"Id_ms", Kind::Integer}, {"Marchio_ms", Kind::Text}, {"Denominazione_ms", Kind::Text},
          {"Logotipo_ms", Kind::Text}},
         &content.names, &content.rows);
    return content;
}

VerificationExport::Content VerificationExport::municipalityRows()
{
    const auto own = table("COMUNI");
    store::Cursor &c = *own;
    Content content;
    c.first();
    read(c, {{"COMUNE", Kind::Text}, {"PROVINCIAI", Kind::Text}, {"CODICEFISC", Kind::Text}, {"CAP", Kind::Text}},
         &content.names, &content.rows);
    return content;
}

VerificationExport::Content VerificationExport::subjectRows(Content *qualifications)
{
    // The one subject is the first row; its qualifications follow it.
    const auto own = table("soggetto_obbligato");
    store::Cursor &c = *own;
    Content content;
    c.first();
    read(c,
         {{"Id_sogg_obbl", Kind::Integer}, {"Man", Kind::Text}, {"Piva", Kind::Text}, {"Id_Lsogg", Kind::Integer},
          {"PG_denominazione", Kind::Text}, {"PG_comune_fiscale", Kind::Text}, {"PG_prov_fiscale", Kind::Text},
          {"PF_cognome", Kind::Text}, {"PF_nome", Kind::Text}, {"PF_sesso", Kind::Text},
          {"Pf_data_nascita", Kind::Date}, {"Pf_comune_nascita", Kind::Text}, {"Pf_prov_nascita", Kind::Text},
          {"PG_PF", Kind::Text}, {"Att", Kind::Text}},
         &content.names, &content.rows, true);
    const QList<Column> qualificationColumns{{"Id_Lsogg", Kind::Integer},       {"Id_sogg", Kind::Integer},
                                             {"Tipo_abilitazione", Kind::Text}, {"Tipo_provv", Kind::Text},
                                             {"Data_provv", Kind::Date},        {"Id_al_sigillo", Kind::Text}};
    // The verification program knows one obligated subject: without one
    // here it still gets a row, numbered 0 and empty, and no qualification.
    if (content.rows.isEmpty()) {
        QVariantList empty(content.names.size());
        empty[content.names.indexOf(QStringLiteral("Id_sogg_obbl"))] = 0;
        empty[content.names.indexOf(QStringLiteral("Id_Lsogg"))] = 0;
        content.rows << empty;
        for (const Column &column : qualificationColumns)
            qualifications->names << QLatin1String(column.name);
        return content;
    }
    // The qualifications are those of the subject just read, in the order
    // of the subject's index.
    const auto qualificationsOf = table("Lsoggetto_obbligato", "id_sogg_index");
    qualificationsOf->applyFilter(
        {{QStringLiteral("Id_sogg"), store::FilterNode::Eq, own->fieldByName(QStringLiteral("Id_sogg_obbl"))->value()}});
    store::Cursor &q = *qualificationsOf;
    q.first();
    read(q, qualificationColumns, &qualifications->names, &qualifications->rows);
    return content;
}

void VerificationExport::send()
{
    if (!isBound())
        throw store::StoreError(QStringLiteral("Eseguire prima la verifica presenza di dati."));

    Content qualifications;
    const Content subjects = subjectRows(&qualifications);
    const QList<Content> contents{verificationRows(), businessRows(),   technicianRows(), meterModelRows(),
                                  municipalityRows(), subjects,         qualifications};
    qsizetype total = 0;
    for (const Content &content : contents)
        total += content.rows.size();
    total = std::max<qsizetype>(total, 1);
    qsizetype done = 0;

    // The folder is this run's from the first table written to the last
    // renamed; what a killed run left there goes first.
    FolderLock lock(m_root, kLockWaitMs, true);
    store::crashPoint("export-locked");
    for (const QString &line : TableStaging::recover(m_root))
        step(line);
    for (const QString &path : std::as_const(m_paths))
        if (!QFileInfo::exists(path))
            throw store::StoreError(QStringLiteral("La tabella %1 non c'è più.").arg(QDir::toNativeSeparators(path)));

    TableStaging staging(m_root);
    for (qsizetype t = 0; t < m_paths.size(); ++t) {
        const QString &path = m_paths.at(t);
        const QString name = QFileInfo(path).fileName();
        if (m_beforeTable)
            m_beforeTable(name);

        paradox::Table target;
        if (!target.open(path))
            throw store::StoreError(QStringLiteral("Impossibile leggere la tabella %1: %2")
                                        .arg(QDir::toNativeSeparators(path), target.errorString()));
        const paradox::TableLayout layout = target.layout();
        const paradox::CodePage codePage(target.header().codePage);

        // Each target field from the column of the same name; a field the
        // exchange does not name stays blank.
        const Content &content = contents.at(t);
        std::vector<int> from;
        for (const paradox::Field &field : layout.fields) {
            int index = -1;
            for (int i = 0; i < content.names.size() && index < 0; ++i)
                if (content.names.at(i).compare(field.name, Qt::CaseInsensitive) == 0)
                    index = i;
            from.push_back(index);
        }
        QList<paradox::Record> records;
        records.reserve(content.rows.size());
        int rowNumber = 0;
        for (const QVariantList &row : content.rows) {
            ++rowNumber;
            paradox::Record record;
            record.reserve(layout.fields.size());
            for (qsizetype f = 0; f < layout.fields.size(); ++f) {
                const paradox::Field &field = layout.fields.at(f);
                QVariant value = from[size_t(f)] < 0 ? QVariant() : row.at(from[size_t(f)]);
                if (field.type == paradox::FieldType::Alpha && !value.isNull()) {
                    const QString original = value.toString();
                    QString fitted = plainLetters(original, codePage);
                    if (fitted.size() > field.size)
                        fitted = fitted.left(field.size);
                    if (fitted != original) {
                        // The record is named by the table's first field.
                        const QString first = layout.fields.first().name;
                        const QVariant key = from.front() < 0 ? QVariant() : row.at(from.front());
                        notice(QStringLiteral("%1, riga %2 (%3 %4), campo %5: \"%6\" scritto come \"%7\"")
                                   .arg(name)
                                   .arg(rowNumber)
                                   .arg(first, key.toString(), field.name, original, fitted));
                    }
                    value = fitted;
                }
                record.append(std::move(value));
            }
            records.append(std::move(record));
        }
        staging.write(path, target.header(), records);
        done += content.rows.size();
        step(QStringLiteral("%1: %2 righe").arg(name).arg(content.rows.size()));
        progress(int(done * 100 / total));
    }
    staging.commit();
    progress(100);
}

void VerificationExport::step(const QString &line)
{
    if (m_reporter)
        m_reporter->step(line);
}

void VerificationExport::notice(const QString &line)
{
    if (m_reporter)
        m_reporter->notice(line);
}

void VerificationExport::progress(int percent)
{
    if (m_reporter)
        m_reporter->progress(percent);
}

} // namespace exchange
