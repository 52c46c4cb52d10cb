/*
 * Builds the two contract printouts on the report band kit. Tprn_contratto opens its own queries
 * by id for the settings, the contract type, the client, the contract and its lines. It then lays
 * out a title of labels and boxed values, a detail of the type's texts run once over the settings
 * row, and a signature summary. Every text is a lambda, so each value is read at print time from
 * whatever row its cursor holds. Tprn_elecontratti walks the data module's contracts directly and,
 * before each row prints, reads that contract's line into a shared map. installSamplePrint hands a
 * preview of the first printout to the contract-types window.
 */
#include "Tprn_contratto.h"

#include "registries/TtipicontrattiForm.h"
#include "store/ColumnNames.h"
#include "store/Cursor.h"
#include "store/DataModule.h"
#include "store/Field.h"
#include "store/Query.h"
#include "store/RegisterReads.h"
#include "store/Tdm.h"

#include <QColor>
#include <QImage>

using reports::arial;
using reports::Band;

namespace col = store::columns;

const QColor Tprn_contratto::kBoxColour(240, 251, 255);
// Thousands separators and two decimals, set in openRows on the contract's IMPORTO display.
const QString kMoneyFormat = QStringLiteral("#,###,##0.00");
const QString Tprn_elecontratti::kReportTitle = QStringLiteral("stampa Elenco contratti");

namespace contracts {
// Returns an empty string for a null, closed or rowless cursor, so the band lambdas never ask a
// field of an absent row.
QString shown(store::Cursor *cursor, const char *field)
{
    if (!cursor || !cursor->isOpen() || cursor->isEmpty())
        return QString();
    return cursor->fieldByName(QLatin1String(field))->displayText();
}
} // namespace contracts

