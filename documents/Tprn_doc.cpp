/*
 * Lays out the printed document as four bands of the report base: a page header with the issuer,
 * addressee and column headings, a detail band tied to the document lines' cursor, a closing
 * summary with the VAT rows, totals, transport data and signature frames, and a page footer with
 * the page number. The constructor builds all four once. Every text item is a callback, so values
 * are read from the data module's current document row, its lines and the settings only when a
 * page is drawn. The decoded logo is kept in mutable members so the const callbacks can reuse it.
 */
#include "Tprn_doc.h"

#include "documents/EInvoice.h"

#include "store/Tdm.h"
#include "store/Values.h"

using reports::arial;
using reports::Band;

namespace {

// Columns of the line band, in mm from the left margin.
struct Column
{
    // The title, then x and width: each column starts where the previous one ends, and the last
    // ends at 182 + 13 = 195, the width of the frames and rules that close the headings and the
    // line band.
    const char *title;
    qreal x, width;
};
const Column kColumns[] = {
    {"Codice", 0, 14},      {"Descrizione", 14, 66}, {"UM", 80, 10},     {"Q/tà", 90, 14},  {"Prezzo ", 104, 20},
    {"Sconto", 124, 14},    {"Imp. unità", 138, 20}, {"Totale", 158, 24}, {"Iva", 182, 13},
};
// The column headings' frame runs from 49 to 55 mm, inside this height.
constexpr qreal kHeaderHeight = 56;
// 17 pixels at 96 per inch.
constexpr qreal kLineHeight = 17 * 25.4 / 96;
// Tall enough that 25 lines and the closing block share a page, 26 do not.
constexpr qreal kClosingHeight = 100;
// The footer's frame starts at 1 mm and is 6 tall, so it ends at 7, inside this height.
constexpr qreal kFooterHeight = 8;

// The pattern asks for grouped thousands and two decimals; line prices and document totals both
// use it through money().
const QString kMoneyFormat = QStringLiteral("#,###,##0.00");

QString money(double value)
{
    return store::formatNumber(value, kMoneyFormat);
}

QString plain(const store::Field *f)
{
    return f->asString(); // shortest form, decimal comma, no grouping
}

} // namespace

Tprn_doc::Tprn_doc(store::Tdm &dm)
    : m_dm(dm)
{
    setMargins(10, 10, 5, 10);
    // Only the layout is set up here; no field is read until a page is drawn.
    buildHeader();
    buildLines();
    buildClosing();
    buildFooter();
}

// Up to 25 lines take one page. Beyond that, the extra lines are counted in whole pages of 46,
// rounded up by adding 45 before dividing: 26 lines give 1 + 46/46 = 2; 71 give 1 + 91/46 = 2 (46
// on the first page, 25 with the closing block); 72 give 1 + 92/46 = 3.
int Tprn_doc::expectedPages(int lines)
{
    if (lines <= 25)
        return 1;
    return 1 + (lines - 25 + 45) / 46;
}

QString Tprn_doc::docText(const char *field) const
{
    // Reads the named field of the current document row as text, whatever its type.
    return m_dm.Tabdoc->fieldByName(QLatin1String(field))->asString();
}

QImage Tprn_doc::logo() const
{
    store::Cursor *settings = m_dm.Tabimpostazioni;
    // Without an open settings row there is no logo, and the null image lets the header give the
    // whole corner to the issuer data.
    if (!settings->isOpen() || settings->isEmpty())
        return QImage();
    // Decoded once for all the header's items and pages, again only when
    // the picture changed.
    const QByteArray bytes = settings->fieldByName(QStringLiteral("Logo_fatt"))->value().toByteArray();
    // The field is read on every call, but decoding happens only when its bytes differ. An empty
    // or unreadable picture yields a null image, which the header treats as no logo.
    if (bytes != m_logoBytes) {
        m_logoBytes = bytes;
        m_logo = QImage::fromData(bytes);
    }
    return m_logo;
}

