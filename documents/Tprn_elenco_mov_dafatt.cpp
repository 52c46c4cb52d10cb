/*
 * Prints the movements still to be invoiced through two cursors of its own: table MOV under the
 * invoicing filter, and its articles in Mov_articoli, which follow the current movement through a
 * master source on its Id. Each movement is a numbered detail band with client, address, the four
 * invoicing texts, amount and VAT, and, when Rip_art_fatt is set, movement type, meter and serial.
 * Its articles print in a 5 mm sub-detail band. openViews must run before printing and closeViews
 * after. Client, type and meter are looked up in the data module's shared tables.
 */
#include "Tprn_elenco_mov_dafatt.h"

#include "Invoicing.h"
#include "store/DataSource.h"
#include "store/Tdm.h"
#include "store/Values.h"

using reports::arial;
using reports::Band;

namespace {
const QString kMoneyFormat = QStringLiteral("#,###,##0.00");
}

Tprn_elenco_mov_dafatt::Tprn_elenco_mov_dafatt(store::Tdm &dm) : m_dm(dm)
{
    setMargins(10, 10, 10, 10);
    m_movements = std::make_unique<store::Cursor>();
    m_movements->setTableName(QStringLiteral("MOV"));
    auto *movementsSource = new store::DataSource(m_movements.get(), m_movements.get());
    m_articles = std::make_unique<store::Cursor>();
    m_articles->setTableName(QStringLiteral("Mov_articoli"));
    m_articles->setIndexName(QStringLiteral("mov_index"));
    // The articles follow the current movement under mov_index, matched on the movement's Id.
    m_articles->setMasterSource(movementsSource, QStringLiteral("Id"));

    const QFont small = arial(6), normal = arial(8), big = arial(12), bold12 = arial(12, true);
    title.setHeight(16);
    // The numbers start again whenever the list is laid out anew.
    title.beforePrint = [this] { m_number = 0; };
    title.label({0, 0, 120, 7}, QStringLiteral("Elenco movimenti da fatturare:"), big);
    title.label({0, 10, 40, 4}, QStringLiteral("Dati esercizio:"), small);
    title.label({40, 10, 40, 4}, QStringLiteral("Dati misuratore:"), small);
    title.label({100, 10, 40, 4}, QStringLiteral("Cosa fatturare:"), small);

    Band detail(34);
    // Each movement bumps the counter before it prints, so the first one shows 1.
    detail.beforePrint = [this] { ++m_number; };
    detail.text({0, 0, 12, 7}, [this] { return QString::number(m_number); }, bold12);
    detail.text({12, 0, 86, 7}, [this] { return lookup(m_dm.Tabesercizio, "Id_esercizio", "ID_ESERCIZIO", "Ragione_sociale"); },
                arial(10, true));
    detail.text({0, 8, 98, 5},
                [this] {
                    return QStringList{movText("CAP"), movText("PROVINCIA"), movText("COMUNE"), movText("INDIRIZZO")}.join(
                        QLatin1Char(' '));
                },
                normal);
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "Da_fatt" + QByteArray::number(i + 1);
        // Da_fatt1 to Da_fatt4 sit at y 0, 4.5, 9 and 13.5. The fourth stops at 100 + 56 = 156 to
        // share its row with the amount at 156 and the VAT at 180.
        detail.text({100, qreal(i * 4.5), i == 3 ? 56.0 : 90.0, 4.5},
                    [this, name] { return movText(name.constData()); }, normal);
    }
    detail.text({156, 13.5, 22, 4.5},
                [this] {
                    const store::Field *f = m_movements->fieldByName(QStringLiteral("Imp_fatt"));
                    return f->isNull() ? QString() : store::formatNumber(f->asFloat(), kMoneyFormat);
                },
                normal, Qt::AlignRight | Qt::AlignVCenter);
    detail.text({180, 13.5, 10, 4.5}, [this] { return movText("Iva_fatt"); }, normal, Qt::AlignRight | Qt::AlignVCenter);
    // carried(value) prints the value only when the movement's Rip_art_fatt is set; otherwise the
    // cell is blank.
    auto carried = [this](std::function<QString()> value) {
        return [this, value] {
            return m_movements->fieldByName(QStringLiteral("Rip_art_fatt"))->asBoolean() ? value() : QString();
        };
    };
    detail.text({0, 19, 60, 5}, carried([this] { return lookup(m_dm.Tabtipomov, "Id", "Id_tipomov", "Descrizione"); }),
                normal);
    detail.text({60, 19, 70, 5}, carried([this] { return lookup(m_dm.Tabms, "Id_ms", "ID_MS", "Denominazione_ms"); }),
                normal);
    detail.text({130, 19, 60, 5}, carried([this] { return movText("MATRICOLA_MS"); }), normal);
    detail.rule({0, 25, 190, 0});
    detail.label({0, 27, 40, 4}, QStringLiteral("Descrizione:"), small);
    detail.label({80, 27, 30, 4}, QStringLiteral("matricola:"), small);
    detail.label({125, 27, 15, 4}, QStringLiteral("qta:"), small);
    detail.label({140, 27, 30, 4}, QStringLiteral("prezzo vendita:"), small);
    detail.label({175, 27, 15, 4}, QStringLiteral("iva:"), small);
    // Detail height is 34 mm; the column labels at 27 + 4 end at 31.
    setDetail(m_movements.get(), detail);

    Band articles(5);
    auto art = [this](const char *name) {
        return [this, name] { return m_articles->fieldByName(QLatin1String(name))->asString(); };
    };
    articles.text({0, 0, 80, 5}, art("Descrizione"), normal);
    articles.text({80, 0, 45, 5}, art("Matricola"), normal);
    articles.text({125, 0, 15, 5}, art("Qta"), normal, Qt::AlignRight | Qt::AlignVCenter);
    articles.text({140, 0, 30, 5},
                  [this] {
                      const store::Field *f = m_articles->fieldByName(QStringLiteral("Prezzo_vend"));
                      return f->isNull() ? QString() : store::formatNumber(f->asFloat(), kMoneyFormat);
                  },
                  normal, Qt::AlignRight | Qt::AlignVCenter);
    articles.text({175, 0, 15, 5}, art("Iva"), normal, Qt::AlignRight | Qt::AlignVCenter);
    // Each article row prints under its movement through this sub-detail band.
    setSubDetail(m_articles.get(), articles);
}

