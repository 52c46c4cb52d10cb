#include "MovPrintouts.h"

#include "store/Cursor.h"
#include "store/Field.h"
#include "store/Tdm.h"
#include "store/Utility.h"

#include <QSettings>

using reports::arial;
using reports::Band;

namespace movements {

const QString kDefaultWebAddress = QStringLiteral("www.marvento.it");

std::function<QString()> makerWebAddress = [] {
    QSettings ini(store::Utility::programIniPath(), QSettings::IniFormat);
    const QString address = ini.value(QStringLiteral("Stampe/SitoWeb")).toString().trimmed();
    return address.isEmpty() ? kDefaultWebAddress : address;
};

namespace {

constexpr qreal kWidth = 190;
constexpr qreal kRow = 4.5;

std::function<QString()> text(store::Cursor *c, const char *name)
{
    return [c, name] {
        const store::Field *f = c->findField(QLatin1String(name));
        return f ? f->displayText() : QString();
    };
}

bool flag(store::Cursor *c, const char *name)
{
    const store::Field *f = c->findField(QLatin1String(name));
    return f && !f->isNull() && f->asBoolean();
}

// Column lefts and widths of the movements list (four columns).
constexpr qreal kListX[] = {0, 30, 55, 120};
constexpr qreal kListW[] = {30, 25, 65, 70};

void titleWithFilter(Band &t, const QString &title, const QString &filterText)
{
    t.label({0, 0, 75, 9}, title, arial(16, true));
    t.label({76, 0, kWidth - 76, 9}, filterText, arial(8));
}

} // namespace

void addWebFooter(Band &footer)
{
    footer.setHeight(8);
    footer.rule({0, 1, kWidth, 0});
    footer.text({0, 2, kWidth, 5}, [] { return makerWebAddress ? makerWebAddress() : kDefaultWebAddress; }, arial(8),
                Qt::AlignHCenter | Qt::AlignVCenter);
}

// --- movements list --------------------------------------------------------------

TPrn_elencomov::TPrn_elencomov(store::Tdm &dm, QString filterText) : m_dm(dm), m_filterText(std::move(filterText))
{
    setMargins(10, 10, 10, 10);
    const QFont heading = arial(8, true), normal = arial(8);
    Band &t = title;
    t.setHeight(12 + 3 * kRow + 1);
    titleWithFilter(t, QStringLiteral("Elenco Movimenti:"), m_filterText);
    const QStringList headings[] = {{QStringLiteral("Data"), QStringLiteral("Ora"), QStringLiteral("Evasa")},
                                    {QStringLiteral("data app."), QStringLiteral("Ora app.")},
                                    {QStringLiteral("Tecnico"), QStringLiteral("Segnalazione"), QStringLiteral("Accordi")},
                                    {QStringLiteral("Ragione sociale"), QStringLiteral("Parlato con "),
                                     QStringLiteral("Recapito Urgente")}};
    for (int col = 0; col < 4; ++col)
        for (int line = 0; line < headings[col].size(); ++line)
            t.label({kListX[col] + 1, 12 + line * kRow, kListW[col] - 2, kRow}, headings[col][line], heading);

    store::Cursor *mov = m_dm.Tabmov;
    Band d(3 * kRow + 1.5);
    d.frame({0, 0.5, kWidth, 3 * kRow});
    const char *const fields[4][3] = {{"Data", "Ora", nullptr},
                                      {"Data_app", "Ora_app", nullptr},
                                      {"cogn_no_idnumsig", "Segnalazione", "Accordi"},
                                      {"ragionesociale", "Parlato_con", "Rec_urgente"}};
    for (int col = 0; col < 4; ++col)
        for (int line = 0; line < 3; ++line)
            if (fields[col][line])
                d.text({kListX[col] + 1, 0.5 + line * kRow, kListW[col] - 2, kRow}, text(mov, fields[col][line]),
                       normal);
    d.text({kListX[0] + 1, 0.5 + 2 * kRow, kListW[0] - 2, kRow},
           [mov] { return flag(mov, "Evasa_sn") ? QStringLiteral("EVASA") : QString(); }, normal);
    setDetail(mov, std::move(d));
    addWebFooter(pageFooter);
}

// --- appointments list ------------------------------------------------------------

namespace {
constexpr qreal kAppX[] = {0, 35, 115};
constexpr qreal kAppW[] = {35, 80, 75};
} // namespace

TPrn_appuntamenti::TPrn_appuntamenti(store::Tdm &dm, QString filterText)
    : m_dm(dm), m_filterText(std::move(filterText))
{
    setMargins(10, 10, 10, 10);
    const QFont heading = arial(8, true), normal = arial(8), bold = arial(8, true);
    Band &t = title;
    t.setHeight(12 + 5 * kRow + 1);
    titleWithFilter(t, QStringLiteral("Appuntamenti dal :"), m_filterText);
    const QStringList headings[] = {
        {QStringLiteral("Data"), QStringLiteral("Ora"), QStringLiteral("data app."), QStringLiteral("Ora app."),
         QStringLiteral("Evasa")},
        {QStringLiteral("Tecnico"), QStringLiteral("Segnalazione"), QStringLiteral("Accordi"), QStringLiteral("Note")},
        {QStringLiteral("Ragione sociale"), QStringLiteral("Parlato con "), QStringLiteral("Recapito Urgente"),
         QStringLiteral("Indirizzo"), QStringLiteral("Comune")}};
    for (int col = 0; col < 3; ++col)
        for (int line = 0; line < headings[col].size(); ++line)
            t.label({kAppX[col] + 1, 12 + line * kRow, kAppW[col] - 2, kRow}, headings[col][line], heading);

    store::Cursor *mov = m_dm.Tabmov;
    // The notes take four lines of the middle column: seven lines in all.
    constexpr int kLines = 7;
    Band d(kLines * kRow + 1.5);
    d.printIf = [mov] { return flag(mov, "Appuntamento"); };
    d.frame({0, 0.5, kWidth, kLines * kRow});
    const char *const fields[3][kLines] = {
        {"Data", "Ora", "Data_app", "Ora_app", nullptr, nullptr, nullptr},
        {"cogn_no_idnumsig", "Segnalazione", "Accordi", "Nota1", "Nota2", "Nota3", "Nota4"},
        {"ragionesociale", "Parlato_con", "Rec_urgente", "INDIRIZZO", "COMUNE", nullptr, nullptr}};
    for (int col = 0; col < 3; ++col)
        for (int line = 0; line < kLines; ++line)
            if (fields[col][line])
                d.text({kAppX[col] + 1, 0.5 + line * kRow, kAppW[col] - 2, kRow}, text(mov, fields[col][line]),
                       normal);
    d.text({kAppX[0] + 1, 0.5 + 4 * kRow, kAppW[0] - 2, kRow},
           [mov] { return flag(mov, "Evasa_sn") ? QStringLiteral("EVASA") : QString(); }, bold);
    setDetail(mov, std::move(d));

    // The technical report follows only an appointment that was printed
    // and is done: a report under nothing would belong to no band.
    Band &r = afterDetail;
    r.setHeight(5 * kRow + 1.5);
    r.printIf = [mov] { return flag(mov, "Appuntamento") && flag(mov, "Evasa_sn"); };
    r.rule({0, 0.5, kWidth, 0});
    r.label({1, 0.5, 40, kRow}, QStringLiteral("Rapporto tecnico:"), heading);
    for (int n = 1; n <= 4; ++n) {
        static const char *const rapp[] = {"Rapp1", "Rapp2", "Rapp3", "Rapp4"};
        r.text({10, 0.5 + n * kRow, kWidth - 11, kRow}, text(mov, rapp[n - 1]), normal);
    }
    r.rule({0, 0.5 + 5 * kRow, kWidth, 0});
    addWebFooter(pageFooter);
}

// --- work sheet ---------------------------------------------------------------------

namespace {
constexpr qreal kLineX[] = {0, 85, 125, 145, 170};
constexpr qreal kLineW[] = {85, 40, 20, 25, 20};
} // namespace

TPrn_fogliolavoro::TPrn_fogliolavoro(store::Tdm &dm) : m_dm(dm)
{
    setMargins(10, 10, 10, 10);
    store::Cursor *mov = m_dm.Tabmov;
    const QFont caption = arial(8, true), normal = arial(9), big = arial(18, true);

    Band &h = pageHeader;
    qreal y = 0;
    h.label({0, y, kWidth, 10}, QStringLiteral("Foglio di lavoro"), big, Qt::AlignHCenter | Qt::AlignVCenter);
    y += 12;
    // One framed area: its caption, then its values one beside the other
    // on as many lines as the list says.
    auto area = [&](const QString &name, const QList<QList<const char *>> &lines) {
        const qreal height = kRow * (1 + lines.size()) + 1;
        h.frame({0, y, kWidth, height});
        h.label({1, y + 0.5, kWidth - 2, kRow}, name, caption);
        qreal ly = y + 0.5 + kRow;
        for (const auto &line : lines) {
            const qreal w = (kWidth - 4) / line.size();
            for (int i = 0; i < line.size(); ++i)
                h.text({3 + i * w, ly, w - 1, kRow}, text(mov, line[i]), normal);
            ly += kRow;
        }
        y += height + 1;
    };
    area(QStringLiteral("Tipo movimento:"), {{"tipo_mov"}});
    area(QStringLiteral("Data e Ora apertura movimento:"), {{"Data", "Ora"}});
    area(QStringLiteral("Data e Ora appuntamento:"), {{"Data_app", "Ora_app"}});
    area(QStringLiteral("Dati esercizio:"), {{"ragionesociale", "Piva"}, {"INDIRIZZO", "CAP", "COMUNE", "PROVINCIA"}});
    area(QStringLiteral("Tecnico e Misuratore:"), {{"cogn_no_idnumsig", "MATRICOLA_MS"}, {"logotipo_ms", "marchio_ms"}});
    area(QStringLiteral("Parlato con/Recapito urgente/accordi:"), {{"Parlato_con", "Rec_urgente"}, {"Accordi"}});
    area(QStringLiteral("Note:"), {{"Nota1"}, {"Nota2"}, {"Nota3"}, {"Nota4"}});
    const QString headings[] = {QStringLiteral("Descrizione"), QStringLiteral("Barcode"), QStringLiteral("Quantita"),
                                QStringLiteral("Prezzo"), QStringLiteral("Iva")};
    for (int col = 0; col < 5; ++col)
        h.label({kLineX[col] + 1, y, kLineW[col] - 2, kRow}, headings[col], caption);
    h.rule({0, y + kRow + 0.5, kWidth, 0});
    h.setHeight(y + kRow + 1);

    store::Cursor *lines = m_dm.Tablmov;
    Band d(kRow + 0.5);
    const char *const fields[] = {"Descrizione", "Barcode", "Qta", "Prezzo_vend", "Iva"};
    for (int col = 0; col < 5; ++col)
        d.text({kLineX[col] + 1, 0, kLineW[col] - 2, kRow}, text(lines, fields[col]), normal,
               col >= 2 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    setDetail(lines, std::move(d));

    Band &f = pageFooter;
    qreal fy = 0;
    f.rule({0, fy, kWidth, 0});
    f.label({1, fy + 0.5, 60, kRow}, QStringLiteral("Rapporto tecnico:"), caption);
    fy += 0.5 + kRow;
    for (const char *r : {"Rapp1", "Rapp2", "Rapp3", "Rapp4"}) {
        f.text({5, fy, kWidth - 6, kRow}, text(mov, r), normal);
        fy += kRow;
    }
    f.label({1, fy, 60, kRow}, QStringLiteral("Da inserire in fattura:"), caption);
    fy += kRow;
    for (const char *r : {"Da_fatt1", "Da_fatt2", "Da_fatt3", "Da_fatt4"}) {
        f.text({5, fy, kWidth - 6, kRow}, text(mov, r), normal);
        fy += kRow;
    }
    f.text({5, fy, 40, kRow}, text(mov, "Imp_fatt"), normal);
    f.text({46, fy, 20, kRow}, text(mov, "Iva_fatt"), normal);
    f.label({67, fy, kWidth - 68, kRow}, QStringLiteral("+ gli importi degli articoli usati e sopra elencati"), normal);
    fy += kRow + 8;
    const QString line(40, QLatin1Char('_'));
    f.label({0, fy, 90, kRow}, line, normal, Qt::AlignHCenter | Qt::AlignVCenter);
    f.label({100, fy, 90, kRow}, line, normal, Qt::AlignHCenter | Qt::AlignVCenter);
    fy += kRow;
    f.label({0, fy, 90, kRow}, QStringLiteral("firma tecnico"), caption, Qt::AlignHCenter | Qt::AlignVCenter);
    f.label({100, fy, 90, kRow}, QStringLiteral("firma cliente"), caption, Qt::AlignHCenter | Qt::AlignVCenter);
    f.setHeight(fy + kRow + 1);
}

} // namespace movements