QStringList Tprn_doc::issuerData() const
{
    store::Cursor *settings = m_dm.Tabimpostazioni;
    if (!settings->isOpen() || settings->isEmpty())
        return {};
    // Each setting as trimmed text, so a field of blanks counts as empty.
    auto text = [settings](const char *name) {
        return settings->fieldByName(QLatin1String(name))->asString().trimmed();
    };
    // Joins only the non-empty parts, so a missing piece leaves no stray separator: with Fe_cap
    // empty, the town line is just the comune and the bracketed province.
    auto joined = [](const QStringList &parts, const QString &glue) {
        QStringList kept;
        for (const QString &p : parts)
            if (!p.isEmpty())
                kept << p;
        return kept.join(glue);
    };
    // The company name comes first; a person is named by surname, then first name.
    QString name = text("Fe_denominazione");
    if (name.isEmpty())
        name = joined({text("Fe_cognome"), text("Fe_nome")}, QStringLiteral(" "));
    const QString street = joined({text("Fe_indirizzo"), text("Fe_numero_civico")}, QStringLiteral(", "));
    const QString province = text("Fe_provincia");
    const QString town = joined({text("Fe_cap"), text("Fe_comune"),
                                 province.isEmpty() ? QString() : QLatin1Char('(') + province + QLatin1Char(')')},
                                QStringLiteral(" "));
    // A company's codice fiscale is most often its partita IVA: then once.
    const QString vat = text("Fe_piva"), taxCode = text("Fe_codice_fiscale");
    QString ids;
    // The same code in both fields, or only a VAT number, gives one combined line; otherwise each
    // code present gets its own label, three spaces apart.
    if (!vat.isEmpty() && (taxCode.isEmpty() || taxCode == vat))
        ids = QStringLiteral("P. IVA e C.F.: ") + vat;
    else
        ids = joined({vat.isEmpty() ? QString() : QStringLiteral("P. IVA: ") + vat,
                      taxCode.isEmpty() ? QString() : QStringLiteral("C.F.: ") + taxCode},
                     QStringLiteral("   "));
    // All four empty means no issuer data. Otherwise the list always has exactly four entries,
    // some possibly empty, which the header reads by index 0 to 3.
    if (name.isEmpty() && street.isEmpty() && town.isEmpty() && ids.isEmpty())
        return {};
    return {name, street, town, ids};
}

QString Tprn_doc::docMoney(const char *field) const
{
    const store::Field *f = m_dm.Tabdoc->fieldByName(QLatin1String(field));
    // A null amount prints blank rather than a formatted zero.
    return f->isNull() ? QString() : money(f->asFloat());
}