namespace {
using contracts::shown;

// The band kit has no filled box: a picture of one colour with the box's
// proportions fills it exactly.
QImage box(qreal widthMm, qreal heightMm, const QColor &colour)
{
    // Ten pixels per millimetre: the 182 by 8 mm box becomes an image of 1820 by 80 pixels, the
    // same proportions as its rectangle.
    QImage image(qRound(widthMm * 10), qRound(heightMm * 10), QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Unlike shown, this takes the stored string rather than the display text, because the type's
// texts are formatted text handed to richText as they are.
QString memo(store::Cursor *types, const char *field)
{
    if (!types || !types->isOpen() || types->isEmpty())
        return QString();
    return types->fieldByName(QLatin1String(field))->asString();
}
} // namespace

Tprn_contratto::Tprn_contratto(const QString &folder, int contractId)
{
    // The contract names its client and its type.
    auto contract = store::reads::contractById(folder, contractId);
    contract->open();
    // The order is contract, client, type, as in the struct.
    Subject subject{contractId, QVariant(), QVariant()};
    if (!contract->isEmpty()) {
        subject.client = contract->fieldByName(QLatin1String(col::ele_contratti::clientId))->value();
        subject.type = contract->fieldByName(QLatin1String(col::ele_contratti::typeId))->value();
    }
    openRows(folder, subject);
    buildTitle();
    buildTexts();
    buildSignatures();
}

Tprn_contratto::Tprn_contratto(const QString &folder, const Subject &subject)
{
    openRows(folder, subject);
    buildTitle();
    buildTexts();
    buildSignatures();
}

Tprn_contratto::~Tprn_contratto() = default;

// Every query is opened before any band is built, and the lambdas capture raw pointers to queries
// that this report owns for its whole life.
void Tprn_contratto::openRows(const QString &folder, const Subject &subject)
{
    setMargins(5, 5, 5, 5);
    // A missing id leaves its query closed: its fields print empty.
    auto opened = [](std::unique_ptr<store::Query> q, const QVariant &id) {
        // Both an invalid and a null QVariant count as no id.
        if (id.isValid() && !id.isNull())
            q->open();
        return q;
    };
    // Opened whatever the subject: the detail band runs over the settings and the logo comes from
    // them.
    m_settings = store::reads::settings(folder);
    m_settings->open();
    m_type = opened(store::reads::contractTypeById(folder, subject.type), subject.type);
    m_client = opened(store::reads::clientById(folder, subject.client), subject.client);
    m_contract = opened(store::reads::contractById(folder, subject.contract), subject.contract);
    // The contract's machine: its first line.
    m_line = opened(store::reads::linesOfContract(folder, subject.contract), subject.contract);
    // The money format is set only on an opened contract that has the field; otherwise the amount
    // prints with the field's default display.
    if (m_contract->isOpen())
        if (store::Field *amount = m_contract->findField(QStringLiteral("IMPORTO")))
            amount->setDisplayFormat(kMoneyFormat);
}

void Tprn_contratto::buildTitle()
{
    Band &t = title;
    t.setHeight(92);
    const QFont font = arial(10), bold = arial(10, true);
    store::Cursor *settings = m_settings.get();
    // Called at print time; without a settings row it returns an empty image.
    t.picture({0, 0, 190, 41}, [settings] {
        if (!settings->isOpen() || settings->isEmpty())
            return QImage();
        return QImage::fromData(settings->fieldByName(QStringLiteral("Logo_ca"))->value().toByteArray());
    });
    // There are four boxes: the one at 52 is 17 mm tall and holds the client's three rows at 54,
    // 60 and 64, while the others are 8 mm for one row each (the type heading at 44, the validity
    // at 74, the article at 84).
    for (qreal y : {42.0, 52.0, 71.0, 82.0}) {
        const qreal h = y == 52.0 ? 17.0 : 8.0;
        t.picture({0, y, 182, h}, [h] { return box(182, h, kBoxColour); });
    }
    store::Cursor *types = m_type.get(), *clients = m_client.get(), *contract = m_contract.get(),
                  *line = m_line.get();
    // Makes a print-time reader for one field of one cursor, so each text shows the row that is
    // current when the band prints.
    auto value = [](store::Cursor *c, const char *f) { return [c, f] { return shown(c, f); }; };
    t.text({2, 44, 178, 5}, [types] { return QStringLiteral("CONTRATTO DI ") + shown(types, "Nome_contratto"); }, bold);

    t.label({2, 54, 20, 5}, QStringLiteral("CLIENTE:"), bold);
    t.text({22, 54, 100, 5}, value(clients, "Ragione_sociale"), font);
    t.label({124, 54, 14, 5}, QStringLiteral("P.IVA:"), bold);
    t.text({138, 54, 42, 5}, value(clients, "Piva"), font);
    t.label({2, 60, 24, 4}, QStringLiteral("INDIRIZZO:"), bold);
    t.text({26, 60, 150, 4}, value(clients, "Indirizzo"), font);
    t.label({2, 64, 12, 5}, QStringLiteral("CAP:"), bold);
    t.text({14, 64, 20, 5}, value(clients, "Cap"), font);
    t.label({36, 64, 22, 5}, QStringLiteral("COMUNE:"), bold);
    t.text({58, 64, 80, 5}, value(clients, "Comune"), font);
    t.label({140, 64, 14, 5}, QStringLiteral("PROV.:"), bold);
    t.text({154, 64, 20, 5}, value(clients, "Provincia"), font);

    t.label({2, 74, 46, 5}, QStringLiteral("VALIDITA CONTRATTO:"), bold);
    t.label({50, 74, 9, 5}, QStringLiteral("dal:"), bold);
    t.text({59, 74, 24, 5}, value(contract, "VAL_DAL"), font);
    t.label({85, 74, 7, 5}, QStringLiteral("al:"), bold);
    t.text({92, 74, 24, 5}, value(contract, "VAL_AL"), font);
    t.label({120, 74, 18, 5}, QStringLiteral("DURATA:"), bold);
    t.text({138, 74, 40, 5}, value(contract, "DURATA"), font);

    const QFont small = arial(8), smallBold = arial(8, true);
    t.label({2, 84, 36, 5}, QStringLiteral("Articolo in contratto:"), smallBold);
    t.label({38, 84, 17, 5}, QStringLiteral("Matricola:"), smallBold);
    t.text({55, 84, 22, 5}, value(line, "MATRICOLA"), small);
    t.label({78, 84, 20, 5}, QStringLiteral("Descrizione:"), smallBold);
    t.text({98, 84, 44, 5}, value(line, "DESCRIZIONE"), small);
    t.label({143, 84, 14, 5}, QStringLiteral("Importo:"), smallBold);
    t.text({157, 84, 24, 5}, value(contract, "IMPORTO"), small, Qt::AlignRight | Qt::AlignVCenter);
}

void Tprn_contratto::buildTexts()
{
    // Printed once: the report runs its one detail over the single row of
    // the settings, which every archive has.
    Band d(176);
    const QFont font = arial(9);
    store::Cursor *types = m_type.get();
    auto text = [types](const char *field) { return [types, field] { return memo(types, field); }; };
    // The four frames stack with 2 mm gaps: y runs 1, 37, 87, 132, and the last frame, 43 tall,
    // ends at 175 inside the 176 band. Each rich text sits 1 mm inside its frame. The included and
    // excluded services share the second row side by side, each 83 wide, at 0 and at 97.
    qreal y = 1;
    d.frame({0, y, 180, 34});
    d.richText({1, y + 1, 178, 32}, text("Descr_contratto"), font);
    y += 36;
    d.frame({0, y, 83, 48});
    d.richText({1, y + 1, 81, 46}, text("Prest_incluse"), font);
    d.frame({97, y, 83, 48});
    d.richText({98, y + 1, 81, 46}, text("Prest_escluse"), font);
    y += 50;
    d.frame({0, y, 180, 43});
    d.richText({1, y + 1, 178, 41}, text("Obblighi"), font);
    y += 45;
    d.frame({0, y, 180, 43});
    d.richText({1, y + 1, 178, 41}, text("Clausole"), font);
    // Driven by the settings row, so the texts print once.
    setDetail(m_settings.get(), std::move(d));
}

void Tprn_contratto::buildSignatures()
{
    Band &s = summary;
    s.setHeight(14);
    const QFont font = arial(10);
    s.label({0, 6, 90, 6}, QStringLiteral("data: __________________________________-"), font);
    s.label({110, 6, 70, 6}, QStringLiteral("Timbro e Firma cliente"), font, Qt::AlignRight | Qt::AlignVCenter);
}

// ---- the list -----------------------------------------------------------------

namespace {
// Columns in mm from the left margin.
constexpr qreal kNameX = 0, kNameW = 55;
// Four columns fill the 190 mm width: name 0–55, place 55–105, term 105–140, type 140–190. Each
// text is inset 1 mm on both sides, hence x + 1 and width − 2.
constexpr qreal kPlaceX = 55, kPlaceW = 50;
constexpr qreal kTermX = 105, kTermW = 35;
constexpr qreal kTypeX = 140, kTypeW = 50;
constexpr qreal kWidth = 190;
// Rows are 5 mm, up to three per column: the title's headings at 12, 17 and 22 end at 27 inside
// its 29, and the detail's rows at 1, 6 and 11 end at 16 inside 17.
constexpr qreal kRow = 5;
} // namespace

Tprn_elecontratti::Tprn_elecontratti(store::Tdm &dm) : m_dm(dm)
{
    setMargins(10, 10, 10, 10);
    buildTitle();
    buildDetail();
}

void Tprn_elecontratti::buildTitle()
{
    Band &t = title;
    t.setHeight(29);
    const QFont big = arial(16, true), heading = arial(7, true);
    t.label({0, 0, kWidth, 9}, QStringLiteral("Elenco contratti:"), big);
    const qreal y = 12;
    t.label({kNameX + 1, y, kNameW - 2, kRow}, QStringLiteral("Ragione sociale"), heading);
    t.label({kPlaceX + 1, y, kPlaceW - 2, kRow}, QStringLiteral("indirizzo :"), heading);
    t.label({kPlaceX + 1, y + kRow, kPlaceW - 2, kRow}, QStringLiteral("Comune:"), heading);
    t.label({kTermX + 1, y, kTermW - 2, kRow}, QStringLiteral("durata"), heading);
    t.label({kTermX + 1, y + kRow, kTermW - 2, kRow}, QStringLiteral("scade il :"), heading);
    t.label({kTermX + 1, y + 2 * kRow, kTermW - 2, kRow}, QStringLiteral("Importo:"), heading);
    t.label({kTypeX + 1, y, kTypeW - 2, kRow}, QStringLiteral("tipo contratto:"), heading);
    t.label({kTypeX + 1, y + kRow, kTypeW - 2, kRow}, QStringLiteral("matricola"), heading);
    t.label({kTypeX + 1, y + 2 * kRow, kTypeW - 2, kRow}, QStringLiteral("tipo misuratore"), heading);
}

void Tprn_elecontratti::buildDetail()
{
    Band d(17);
    const QFont font = arial(8);
    store::Cursor *contracts = m_dm.Tabcontratti;
    // While the report walks the contracts the detail cursor does not follow
    // them (their controls are off): each contract's line is read here.
    m_lines = std::make_shared<QMap<QString, QString>>();
    // Shared, so the beforePrint lambda that fills the map and the text lambdas that read it use
    // one instance that outlives this call.
    auto lineValues = m_lines;
    const QString folder = contracts->folder();
    d.beforePrint = [contracts, lineValues, folder] {
        // Cleared first, so a contract without a line prints empty fields instead of the previous
        // contract's.
        lineValues->clear();
        // A fresh cursor per contract on the same folder; locate stops on the first line whose
        // ID_ELENCO is the contract's ID.
        store::Cursor lines;
        lines.setFolder(folder);
        lines.setTableName(QStringLiteral("LINEE_CONTRATTI"));
        lines.open();
        if (lines.locate(QStringLiteral("ID_ELENCO"), contracts->fieldByName(QStringLiteral("ID"))->value()))
            for (const char *f : {"Indirizzo", "Comune", "MATRICOLA", "DESCRIZIONE"})
                lineValues->insert(QLatin1String(f), lines.fieldByName(QLatin1String(f))->displayText());
    };
    auto value = [](store::Cursor *c, const char *f) { return [c, f] { return shown(c, f); }; };
    auto lineValue = [lineValues](const char *f) { return [lineValues, f] { return lineValues->value(QLatin1String(f)); }; };
    d.frame({0, 0, kWidth, 17});
    // A long name goes on up to three lines: only rich text wraps.
    d.richText({kNameX + 1, 1, kNameW - 2, 15},
               [contracts] { return shown(contracts, "rag_sociale").toHtmlEscaped(); }, font);
    d.text({kPlaceX + 1, 1, kPlaceW - 2, kRow}, lineValue("Indirizzo"), font);
    d.text({kPlaceX + 1, 1 + kRow, kPlaceW - 2, kRow}, lineValue("Comune"), font);
    d.text({kTermX + 1, 1, kTermW - 2, kRow}, value(contracts, "DURATA"), font);
    d.text({kTermX + 1, 1 + kRow, kTermW - 2, kRow}, value(contracts, "VAL_AL"), font);
    d.text({kTermX + 1, 1 + 2 * kRow, kTermW - 2, kRow}, value(contracts, "IMPORTO"), font);
    d.text({kTypeX + 1, 1, kTypeW - 2, kRow}, value(contracts, "tipo_contratto"), font);
    d.text({kTypeX + 1, 1 + kRow, kTypeW - 2, kRow}, lineValue("MATRICOLA"), font);
    d.text({kTypeX + 1, 1 + 2 * kRow, kTypeW - 2, kRow}, lineValue("DESCRIZIONE"), font);
    // The report advances the data module's own contracts cursor, so the list keeps that cursor's
    // order and filter.
    setDetail(contracts, std::move(d));
}

void contracts::installSamplePrint()
{
    // Stored as a function in the registries' window, so that window can print a contract without
    // building on the contracts code.
    TtipicontrattiForm::printSample = [](QWidget *parent) {
        // The type the window shows, with the contract and the client the
        // data module stands on, as a sample.
        store::Tdm *dm = store::dm();
        auto current = [](store::Cursor *c, const char *field) {
            // A closed or empty cursor gives a null id, which openRows leaves unopened, so its
            // fields print empty.
            return c->isOpen() && !c->isEmpty() ? c->fieldByName(QLatin1String(field))->value() : QVariant();
        };
        const Tprn_contratto::Subject subject{
            current(dm->Tabcontratti, col::ele_contratti::id), current(dm->Tabesercizio, col::esercizio::id),
            current(dm->tab_tipicontratti, col::tipi_contratti::id)};
        Tprn_contratto report(dm->Tabcontratti->folder(), subject);
        report.preview(parent);
    };
}
