#pragma once

#include "Cursor.h"
#include "DataSource.h"

#include <QObject>
#include <vector>

// The data module: every shared cursor of the year archive with its data
// source, persistent fields, lookups, calculated fields and master-detail
// links. It lives for the whole run; its cursors open together when a year
// is chosen and close together at the end.

namespace store {

class Tdm : public QObject
{
    Q_OBJECT
public:
    explicit Tdm(QObject *parent = nullptr);
    ~Tdm() override;

    // Sets every cursor's folder and opens them in order. The first cursor
    // that fails stops the sequence without a message: it and every later
    // one stay closed. Returns whether all of them opened.
    bool openArchive(const QString &folder);
    void closeArchive();
    // The cursors in the order they open.
    const std::vector<Cursor *> &cursors() const { return m_order; }
    Cursor *cursor(const QString &name) const;

    // Cursors, in opening order, and their data sources.
    Cursor *Tabimpostazioni, *tabtipo_pag, *Tab_tipodoc, *Tabtipodoc2, *Tabcomuni, *Tabesercizio, *Tab_ese2,
        *tabese3, *TabFornitori, *Tabforn2, *Tabms, *Tabsoggetto, *TabLsogg, *Tabtecnico, *Tabtipomov, *Tabmov,
        *Tablmov, *Tabarticoli, *Tabmisurazioni, *c_esercizio, *Tabdoc, *Tablinee_doc, *Tabdoc2,
        *tab_tipicontratti, *Tabcontratti, *Tablcontratti, *Tabstringa_finale, *Tabtrasporto, *Tabaspetto,
        *Tabcausale, *Tabvarie_ann, *Tabvettore, *Tabdiciture;
    // The probe that proves a year folder is usable; not opened with the rest.
    Cursor *Tab_mis;

    DataSource *dsimpostazioni, *dstipo_pag, *dstipodoc, *dstipodoc2, *dscomuni, *dsesercizio, *dsese2, *dsese3,
        *dsfornitori, *dsforn2, *dsms, *dssoggetto, *dslsogg, *dstecnico, *dstipomov, *dsMOV, *Dslmov, *dsart,
        *dsmisurazioni, *dsC_esercizio, *dsdoc, *dslinee_doc, *dsdoc2, *ds_tipicontratti, *dscontratti,
        *dslcontratti, *dsstringa_finale, *dstrasporto, *dsaspetto, *dscausale, *dsvarie_ann, *dsvettore,
        *dsdiciture;

private:
    Cursor *make(const char *name, const QString &table, DataSource **source, const char *sourceName);
    void declareFields();
    void setMoneyFormats(Cursor *cursor, const QStringList &fields);

    std::vector<Cursor *> m_order;
};

} // namespace store
