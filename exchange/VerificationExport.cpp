#include "VerificationExport.h"

#include "TableStaging.h"
#include "VerificationFolder.h"

#include "paradox/CodePage.h"
#include "paradox/Table.h"
#include "store/Cursor.h"
#include "store/Filter.h"
#include "store/StoreError.h"
#include "store/Tdm.h"

#include <QDir>
#include <QFileInfo>

namespace exchange {

namespace {

// Cursor values as the target tables take them: an empty text or date is a
// blank field (never the zero date of the old date scale), an empty integer
// is 0.
QVariant text(store::Cursor &c, const char *name)
{
    const store::Field *f = c.fieldByName(QLatin1String(name));
    const QString value = f->asString();
    return value.isEmpty() ? QVariant() : QVariant(value);
}
QVariant date(store::Cursor &c, const char *name)
{
    const store::Field *f = c.fieldByName(QLatin1String(name));
    return f->isNull() ? QVariant() : QVariant(f->asDate());
}
QVariant integer(store::Cursor &c, const char *name)
{
    return c.fieldByName(QLatin1String(name))->asInteger();
}

// Disables the controls of a shared cursor while it is walked, and puts
// them back however the walk ends.
class Walk
{
public:
    explicit Walk(store::Cursor &c) : m_c(c) { m_c.disableControls(); }
    ~Walk() { m_c.enableControls(); }

private:
    store::Cursor &m_c;
};

// The text without accents and other marks, for a code page that lacks the
// accented letter.
QString plainLetters(const QString &text, const paradox::CodePage &codePage)
{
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

} // namespace

VerificationExport::VerificationExport(store::Tdm &tdm)
    : m_tdm(tdm)
{
}

VerificationExport::~VerificationExport()
{
    try {
        liftFilter();
    } catch (const std::exception &) {
        // The year is being closed under the window: nothing left to lift.
    }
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
    store::Cursor &records = *m_tdm.Tabmisurazioni;
    records.setFiltered(false);
    records.applyFilter(QStringLiteral("[TRIMESTRE]=") + store::Filter::quote(QString::number(quarter)));
    m_filtered = true;

    // Found afresh on every check, so that a second check follows a new
    // folder instead of failing on the tables of the first.
    m_paths.clear();
    const VerificationFolder folder(folderText);
    QStringList paths;
    paths << folder.yearTable(year);
    for (const QString &name : tableNames().mid(1))
        paths << folder.dataTable(name);
    m_paths = paths;
}

void VerificationExport::liftFilter()
{
    if (!m_filtered)
        return;
    m_filtered = false;
    store::Cursor &records = *m_tdm.Tabmisurazioni;
    if (!records.isOpen())
        return;
    records.setFiltered(false);
    records.setFilter(QString());
}

QList<VerificationExport::Row> VerificationExport::verificationRows()
{
    store::Cursor &c = *m_tdm.Tabmisurazioni;
    Walk walk(c);
    QList<Row> rows;
    // Numbered from 1 in the order sent, as the emptied table's next id.
    int id = 0;
    for (c.first(); !c.eof(); c.next()) {
        rows.append({{QStringLiteral("ID_MISURAZIONI"), ++id},
                     {QStringLiteral("ID_ESERCIZIO"), integer(c, "ID_ESERCIZIO")},
                     {QStringLiteral("ID_MS"), integer(c, "ID_MS")},
                     {QStringLiteral("ID_TECNICO"), integer(c, "ID_TECNICO")},
                     {QStringLiteral("MATRICOLA_MS"), text(c, "MATRICOLA_MS")},
                     {QStringLiteral("TIPO_INTERVENTO"), text(c, "TIPO_INTERVENTO")},
                     {QStringLiteral("DATA_INI"), date(c, "DATA_INI")},
                     {QStringLiteral("DATA_FINE"), date(c, "DATA_FINE")},
                     {QStringLiteral("ESITO"), text(c, "ESITO")},
                     {QStringLiteral("TRIMESTRE"), text(c, "TRIMESTRE")},
                     {QStringLiteral("COMUNE"), text(c, "COMUNE")},
                     {QStringLiteral("PROVINCIA"), text(c, "PROVINCIA")},
                     {QStringLiteral("INDIRIZZO"), text(c, "INDIRIZZO")},
                     {QStringLiteral("CAP"), text(c, "CAP")}});
    }
    return rows;
}

QList<VerificationExport::Row> VerificationExport::businessRows()
{
    store::Cursor &c = *m_tdm.Tabesercizio;
    Walk walk(c);
    c.setFiltered(false);
    QList<Row> rows;
    for (c.first(); !c.eof(); c.next()) {
        rows.append({{QStringLiteral("Id_esercizio"), integer(c, "Id_esercizio")},
                     {QStringLiteral("Ragione_sociale"), text(c, "Ragione_sociale")},
                     {QStringLiteral("Piva"), text(c, "Piva")},
                     {QStringLiteral("Comune"), text(c, "Comune")},
                     {QStringLiteral("Provincia"), text(c, "Provincia")},
                     {QStringLiteral("Indirizzo"), text(c, "Indirizzo")},
                     {QStringLiteral("Cap"), text(c, "Cap")}});
    }
    return rows;
}

QList<VerificationExport::Row> VerificationExport::technicianRows()
{
    store::Cursor &c = *m_tdm.Tabtecnico;
    Walk walk(c);
    QList<Row> rows;
    for (c.first(); !c.eof(); c.next()) {
        const QString surname = c.fieldByName(QStringLiteral("Cognome"))->asString();
        const QString name = c.fieldByName(QStringLiteral("Nome"))->asString();
        rows.append({{QStringLiteral("Id_tecnico"), integer(c, "Id_tecnico")},
                     {QStringLiteral("Cf"), text(c, "Cf")},
                     {QStringLiteral("Cognome"), text(c, "Cognome")},
                     {QStringLiteral("Nome"), text(c, "Nome")},
                     // Rebuilt from the parts whatever this program's own
                     // Cogn_nome holds.
                     {QStringLiteral("Cogn_nome"), surname + QLatin1Char(' ') + name},
                     {QStringLiteral("Sesso"), text(c, "Sesso")},
                     {QStringLiteral("Data_nascita"), date(c, "Data_nascita")},
                     {QStringLiteral("Comune_nascita"), text(c, "Comune_nascita")},
                     {QStringLiteral("Data_inizio"), date(c, "Data_inizio")},
                     {QStringLiteral("Data_fine"), date(c, "Data_fine")},
                     {QStringLiteral("Prov_nascita"), text(c, "Prov_nascita")},
                     {QStringLiteral("Id_nu_sigillo"), text(c, "Id_nu_sigillo")},
                     {QStringLiteral("Titolo_studio"), text(c, "Titolo_studio")},
                     {QStringLiteral("Responsabile"), text(c, "Responsabile")},
                     {QStringLiteral("Id_sogg"), integer(c, "Id_sogg")}});
    }
    return rows;
}

QList<VerificationExport::Row> VerificationExport::meterModelRows()
{
    store::Cursor &c = *m_tdm.Tabms;
    Walk walk(c);
    QList<Row> rows;
    for (c.first(); !c.eof(); c.next()) {
        rows.append({{QStringLiteral("Id_ms"), integer(c, "Id_ms")},
                     {QStringLiteral("Marchio_ms"), text(c, "Marchio_ms")},
                     {QStringLiteral("Denominazione_ms"), text(c, "Denominazione_ms")},
                     {QStringLiteral("Logotipo_ms"), text(c, "Logotipo_ms")}});
    }
    return rows;
}

QList<VerificationExport::Row> VerificationExport::municipalityRows()
{
    store::Cursor &c = *m_tdm.Tabcomuni;
    Walk walk(c);
    QList<Row> rows;
    for (c.first(); !c.eof(); c.next()) {
        rows.append({{QStringLiteral("COMUNE"), text(c, "COMUNE")},
                     {QStringLiteral("PROVINCIAI"), text(c, "PROVINCIAI")},
                     {QStringLiteral("CODICEFISC"), text(c, "CODICEFISC")},
                     {QStringLiteral("CAP"), text(c, "CAP")}});
    }
    return rows;
}

QList<VerificationExport::Row> VerificationExport::subjectRows(QList<Row> *qualifications)
{
    store::Cursor &c = *m_tdm.Tabsoggetto;
    Walk walk(c);
    c.first();
    // The verification program knows one obligated subject: without one
    // here it still gets a row, numbered 0 and empty.
    if (c.eof()) {
        return {{{QStringLiteral("Id_sogg_obbl"), 0}, {QStringLiteral("Id_Lsogg"), 0}}};
    }
    Row subject{{QStringLiteral("Id_sogg_obbl"), integer(c, "Id_sogg_obbl")},
                {QStringLiteral("Man"), text(c, "Man")},
                {QStringLiteral("Piva"), text(c, "Piva")},
                {QStringLiteral("Id_Lsogg"), integer(c, "Id_Lsogg")},
                {QStringLiteral("PG_denominazione"), text(c, "PG_denominazione")},
                {QStringLiteral("PG_comune_fiscale"), text(c, "PG_comune_fiscale")},
                {QStringLiteral("PG_prov_fiscale"), text(c, "PG_prov_fiscale")},
                {QStringLiteral("PF_cognome"), text(c, "PF_cognome")},
                {QStringLiteral("PF_nome"), text(c, "PF_nome")},
                {QStringLiteral("PF_sesso"), text(c, "PF_sesso")},
                {QStringLiteral("Pf_data_nascita"), date(c, "Pf_data_nascita")},
                {QStringLiteral("Pf_comune_nascita"), text(c, "Pf_comune_nascita")},
                {QStringLiteral("Pf_prov_nascita"), text(c, "Pf_prov_nascita")},
                {QStringLiteral("PG_PF"), text(c, "PG_PF")},
                {QStringLiteral("Att"), text(c, "Att")}};

    // The qualifications are the detail of the subject just reached.
    store::Cursor &q = *m_tdm.TabLsogg;
    Walk walkDetail(q);
    for (q.first(); !q.eof(); q.next()) {
        qualifications->append({{QStringLiteral("Id_Lsogg"), integer(q, "Id_Lsogg")},
                                {QStringLiteral("Id_sogg"), integer(q, "Id_sogg")},
                                {QStringLiteral("Tipo_abilitazione"), text(q, "Tipo_abilitazione")},
                                {QStringLiteral("Tipo_provv"), text(q, "Tipo_provv")},
                                {QStringLiteral("Data_provv"), date(q, "Data_provv")},
                                {QStringLiteral("Id_al_sigillo"), text(q, "Id_al_sigillo")}});
    }
    return {subject};
}

void VerificationExport::send()
{
    if (!isBound())
        throw store::StoreError(QStringLiteral("Eseguire prima la verifica presenza di dati."));

    QList<Row> qualifications;
    const QList<QList<Row>> contents{verificationRows(), businessRows(),   technicianRows(), meterModelRows(),
                                     municipalityRows(), subjectRows(&qualifications), qualifications};
    qsizetype total = 0;
    for (const QList<Row> &rows : contents)
        total += rows.size();
    total = std::max<qsizetype>(total, 1);
    qsizetype done = 0;

    TableStaging staging;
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

        QList<paradox::Record> records;
        records.reserve(contents.at(t).size());
        int rowNumber = 0;
        for (const Row &row : contents.at(t)) {
            ++rowNumber;
            paradox::Record record;
            record.reserve(layout.fields.size());
            for (const paradox::Field &field : layout.fields) {
                QVariant value = row.value(field.name);
                if (field.type == paradox::FieldType::Alpha && !value.isNull()) {
                    const QString original = value.toString();
                    QString fitted = plainLetters(original, codePage);
                    if (fitted.size() > field.size)
                        fitted = fitted.left(field.size);
                    if (fitted != original) {
                        const QString first = layout.fields.isEmpty() ? QString() : layout.fields.first().name;
                        notice(QStringLiteral("%1, riga %2 (%3 %4), campo %5: \"%6\" scritto come \"%7\"")
                                   .arg(name)
                                   .arg(rowNumber)
                                   .arg(first, row.value(first).toString(), field.name, original, fitted));
                    }
                    value = fitted;
                }
                record.append(value);
            }
            records.append(std::move(record));
        }
        staging.write(path, records);
        done += contents.at(t).size();
        step(QStringLiteral("%1: %2 righe").arg(name).arg(contents.at(t).size()));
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
