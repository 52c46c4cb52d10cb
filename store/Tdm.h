#pragma once

#include "Cursor.h"
#include "DataSource.h"

#include <QObject>
#include <QPointer>
#include <vector>

// The data module: every shared cursor of the year archive with its data
// source, persistent fields, lookups, calculated fields and master-detail
// links, and the record rules that run whatever window or routine writes a
// row. It lives for the whole run; its cursors open together when a year is
// chosen and close together at the end.

namespace store {

class Tcodfis;

class Tdm : public QObject
{
    Q_OBJECT
public:
    explicit Tdm(QObject *parent = nullptr);
    ~Tdm() override;

    // Sets every cursor's folder and opens them in order. The first cursor
    // that fails stops the sequence without a message: it and every later
    // one stay closed. Returns whether all of them opened; on a failure
    // `problem` receives the table that could not be opened and the
    // engine's reason, for the caller's message.
    bool openArchive(const QString &folder, QString *problem = nullptr);
    void closeArchive();
    // The cursors in the order they open.
    const std::vector<Cursor *> &cursors() const { return m_order; }
    Cursor *cursor(const QString &name) const;

    // The one tax-code calculator of the run, which the technician rule
    // fills and runs. The module starts with one of its own, so the rules
    // work without a main window; the main window hands over the instance it
    // holds, which the module then uses without owning it. Handing over
    // nullptr, or destroying the handed-over one, goes back to the module's.
    Tcodfis *codfis1() const;
    void setCodfis1(Tcodfis *calculator);

    // Totals and VAT summary of the current Tabdoc row from its lines, as
    // every post of a line computes them; the document window runs it after
    // deleting a line, and keeping a document runs it once more. First the
    // line charging the stamp duty to the client is placed, moved last or
    // taken away as the stamp is due and the settings charge it (see
    // StampDuty.h), so it is part of the totals like any line. Leaves the
    // document stored and in edit state, and Tablinee_doc back on the line
    // it was on.
    void recomputeDocumentTotals();

    // Cursors, in opening order, and their data sources.
    Cursor *Tabimpostazioni, *tabtipo_pag, *Tab_tipodoc, *Tabtipodoc2, *Tabcomuni, *Tabesercizio, *Tab_ese2,
        *tabese3, *TabFornitori, *Tabforn2, *Tabms, *Tabsoggetto, *TabLsogg, *Tabtecnico, *Tabtipomov, *Tabmov,
        *Tablmov, *Tabarticoli, *Tabmisurazioni, *c_esercizio, *Tabdoc, *Tablinee_doc, *Tabdoc2,
        *tab_tipicontratti, *Tabcontratti, *Tablcontratti, *Tabstringa_finale, *Tabtrasporto, *Tabaspetto,
        *Tabcausale, *Tabvarie_ann, *Tabvettore, *Tabdiciture;
    // The current electronic invoice file of each document (rows of file_fe
    // with Stato "S"), which the document register shows beside it.
    Cursor *Tabfile_fe;
    // The probe that proves a year folder is usable; not opened with the rest.
    Cursor *Tab_mis;

    DataSource *dsimpostazioni, *dstipo_pag, *dstipodoc, *dstipodoc2, *dscomuni, *dsesercizio, *dsese2, *dsese3,
        *dsfornitori, *dsforn2, *dsms, *dssoggetto, *dslsogg, *dstecnico, *dstipomov, *dsMOV, *Dslmov, *dsart,
        *dsmisurazioni, *dsC_esercizio, *dsdoc, *dslinee_doc, *dsdoc2, *ds_tipicontratti, *dscontratti,
        *dslcontratti, *dsstringa_finale, *dstrasporto, *dsaspetto, *dscausale, *dsvarie_ann, *dsvettore,
        *dsdiciture, *dsfile_fe;

private:
    // The record rules (TdmRules.cpp): events and field-change handlers on
    // the cursors above, installed once by the constructor.
    void installRules();
    void installInsertRules();
    void installPostRules();
    void installFieldRules();
    void installMovementCalc();
    void deriveTechnician();
    void numberDocument();
    // The stamp duty line of the current document, as recomputeDocumentTotals
    // describes it; works on Tablinee_doc.
    void placeStampDuty();

    Cursor *make(const char *name, const QString &table, DataSource **source, const char *sourceName);
    void declareFields();
    void setMoneyFormats(Cursor *cursor, const QStringList &fields);

    std::vector<Cursor *> m_order;
    Tcodfis *m_ownCodfis = nullptr;
    QPointer<Tcodfis> m_codfis1;
    // Set while the stamp duty line is being placed: posting it must not
    // start the totals again from within themselves.
    bool m_placingStamp = false;
    // What the ID_TECNICO rule put in the movement's calculated fields; the
    // next calculation shows it once, then the technician's own values.
    struct TechnicianShown
    {
        bool pending = false;
        int movementId = 0;
        int technicianId = 0;
        QString name, sealId;
    } m_technicianShown;
};

} // namespace store
