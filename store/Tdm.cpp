#include "Tdm.h"

#include "Log.h"
#include "StoreError.h"
#include "codfis.h"

namespace store {

namespace {
const QString kMoney = QStringLiteral("#,###,##0.00");
const QString kMoneyEdit = QStringLiteral("0.00");
const QString kTimeMask = QStringLiteral("90:00;1;_");
} // namespace

Cursor *Tdm::make(const char *name, const QString &table, DataSource **source, const char *sourceName)
{
    auto *c = new Cursor(this);
    c->setObjectName(QLatin1String(name));
    c->setTableName(table);
    m_order.push_back(c);
    if (source) {
        *source = new DataSource(c, this);
        (*source)->setObjectName(QLatin1String(sourceName));
    }
    return c;
}

Tdm::Tdm(QObject *parent)
    : QObject(parent)
{
    Tabimpostazioni = make("Tabimpostazioni", "impostazioni", &dsimpostazioni, "dsimpostazioni");
    tabtipo_pag = make("tabtipo_pag", "tipi_pagamento", &dstipo_pag, "dstipo_pag");
    Tab_tipodoc = make("Tab_tipodoc", "tipo_doc", &dstipodoc, "dstipodoc");
    Tabtipodoc2 = make("Tabtipodoc2", "tipo_doc", &dstipodoc2, "dstipodoc2");
    Tabcomuni = make("Tabcomuni", "COMUNI", &dscomuni, "dscomuni");
    Tabesercizio = make("Tabesercizio", "esercizio", &dsesercizio, "dsesercizio");
    Tab_ese2 = make("Tab_ese2", "esercizio", &dsese2, "dsese2");
    tabese3 = make("tabese3", "esercizio", &dsese3, "dsese3");
    TabFornitori = make("TabFornitori", "fornitori", &dsfornitori, "dsfornitori");
    Tabforn2 = make("Tabforn2", "fornitori", &dsforn2, "dsforn2");
    Tabms = make("Tabms", "ms", &dsms, "dsms");
    Tabsoggetto = make("Tabsoggetto", "soggetto_obbligato", &dssoggetto, "dssoggetto");
    TabLsogg = make("TabLsogg", "Lsoggetto_obbligato", &dslsogg, "dslsogg");
    Tabtecnico = make("Tabtecnico", "tecnici", &dstecnico, "dstecnico");
    Tabtipomov = make("Tabtipomov", "tipo_mov", &dstipomov, "dstipomov");
    Tabmov = make("Tabmov", "MOV", &dsMOV, "dsMOV");
    Tablmov = make("Tablmov", "Mov_articoli", &Dslmov, "Dslmov");
    Tabarticoli = make("Tabarticoli", "articoli", &dsart, "dsart");
    Tabmisurazioni = make("Tabmisurazioni", "misurazioni", &dsmisurazioni, "dsmisurazioni");
    c_esercizio = make("c_esercizio", "esercizio", &dsC_esercizio, "dsC_esercizio");
    Tabfile_fe = make("Tabfile_fe", "file_fe", &dsfile_fe, "dsfile_fe");
    Tabdoc = make("Tabdoc", "doc", &dsdoc, "dsdoc");
    Tablinee_doc = make("Tablinee_doc", "linee_doc", &dslinee_doc, "dslinee_doc");
    Tabdoc2 = make("Tabdoc2", "doc", &dsdoc2, "dsdoc2");
    tab_tipicontratti = make("tab_tipicontratti", "tipi_contratti", &ds_tipicontratti, "ds_tipicontratti");
    Tabcontratti = make("Tabcontratti", "ele_contratti", &dscontratti, "dscontratti");
    Tablcontratti = make("Tablcontratti", "LINEE_CONTRATTI", &dslcontratti, "dslcontratti");
    Tabstringa_finale = make("Tabstringa_finale", "stringa_finale", &dsstringa_finale, "dsstringa_finale");
    Tabtrasporto = make("Tabtrasporto", "trasporto_mezzo", &dstrasporto, "dstrasporto");
    Tabaspetto = make("Tabaspetto", "aspetto_esteriore", &dsaspetto, "dsaspetto");
    Tabcausale = make("Tabcausale", "causale_trasporto", &dscausale, "dscausale");
    Tabvarie_ann = make("Tabvarie_ann", "varie_annotazioni", &dsvarie_ann, "dsvarie_ann");
    Tabvettore = make("Tabvettore", "vettore", &dsvettore, "dsvettore");
    Tabdiciture = make("Tabdiciture", "diciture_tipiche", &dsdiciture, "dsdiciture");

    Tab_mis = new Cursor(this);
    Tab_mis->setObjectName(QStringLiteral("Tab_mis"));
    Tab_mis->setTableName(QStringLiteral("misurazioni"));

    declareFields();
    installRules();
}

Tdm::~Tdm()
{
    closeArchive();
}

void Tdm::setMoneyFormats(Cursor *cursor, const QStringList &fields)
{
    for (const QString &name : fields) {
        Field *f = cursor->fieldByName(name);
        f->setDisplayFormat(kMoney);
        f->setEditFormat(kMoneyEdit);
    }
}

void Tdm::declareFields()
{
    // Index choices.
    for (Cursor *c : {Tabesercizio, Tab_ese2, tabese3, c_esercizio, TabFornitori})
        c->setIndexName(QStringLiteral("rs_index"));
    Tabms->setIndexName(QStringLiteral("indice1"));
    Tabtecnico->setIndexName(QStringLiteral("indice1"));
    TabLsogg->setIndexName(QStringLiteral("id_sogg_index"));
    Tabmov->setIndexName(QStringLiteral("data_ora_index"));
    Tablmov->setIndexName(QStringLiteral("mov_index"));
    Tabarticoli->setIndexFieldNames(QStringLiteral("Descrizione"));
    Tabmisurazioni->setIndexFieldNames(QStringLiteral("data_fine"));
    Tabdoc->setIndexFieldNames(QStringLiteral("Id_tipodoc;Numero_doc"));
    Tabdoc2->setIndexFieldNames(QStringLiteral("Id_tipodoc;Numero_doc"));
    Tablinee_doc->setIndexName(QStringLiteral("doc_index"));
    Tabcontratti->setIndexFieldNames(QStringLiteral("VAL_AL"));
    Tablcontratti->setIndexName(QStringLiteral("id_elenco_index"));
    for (Cursor *c : {Tabstringa_finale, Tabtrasporto, Tabaspetto, Tabcausale, Tabvarie_ann, Tabvettore, Tabdiciture})
        c->setIndexName(QStringLiteral("descr_index"));

    // Master-detail links.
    TabLsogg->setMasterSource(dssoggetto, QStringLiteral("Id_sogg_obbl"));
    Tablmov->setMasterSource(dsMOV, QStringLiteral("Id"));
    Tablinee_doc->setMasterSource(dsdoc, QStringLiteral("Id"));
    Tablcontratti->setMasterSource(dscontratti, QStringLiteral("ID"));

    // Cursors that declare every field of their table.
    for (Cursor *c : m_order)
        if (c != tabese3 && c != Tabtipodoc2)
            c->addAllFields();

    // tabese3 declares the fields up to Giorno_chiusura only, and the tax
    // code that a private client's documents carry in place of a P.IVA.
    for (const FieldDef &f : tabese3->tableDef()->fields) {
        tabese3->addField(f.name);
        if (f.name == QLatin1String("Giorno_chiusura"))
            break;
    }
    tabese3->addField(QStringLiteral("Cf"));
    // Tabtipodoc2 declares Default second.
    Tabtipodoc2->addField(QStringLiteral("Id"));
    Tabtipodoc2->addField(QStringLiteral("Default"));
    for (const FieldDef &f : Tabtipodoc2->tableDef()->fields)
        Tabtipodoc2->addField(f.name);
    // The probe declares misurazioni without Id_mov and PIVA.
    for (const FieldDef &f : Tab_mis->tableDef()->fields)
        if (f.name != QLatin1String("Id_mov") && f.name != QLatin1String("PIVA"))
            Tab_mis->addField(f.name);

    // Lookups, through cursors that open before the one declaring them.
    Tabtecnico->addLookupField(QStringLiteral("al_sigillo"), FieldType::String, 30, QStringLiteral("Id_sogg"), TabLsogg,
                               QStringLiteral("Id_Lsogg"), QStringLiteral("Id_al_sigillo"));
    Tabmov->addLookupField(QStringLiteral("ragionesociale"), FieldType::String, 120, QStringLiteral("ID_ESERCIZIO"),
                           Tabesercizio, QStringLiteral("Id_esercizio"), QStringLiteral("Ragione_sociale"));
    Tabmov->addLookupField(QStringLiteral("tipo_mov"), FieldType::String, 120, QStringLiteral("Id_tipomov"), Tabtipomov,
                           QStringLiteral("Id"), QStringLiteral("Descrizione"));
    Tabarticoli->addLookupField(QStringLiteral("ragione_sociale"), FieldType::String, 120, QStringLiteral("Id_esercizio"),
                                Tab_ese2, QStringLiteral("Id_esercizio"), QStringLiteral("Ragione_sociale"));
    Tabarticoli->addLookupField(QStringLiteral("ms"), FieldType::String, 80, QStringLiteral("Id_ms"), Tabms,
                                QStringLiteral("Id_ms"), QStringLiteral("Denominazione_ms"));
    Tabarticoli->addLookupField(QStringLiteral("rs_forn"), FieldType::String, 100, QStringLiteral("Id_fornitore"),
                                Tabforn2, QStringLiteral("Id_fornitore"), QStringLiteral("Ragione_sociale"));
    Tabcontratti->addLookupField(QStringLiteral("rag_sociale"), FieldType::String, 60, QStringLiteral("ID_CLIENTE"),
                                 Tabesercizio, QStringLiteral("Id_esercizio"), QStringLiteral("Ragione_sociale"));
    Tabcontratti->addLookupField(QStringLiteral("tipo_contratto"), FieldType::String, 30, QStringLiteral("ID_CONTRATTO"),
                                 tab_tipicontratti, QStringLiteral("Id"), QStringLiteral("Nome_contratto"));
    Tabdoc->addLookupField(QStringLiteral("r_ditta"), FieldType::String, 150, QStringLiteral("Id_cliente"), tabese3,
                           QStringLiteral("Id_esercizio"), QStringLiteral("Ragione_sociale"));
    Tabdoc->addLookupField(QStringLiteral("descr_tipodoc"), FieldType::String, 25, QStringLiteral("Id_tipodoc"),
                           Tabtipodoc2, QStringLiteral("Id"), QStringLiteral("Descrizione"));
    // The name of the document's current electronic invoice file; empty
    // while it has none. Rows of a file still being written, or written
    // before the current one, are not the document's file.
    Tabfile_fe->setIndexName(QStringLiteral("id_doc_index"));
    Tabfile_fe->setFilter(QStringLiteral("[Stato]='S'"));
    Tabfile_fe->setFiltered(true);
    Tabdoc->addLookupField(QStringLiteral("fattura_el"), FieldType::String, 40, QStringLiteral("Id"), Tabfile_fe,
                           QStringLiteral("Id_doc"), QStringLiteral("Nome_file"));
    // Where that file stands with the exchange system, as its receipts say.
    Tabdoc->addLookupField(QStringLiteral("stato_sdi"), FieldType::String, 250, QStringLiteral("Id"), Tabfile_fe,
                           QStringLiteral("Id_doc"), QStringLiteral("Esito_sdi"));

    // Calculated fields of movements; the record rules compute them.
    Tabmov->addCalculatedField(QStringLiteral("marchio_ms"), FieldType::String, 50);
    Tabmov->addCalculatedField(QStringLiteral("denom_ms"), FieldType::String, 80);
    Tabmov->addCalculatedField(QStringLiteral("logotipo_ms"), FieldType::String, 2);
    Tabmov->addCalculatedField(QStringLiteral("cogn_no_idnumsig"), FieldType::String, 120);
    Tabmov->addCalculatedField(QStringLiteral("id_al_num"), FieldType::String, 8);
    // A document line's total as the printed document shows it, unit amount
    // times quantity; a descriptive line has none.
    Tablinee_doc->addCalculatedField(QStringLiteral("Totale_riga"), FieldType::Float);
    Tablinee_doc->onCalcFields = [](Cursor &c) {
        auto f = [&c](const char *name) { return c.fieldByName(QLatin1String(name)); };
        if (f("Xtotale")->asBoolean() && !f("ImportoE")->isNull() && !f("Quantita")->isNull())
            f("Totale_riga")->setValue(f("ImportoE")->asFloat() * f("Quantita")->asFloat());
    };

    // Formats.
    Tabmov->fieldByName(QStringLiteral("Ora"))->setEditMask(kTimeMask);
    Tabmov->fieldByName(QStringLiteral("Ora_app"))->setEditMask(kTimeMask);
    setMoneyFormats(Tabmov, {QStringLiteral("Imp_fatt")});
    setMoneyFormats(Tabarticoli, {QStringLiteral("Prezzo_acq"), QStringLiteral("Prezzo_vend"), QStringLiteral("Prezzo_ass")});
    setMoneyFormats(Tabcontratti, {QStringLiteral("IMPORTO")});
    const QStringList docMoney{QStringLiteral("Importo_docE"), QStringLiteral("Iva_docE"), QStringLiteral("Totale_docE"),
                               QStringLiteral("Iva1"), QStringLiteral("Iva2"), QStringLiteral("Iva3"), QStringLiteral("Iva4")};
    setMoneyFormats(Tabdoc, docMoney + QStringList{QStringLiteral("Spese_accE"), QStringLiteral("AccontoE")});
    setMoneyFormats(Tabdoc2, docMoney);
    setMoneyFormats(Tablinee_doc, {QStringLiteral("PrezzoE"), QStringLiteral("ImportoE"), QStringLiteral("Totale_riga")});
}

bool Tdm::openArchive(const QString &folder, QString *problem)
{
    // One guard over the whole sequence: the first failure ends it quietly.
    // Every cursor learns the folder before any opens: one left closed by a
    // failure can still be opened by a window that needs it, which then
    // reports its own table's error instead of showing nothing.
    Cursor *current = nullptr;
    try {
        for (Cursor *c : m_order) {
            current = c;
            c->setFolder(folder);
        }
        for (Cursor *c : m_order) {
            current = c;
            c->open();
        }
    } catch (const StoreError &e) {
        // The caller tells the user that the year cannot be opened; the
        // engine's reason goes to the log.
        qCWarning(lcStore) << "cannot open the archive in" << folder << ":" << e.message();
        if (problem)
            *problem = (current ? current->tableName() + QStringLiteral(": ") : QString()) + e.message();
        return false;
    }
    return true;
}

void Tdm::closeArchive()
{
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it)
        (*it)->close();
    Tab_mis->close();
}

Tcodfis *Tdm::codfis1() const
{
    return m_codfis1 ? m_codfis1.data() : m_ownCodfis;
}

void Tdm::setCodfis1(Tcodfis *calculator)
{
    m_codfis1 = calculator;
}

Cursor *Tdm::cursor(const QString &name) const
{
    for (Cursor *c : m_order)
        if (c->objectName() == name)
            return c;
    return name == QLatin1String("Tab_mis") ? Tab_mis : nullptr;
}

} // namespace store