void Tprn_doc::buildHeader()
{
    Band &h = pageHeader;
    h.setHeight(kHeaderHeight);
    const QFont normal = arial(8), bold8 = arial(8, true), bold10 = arial(10, true), small = arial(7);
    // The issuer: its logo and the fiscal data of the settings. Alone, the
    // logo keeps the whole corner; with the data, it leaves room for them
    // underneath. Without a logo the data are the heading.
    h.picture({0, 0, 70, 30}, [this] { return issuerData().isEmpty() ? logo() : QImage(); });
    // Both pictures cover the same corner, and exactly one of them returns the logo, chosen by
    // whether issuer data exist.
    h.picture({0, 0, 70, 18}, [this] { return issuerData().isEmpty() ? QImage() : logo(); });
    // issuerLine gives the callback for one of the four issuer lines. It prints nothing unless the
    // data exist and the logo's presence matches underLogo. So the large set (false) prints only
    // without a logo, the small set (true) only with one, and the two sets, which overlap near 18
    // mm, never print together.
    auto issuerLine = [this](int line, bool underLogo) {
        return [this, line, underLogo] {
            const QStringList data = issuerData();
            if (data.isEmpty() || logo().isNull() != !underLogo)
                return QString();
            return data.value(line);
        };
    };
    // Without a logo, the name is the 12-point heading and the other three lines follow at 8, 13
    // and 18 mm.
    h.text({0, 1, 105, 7}, issuerLine(0, false), arial(12, true));
    h.text({0, 8, 105, 5}, issuerLine(1, false), normal);
    h.text({0, 13, 105, 5}, issuerLine(2, false), normal);
    h.text({0, 18, 105, 5}, issuerLine(3, false), normal);
    // Under an 18 mm logo, the name sits at 18.5, street and town share one line at 22.5, and the
    // codes go at 26, all in smaller fonts.
    h.text({0, 18.5, 105, 4}, issuerLine(0, true), bold8);
    h.text({0, 22.5, 105, 3.5},
           [issuerLine] {
               const QString street = issuerLine(1, true)(), town = issuerLine(2, true)();
               // The " - " goes only between two non-empty parts, so a missing part leaves the
               // other alone.
               return street.isEmpty() || town.isEmpty() ? street + town : street + QStringLiteral(" - ") + town;
           },
           small);
    h.text({0, 26, 105, 3.5}, issuerLine(3, true), small);
    // Addressee box.
    h.frame({110, 0, 85, 32});
    h.label({112, 1, 80, 5}, QStringLiteral("Spettabile"), normal);
    h.text({112, 7, 80, 5}, [this] { return m_dm.Tabdoc->fieldByName(QStringLiteral("r_ditta"))->asString(); }, bold8);
    h.text({112, 13, 80, 5}, [this] { return docText("Indirizzo"); }, normal);
    // trimmed drops the space that an empty Cap or Provincia leaves at either end.
    h.text({112, 18, 80, 5},
           [this] { return QStringList{docText("Cap"), docText("Comune"), docText("Provincia")}.join(QLatin1Char(' ')).trimmed(); },
           normal);
    h.label({112, 24, 30, 5}, QStringLiteral("altra destinazione:"), small);
    h.text({140, 24, 54, 5}, [this] { return docText("Altra_dest"); }, normal);
    // Type, number and date; fiscal code and payment.
    h.text({0, 34, 100, 6}, [this] { return m_dm.Tabdoc->fieldByName(QStringLiteral("descr_tipodoc"))->asString(); }, bold10);
    h.label({0, 41, 10, 5}, QStringLiteral("N°. :"), normal);
    h.text({10, 41, 25, 5}, [this] { return docText("Numero_doc"); }, bold8);
    h.label({36, 41, 8, 5}, QStringLiteral("Del:"), normal);
    h.text({44, 41, 30, 5}, [this] { return docText("Data_doc"); }, bold8);
    h.label({110, 34, 22, 5}, QStringLiteral("P. Iva/C.F.:"), normal);
    h.text({132, 34, 62, 5}, [this] { return docText("Piva"); }, bold8);
    h.label({110, 41, 22, 5}, QStringLiteral("Pagamento:"), normal);
    h.text({132, 41, 62, 5}, [this] { return docText("Tipopagamento"); }, bold8);
    // Column headings.
    h.frame({0, 49, 195, 6});
    for (const Column &c : kColumns) {
        // Each label is inset by half a millimetre on both sides so its text keeps clear of the
        // rules.
        h.label({c.x + 0.5, 49, c.width - 1, 6}, QString::fromUtf8(c.title), small,
                Qt::AlignHCenter | Qt::AlignVCenter);
        // The frame already draws the left edge at 0.
        if (c.x > 0)
            h.rule({c.x, 49, 0, 6});
    }
}