Tprn_elenco_mov_dafatt::~Tprn_elenco_mov_dafatt()
{
    // The articles cursor hangs on the movements' source as its master, so it is released first.
    m_articles.reset();
    m_movements.reset();
}

void Tprn_elenco_mov_dafatt::openViews()
{
    const QString folder = m_dm.Tabdoc->folder();
    m_movements->setFolder(folder);
    m_articles->setFolder(folder);
    // The filter is set and switched on before opening, so the view opens already filtered.
    m_movements->setFilter(documents::kInvoicingFilter);
    m_movements->setFiltered(true);
    m_movements->open();
    m_articles->open();
    m_number = 0;
}

void Tprn_elenco_mov_dafatt::closeViews()
{
    // The articles close before the movements they follow.
    m_articles->close();
    m_movements->close();
}

QString Tprn_elenco_mov_dafatt::movText(const char *field) const
{
    return m_movements->fieldByName(QLatin1String(field))->asString();
}

QString Tprn_elenco_mov_dafatt::lookup(store::Cursor *table, const char *key, const char *movField,
                                       const char *result) const
{
    // A missing row prints nothing rather than the row another window left
    // the shared cursor on.
    const QVariant value = m_movements->fieldByName(QLatin1String(movField))->value();
    // movField holds the movement's key and key is the field the table is searched on; result is
    // read from the located row. locate moves the shared table's cursor.
    if (value.isNull() || !table->isOpen() || !table->locate(QLatin1String(key), value))
        return QString();
    return table->fieldByName(QLatin1String(result))->asString();
}
