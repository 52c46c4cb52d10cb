#include "TPrn_articoli.h"

#include "store/Tdm.h"

using reports::arial;
using reports::Band;

namespace {
// Columns in mm from the left margin; each holds a value of the first row
// over one of the second.
constexpr qreal kQtaX = 0, kQtaW = 15;
constexpr qreal kMsX = 15, kMsW = 40;
constexpr qreal kDescrX = 55, kDescrW = 75;
constexpr qreal kClientX = 130, kClientW = 60;
constexpr qreal kWidth = 190;
constexpr qreal kRow = 5;
} // namespace

TPrn_articoli::TPrn_articoli(store::Tdm &dm)
    : m_dm(dm), m_printedAt(QDateTime::currentDateTime())
{
    setMargins(10, 10, 10, 10);
    buildTitle();
    buildDetail();
}

QString TPrn_articoli::titleText(const QDateTime &at)
{
    return QStringLiteral("Elenco Articoli in data :") + QLatin1Char(' ')
        + at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

void TPrn_articoli::buildTitle()
{
    Band &t = title;
    t.setHeight(30);
    const QFont big = arial(16, true), small = arial(7), heading = arial(8, true);
    t.text({0, 0, kWidth, 9}, [this] { return titleText(m_printedAt); }, big);
    t.text({0, 10, kWidth, 5}, [this] {
        const store::Cursor *articles = m_dm.Tabarticoli;
        return articles->filtered() ? articles->filter() : QString();
    }, small);
    t.label({kMsX + 1, 18, kMsW - 2, kRow}, QStringLiteral("ms"), heading);
    t.label({kDescrX + 1, 18, kDescrW - 2, kRow}, QStringLiteral("Descrizioni"), heading);
    t.label({kClientX + 1, 18, kClientW - 2, kRow}, QStringLiteral("Ragione sociale cliente"), heading);
    t.label({kQtaX + 1, 18 + kRow, kQtaW - 2, kRow}, QStringLiteral("qta"), heading);
    t.label({kMsX + 1, 18 + kRow, kMsW - 2, kRow}, QStringLiteral("Matricola"), heading);
    t.label({kDescrX + 1, 18 + kRow, kDescrW - 2, kRow}, QStringLiteral("Barcode"), heading);
    t.label({kClientX + 1, 18 + kRow, kClientW - 2, kRow}, QStringLiteral("Sotto contratto"), heading);
    t.rule({0, 29.5, kWidth, 0});
}

void TPrn_articoli::buildDetail()
{
    Band d(2 * kRow + 1);
    const QFont normal = arial(8);
    store::Cursor *articles = m_dm.Tabarticoli;
    auto field = [articles](const char *name) {
        return [articles, name] { return articles->fieldByName(QLatin1String(name))->asString(); };
    };
    d.frame({0, 0.5, kWidth, 2 * kRow});
    d.text({kQtaX + 1, 0.5, kQtaW - 2, kRow}, field("Qta"), normal, Qt::AlignRight | Qt::AlignVCenter);
    d.text({kMsX + 1, 0.5, kMsW - 2, kRow}, field("ms"), normal);
    d.text({kDescrX + 1, 0.5, kDescrW - 2, kRow}, field("Descrizione"), normal);
    d.text({kClientX + 1, 0.5, kClientW - 2, kRow}, field("ragione_sociale"), normal);
    d.text({kMsX + 1, 0.5 + kRow, kMsW - 2, kRow}, field("Matricola"), normal);
    d.text({kDescrX + 1, 0.5 + kRow, kDescrW - 2, kRow}, field("Barcode"), normal);
    d.text({kClientX + 1, 0.5 + kRow, kClientW - 2, kRow}, [articles] {
        return articles->fieldByName(QStringLiteral("Assistenza_sn"))->asBoolean() ? QStringLiteral("SI")
                                                                                  : QStringLiteral("NO");
    }, normal);
    setDetail(articles, std::move(d));
}