void Tprn_doc::buildLines()
{
    // A local band, filled here and then moved into the report together with the lines' cursor
    // that supplies its fields.
    Band line(kLineHeight);
    const QFont small = arial(7), normal = arial(8);
    store::Cursor *lines = m_dm.Tablinee_doc;
    auto field = [lines](const char *name) { return lines->fieldByName(QLatin1String(name)); };
    // Xtotale marks a counted line. value() wraps the numeric cells so that a line without it
    // prints blanks there.
    auto counted = [field] { return field("Xtotale")->asBoolean(); };
    // A descriptive line prints code and text only.
    auto value = [counted](std::function<QString()> f) {
        return [counted, f = std::move(f)] { return counted() ? f() : QString(); };
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    line.text({0.5, 0, 13, kLineHeight}, [field] { return field("Id_articolo")->asString(); }, small);
    line.text({14.5, 0, 65, kLineHeight}, [field] { return field("Linea")->asString(); }, small);
    line.text({80.5, 0, 9, kLineHeight}, value([field] { return field("UM")->asString(); }), normal, right);
    line.text({90.5, 0, 13, kLineHeight}, value([field] { return plain(field("Quantita")); }), normal, right);
    line.text({104.5, 0, 19, kLineHeight}, value([field] { return money(field("PrezzoE")->asFloat()); }), normal, right);
    line.text({124.5, 0, 13, kLineHeight}, value([field] { return plain(field("ScontoP")); }), normal, right);
    line.text({138.5, 0, 19, kLineHeight}, value([field] { return money(field("ImportoE")->asFloat()); }), normal, right);
    // The total is computed for the print as unit amount times quantity, for example 12.50 × 4 =
    // 50.00, rather than read from a stored field.
    line.text({158.5, 0, 23, kLineHeight},
              value([field] { return money(field("ImportoE")->asFloat() * field("Quantita")->asFloat()); }), normal, right);
    line.text({182.5, 0, 12, kLineHeight}, value([field] { return plain(field("Iva_riga")); }), normal, right);
    // With no frame of its own, the line draws its verticals: one at each column start, plus the
    // outer edges at 0 and 195.
    for (const Column &c : kColumns)
        if (c.x > 0)
            line.rule({c.x, 0, 0, kLineHeight});
    line.rule({0, 0, 0, kLineHeight});
    line.rule({195, 0, 0, kLineHeight});
    setDetail(lines, std::move(line));
}

void Tprn_doc::buildClosing()
{
    Band &s = summary;
    s.setHeight(kClosingHeight);
    const QFont normal = arial(8), bold10 = arial(10, true), bold12 = arial(12, true), small = arial(7);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The closing block opens with a rule under the last line.
    s.rule({0, 0, 195, 0});
    // VAT summary: one row per rate slot; a slot without a rate (-1, or
    // never computed) is a blank row.
    s.frame({0, 2, 120, 26});
    s.label({2, 2.5, 40, 5}, QStringLiteral("Scorporo iva:"), small);
    for (int n = 1; n <= 4; ++n) {
        // y is 8, 13, 18 and 23 for slots 1 to 4, so the last row ends at 28, the bottom of the
        // frame that runs from 2 to 28.
        const qreal y = 3 + 5 * n;
        auto used = [this, n] {
            const store::Field *rate = m_dm.Tabdoc->fieldByName(QStringLiteral("Iva%1_").arg(n));
            return !rate->isNull() && rate->asFloat() != -1.0;
        };
        auto when = [used](std::function<QString()> f) {
            return [used, f = std::move(f)] { return used() ? f() : QString(); };
        };
        s.text({2, y, 8, 5}, when([] { return QStringLiteral("IVA"); }), normal);
        s.text({10, y, 10, 5}, when([this, n] { return plain(m_dm.Tabdoc->fieldByName(QStringLiteral("Iva%1_").arg(n))); }),
               normal, right);
        s.text({21, y, 4, 5}, when([] { return QStringLiteral("%"); }), normal);
        s.text({27, y, 20, 5}, when([] { return QStringLiteral("Imponibile: "); }), normal);
        // Slot n's taxable amount and tax are read from Imp{n} and Iva{n} through docMoney, so a
        // null amount prints blank.
        s.text({47, y, 25, 5}, when([this, n] { return docMoney(QStringLiteral("Imp%1").arg(n).toLatin1().constData()); }),
               normal, right);
        s.text({76, y, 14, 5}, when([] { return QStringLiteral("Imposta"); }), normal);
        s.text({90, y, 28, 5}, when([this, n] { return docMoney(QStringLiteral("Iva%1").arg(n).toLatin1().constData()); }),
               normal, right);
    }
    // Totals.
    s.label({124, 3, 30, 6}, QStringLiteral("Tot. imponibile"), normal);
    s.label({154, 3, 5, 6}, QStringLiteral("€"), normal);
    s.text({159, 3, 36, 6}, [this] { return docMoney("Importo_docE"); }, bold10, right);
    s.label({124, 11, 30, 6}, QStringLiteral("Tot. imposta:"), normal);
    s.label({154, 11, 5, 6}, QStringLiteral("€"), normal);
    s.text({159, 11, 36, 6}, [this] { return docMoney("Iva_docE"); }, bold10, right);
    s.label({124, 19, 30, 7}, QStringLiteral("Tot. Documento:"), normal);
    s.label({154, 19, 5, 7}, QStringLiteral("€"), normal);
    s.text({159, 19, 36, 7}, [this] { return docMoney("Totale_docE"); }, bold12, right);
    // Stringa_finale spans the full width, under the totals.
    s.text({0, 30, 195, 6}, [this] { return docText("Stringa_finale"); }, normal);
    // Transport block.
    s.label({0, 38, 64, 5}, QStringLiteral("Trasporto a mezzo:"), small);
    s.text({0, 43, 64, 5}, [this] { return docText("Trasporto_amezzo"); }, normal);
    s.label({65, 38, 64, 5}, QStringLiteral("Aspetto esteriore dei beni:"), small);
    s.text({65, 43, 64, 5}, [this] { return docText("Aspetto_esteriore_beni"); }, normal);
    s.label({130, 38, 65, 5}, QStringLiteral("Causale del Trasporto:"), small);
    s.text({130, 43, 65, 5}, [this] { return docText("Causale_trasporto"); }, normal);
    s.label({0, 50, 24, 5}, QStringLiteral("Data Trasporto:"), small);
    s.text({24, 50, 24, 5}, [this] { return docText("Data_trasporto"); }, normal);
    s.label({50, 50, 32, 5}, QStringLiteral("Ora inizio Trasporto:"), small);
    // Only hours and minutes of the stored time are shown.
    s.text({82, 50, 20, 5}, [this] { return m_dm.Tabdoc->fieldByName(QStringLiteral("Ora_trasporto"))->asTime().toString(QStringLiteral("HH:mm")); }, normal);
    s.label({0, 57, 24, 5}, QStringLiteral("N°. Colli:"), small);
    s.text({24, 57, 24, 5}, [this] { return docText("N_colli"); }, normal);
    s.label({50, 57, 32, 5}, QStringLiteral("Peso:"), small);
    s.text({82, 57, 40, 5}, [this] { return docText("Peso"); }, normal);
    // The three signature frames are 14 mm tall, at 50, 67 and 84; the last ends at 98, inside
    // kClosingHeight.
    s.frame({130, 50, 65, 14});
    s.label({131, 50, 63, 5}, QStringLiteral("Firma del Conducente:"), small);
    s.label({0, 67, 40, 5}, QStringLiteral("Variazioni o Annotazioni:"), small);
    s.text({0, 72, 125, 5}, [this] { return docText("Varie_annotazioni"); }, normal);
    // An invoice that owes the stamp duty says how it was paid.
    s.text({0, 77.5, 125, 5}, [this] { return stampDutyText(); }, small);
    s.frame({130, 67, 65, 14});
    s.label({131, 67, 63, 5}, QStringLiteral("Firma del Destinatario:"), small);
    s.label({0, 84, 14, 5}, QStringLiteral("Vettore:"), small);
    s.text({14, 84, 111, 5}, [this] { return docText("Vettore"); }, normal);
    s.label({0, 91, 24, 5}, QStringLiteral("Data Partenza:"), small);
    s.text({24, 91, 24, 5}, [this] { return docText("Data_partenza"); }, normal);
    s.label({50, 91, 32, 5}, QStringLiteral("Ora Partenza:"), small);
    s.text({82, 91, 20, 5}, [this] { return m_dm.Tabdoc->fieldByName(QStringLiteral("Ora_partenza"))->asTime().toString(QStringLiteral("HH:mm")); }, normal);
    s.frame({130, 84, 65, 14});
    s.label({131, 84, 63, 5}, QStringLiteral("Firma del Vettore:"), small);
}

QString Tprn_doc::stampDutyText() const
{
    const int id = m_dm.Tabdoc->fieldByName(QStringLiteral("Id"))->asInteger();
    // A row without a positive Id has no stamp duty to look up.
    if (id <= 0)
        return {};
    // The e-invoice logic, working on the document's folder, says whether the duty is due, its
    // amount and whether the client is charged; when the duty is not due, the result is empty.
    const documents::StampDuty stamp = documents::EInvoice(m_dm.Tabdoc->folder()).stampDutyOf(id);
    if (!stamp.due)
        return {};
    QString line = QStringLiteral("Imposta di bollo di € %1 assolta in modo virtuale ai sensi del D.M. 17/06/2014")
                       .arg(store::formatNumber(stamp.amount, QStringLiteral("#,##0.00")));
    if (stamp.charged)
        line += QStringLiteral(", addebitata al cliente");
    return line;
}

void Tprn_doc::buildFooter()
{
    Band &f = pageFooter;
    f.setHeight(kFooterHeight);
    const QFont normal = arial(8), bold = arial(9, true);
    f.frame({0, 1, 40, 6});
    f.label({2, 1, 15, 6}, QStringLiteral("Pagina:"), normal);
    // The page number comes from the page info at print time.
    f.pageText({17, 1, 20, 6}, [](const reports::PageInfo &p) { return QString::number(p.page); }, normal);
    // Every page but the last says the document goes on.
    f.pageText({140, 1, 55, 6},
               [](const reports::PageInfo &p) { return p.page < p.pages ? QStringLiteral("SEGUE ==>>") : QString(); },
               bold, Qt::AlignRight | Qt::AlignVCenter);
}
