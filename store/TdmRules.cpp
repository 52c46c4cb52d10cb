// The record rules of the data module: identifiers and defaults of new rows,
// checks and derivations when a field is written, the line total of a
// document line and the totals of its document, the calculated fields of a
// movement. They hang on the cursors' events, so they run whatever window or
// routine writes the row.

#include "Tdm.h"

#include "EInvoiceReads.h"
#include "Log.h"
#include "Messages.h"
#include "Query.h"
#include "StampDuty.h"
#include "StoreError.h"
#include "Utility.h"
#include "Values.h"
#include "codfis.h"

#include <algorithm>
#include <array>
#include <exception>
#include <map>

namespace store {

namespace {

Field *field(Cursor &c, const char *name)
{
    return c.fieldByName(QLatin1String(name));
}

void setIfEmpty(Cursor &c, const char *name, const QVariant &value)
{
    Field *f = field(c, name);
    if (f->isNull())
        f->setValue(value);
}

void numberIfEmpty(Cursor &c, const char *name, const char *idName)
{
    Field *f = field(c, name);
    if (f->isNull())
        f->setValue(Utility::nextId(c, QLatin1String(idName)));
}

// For steps whose failure must not stop the operation that triggered them,
// such as focusing an editor of a window that is not open. The failure is
// only logged: the rule that ran the step has nothing to tell the user.
template <typename Step>
void ignoringErrors(Step &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        qCWarning(lcStore) << "record rule step failed, going on:" << e.what();
    }
}

void say(const char *text)
{
    MessageService::instance().warning(QString::fromUtf8(text));
}

void focus(const char *window, const char *fieldName)
{
    ignoringErrors([&] { MessageService::instance().focusEditor(QLatin1String(window), QLatin1String(fieldName)); });
}

// Price times quantity less the discount percentage, to the cent. The cent is
// taken on the decimal amount the user sees, half away from zero, as
// invoices round.
double lineTotal(Cursor &line)
{
    const double price = field(line, "PrezzoE")->asFloat();
    const double quantity = field(line, "Quantita")->asFloat();
    const double discount = field(line, "ScontoP")->asFloat();
    const double gross = discount != 0 ? price * quantity - discount * (price * quantity) / 100 : quantity * price;
    return roundHalfAway(gross, 2);
}

} // namespace

void Tdm::installRules()
{
    m_ownCodfis = Tcodfis::createShared(this);
    installInsertRules();
    installPostRules();
    installFieldRules();
    installMovementCalc();
}

// ---- after insert ---------------------------------------------------------

void Tdm::installInsertRules()
{
    auto numbered = [](const char *name, const char *idName) {
        return [name, idName](Cursor &c) { numberIfEmpty(c, name, idName); };
    };
    Tabesercizio->afterInsert = numbered("Id_esercizio", "id_esercizio");
    Tabtecnico->afterInsert = numbered("Id_tecnico", "id_tecnico");
    Tabsoggetto->afterInsert = numbered("Id_sogg_obbl", "id_sogg_obbl");
    Tabms->afterInsert = numbered("Id_ms", "id_ms");
    TabFornitori->afterInsert = numbered("Id_fornitore", "id_fornitore");
    Tabtipodoc2->afterInsert = numbered("Id", "id");
    for (Cursor *c : {Tabstringa_finale, Tabtrasporto, Tabaspetto, Tabcausale, Tabvarie_ann, Tabvettore, Tabdiciture})
        c->afterInsert = numbered("Id", "id");

    // A qualification always belongs to the obligated subject being shown.
    TabLsogg->afterInsert = [this](Cursor &c) {
        numberIfEmpty(c, "Id_Lsogg", "id_lsogg");
        field(c, "Id_sogg")->setValue(field(*Tabsoggetto, "Id_sogg_obbl")->value());
    };

    // A verification record created while its movement is being entered
    // becomes that movement's record; a movement in browse state refuses the
    // write, and then it keeps the record it has.
    Tabmisurazioni->afterInsert = [this](Cursor &c) {
        numberIfEmpty(c, "ID_MISURAZIONI", "Id_misurazioni");
        const QVariant id = field(c, "ID_MISURAZIONI")->value();
        ignoringErrors([&] {
            Field *link = field(*Tabmov, "ID_MISURAZIONI");
            if (link->isNull())
                link->setValue(id);
        });
    };

    Tabmov->afterInsert = [](Cursor &c) {
        numberIfEmpty(c, "Id", "id");
        setIfEmpty(c, "Appuntamento", false);
        setIfEmpty(c, "Gia_fatt_sn", false);
        setIfEmpty(c, "Rip_art_fatt", false);
    };

    Tabarticoli->afterInsert = [this](Cursor &c) {
        setIfEmpty(c, "Assistenza_sn", false);
        setIfEmpty(c, "Giacenza_sn", false);
        setIfEmpty(c, "VF", false);
        setIfEmpty(c, "Id_esercizio", -1);
        Field *vatDefault = field(*Tabimpostazioni, "Iva_default");
        if (!vatDefault->isNull())
            setIfEmpty(c, "Iva", vatDefault->value());
    };

    Tabcontratti->afterInsert = [this](Cursor &c) {
        Field *vatDefault = field(*Tabimpostazioni, "Iva_default");
        if (!vatDefault->isNull())
            setIfEmpty(c, "IVA", vatDefault->value());
    };

    // A document is stored as soon as it is created, so its lines have an
    // identifier to hang on while the user is still filling it in.
    Tabdoc->afterInsert = [](Cursor &c) {
        numberIfEmpty(c, "Id", "id");
        setIfEmpty(c, "PagataSNP", QStringLiteral("N"));
        c.post();
        c.edit();
    };
}

// ---- before and after post -------------------------------------------------

void Tdm::installPostRules()
{
    Tabmov->beforePost = [](Cursor &c) {
        setIfEmpty(c, "Evasa_sn", false);
        setIfEmpty(c, "Da_fatt_sn", false);
        setIfEmpty(c, "Fatt_sn", false);
    };
    Tabarticoli->beforePost = [](Cursor &c) { numberIfEmpty(c, "Id", "id"); };
    Tabtipomov->beforePost = [](Cursor &c) { numberIfEmpty(c, "Id", "id"); };
    Tab_tipodoc->beforePost = [](Cursor &c) { numberIfEmpty(c, "Id", "id"); };

    Tablinee_doc->beforePost = [](Cursor &c) {
        numberIfEmpty(c, "Id", "id");
        if (!field(c, "Xtotale")->asBoolean())
            return;
        const double quantity = field(c, "Quantita")->asFloat();
        // The unit amount is the total over the quantity: without a quantity
        // the line cannot count in the total, and is refused while the user
        // can still correct it.
        if (quantity == 0)
            throw StoreError(QStringLiteral("Impossibile confermare la riga: la quantità è zero o mancante. "
                                            "Inserire una quantità diversa da zero, oppure escludere la riga "
                                            "dal totale del documento."));
        const double total = lineTotal(c);
        field(c, "ImportoE")->setValue(total / quantity);
        field(c, "Totale_rigaE")->setValue(total);
    };

    Tabcomuni->afterPost = [](Cursor &c) { c.flush(); };
    Tablinee_doc->afterPost = [this](Cursor &) { recomputeDocumentTotals(); };
}

void Tdm::recomputeDocumentTotals()
{
    Cursor &lines = *Tablinee_doc;
    Cursor &doc = *Tabdoc;
    // With no document current the line belongs to none, and putting the
    // empty document cursor in edit state would start a new document.
    if (!doc.isEditing() && doc.bookmark() == 0)
        return;

    const Cursor::Bookmark here = lines.bookmark();
    lines.disableControls();
    struct Resume
    {
        Cursor &cursor;
        ~Resume() { cursor.enableControls(); }
    } resume{lines};

    if (m_placingStamp)
        return; // the stamp line's own post: the totals follow its placing
    {
        m_placingStamp = true;
        struct Placed
        {
            bool &flag;
            ~Placed() { flag = false; }
        } placed{m_placingStamp};
        placeStampDuty();
    }

    // Rate slots in order of first appearance, at most four distinct rates.
    std::array<int, 4> rates{-1, -1, -1, -1};
    for (lines.first(); !lines.eof(); lines.next()) {
        Field *rateField = field(lines, "Iva_riga");
        if (rateField->isNull())
            continue;
        const int rate = rateField->asInteger();
        if (std::find(rates.begin(), rates.end(), rate) != rates.end())
            continue;
        const auto freeSlot = std::find(rates.begin(), rates.end(), -1);
        if (freeSlot != rates.end())
            *freeSlot = rate;
    }

    // The VAT is due on the taxable amount of each rate: each rate's tax is
    // its taxable total × rate, to the cent, as the exchange system checks
    // it. Rounding each line's tax and adding them up drifts a cent away at
    // every few lines (ten lines of 1,07 at 22% would give 2,40 for 2,35).
    // All sums are in whole cents, so no binary remainder reaches them.
    std::array<qint64, 4> taxable{};
    std::map<int, qint64> taxableByRate; // every rate, those without a slot too
    qint64 totalTaxable = 0;
    for (lines.first(); !lines.eof(); lines.next()) {
        if (!field(lines, "Xtotale")->asBoolean())
            continue;
        const qint64 total = centsOf(lineTotal(lines));
        // A line without a rate is taxed at 0, so it also adds to the slot of
        // rate 0 when another line gave the document one.
        const int rate = field(lines, "Iva_riga")->asInteger();
        for (size_t k = 0; k < rates.size(); ++k)
            if (rates[k] == rate)
                taxable[k] += total;
        taxableByRate[rate] += total;
        totalTaxable += total;
    }
    std::array<qint64, 4> tax{};
    for (size_t k = 0; k < rates.size(); ++k)
        if (rates[k] != -1)
            tax[k] = vatCents(taxable[k], rates[k]);
    // A fifth rate has no slot but its tax is still due: the document's VAT
    // is the sum of the taxes of all its rates, which with at most four
    // rates is the sum of the slots.
    qint64 totalTax = 0;
    for (const auto &[rate, amount] : taxableByRate)
        totalTax += vatCents(amount, rate);

    auto euro = [](qint64 cents) { return double(cents) / 100; };
    if (doc.state() == Cursor::State::Browse)
        doc.edit();
    field(doc, "Totale_docE")->setValue(euro(totalTaxable + totalTax));
    field(doc, "Importo_docE")->setValue(euro(totalTaxable));
    field(doc, "Iva_docE")->setValue(euro(totalTax));
    for (int k = 0; k < 4; ++k) {
        const QString n = QString::number(k + 1);
        doc.fieldByName(QStringLiteral("Iva") + n)->setValue(euro(tax[size_t(k)]));
        doc.fieldByName(QStringLiteral("Iva") + n + QLatin1Char('_'))->setValue(double(rates[size_t(k)]));
        doc.fieldByName(QStringLiteral("Imp") + n)->setValue(euro(taxable[size_t(k)]));
    }
    doc.post();
    doc.edit();

    if (here != 0 && lines.bookmarkValid(here))
        lines.gotoBookmark(here);
}

void Tdm::placeStampDuty()
{
    Cursor &lines = *Tablinee_doc;
    Cursor &doc = *Tabdoc;
    // A line still being typed is posted by its own OK, which comes back here.
    if (lines.isEditing())
        return;
    const QString folder = doc.folder();
    bool invoice = false;
    {
        Query type;
        openDocumentTypeRow(type, folder, field(doc, "Id_tipodoc")->asInteger());
        invoice = !type.eof() && !field(type, "Tipo_fe")->asString().trimmed().isEmpty();
    }
    const StampDutySettings settings = readStampDutySettings(folder);

    // The charged line as it must stand: anything else of it is made again.
    auto standsRight = [&](Cursor &line) {
        return field(line, "Xtotale")->asBoolean() && field(line, "Linea")->asString() == kStampDutyWords &&
               field(line, "Quantita")->asFloat() == 1.0 &&
               centsOf(field(line, "PrezzoE")->asFloat()) == centsOf(settings.amount) &&
               field(line, "ScontoP")->asFloat() == 0.0 && !field(line, "Iva_riga")->isNull() &&
               field(line, "Iva_riga")->asInteger() == 0 &&
               field(line, "Natura")->asString().trimmed().toUpper() == settings.nature;
    };
    qint64 base = 0;        // cents outside VAT that count towards the threshold
    qint64 lastOther = 0;   // Id of the last line other than the stamp's
    qint64 stampId = 0;
    bool stampRight = false;
    QList<Cursor::Bookmark> stamps;
    for (lines.first(); !lines.eof(); lines.next()) {
        if (field(lines, "Tipo_calcolo")->asString() == kStampDutyLine) {
            stamps << lines.bookmark();
            stampId = field(lines, "Id")->asInteger();
            stampRight = standsRight(lines);
            continue;
        }
        lastOther = std::max<qint64>(lastOther, field(lines, "Id")->asInteger());
        // A line without a rate is taxed at 0, as the totals take it.
        if (!field(lines, "Xtotale")->asBoolean() || field(lines, "Iva_riga")->asInteger() != 0)
            continue;
        QString nature = field(lines, "Natura")->asString().trimmed().toUpper();
        if (nature.isEmpty())
            nature = settings.defaultNature;
        if (countsForStampDuty(nature))
            base += centsOf(lineTotal(lines));
    }
    const bool charge = invoice && settings.charged && settings.dueOn(base);
    // One line, the last, as the settings make it: the document already
    // charges the stamp, and saving it again changes nothing.
    if (charge && stamps.size() == 1 && stampRight && stampId > lastOther)
        return;
    for (const Cursor::Bookmark b : stamps) {
        lines.gotoBookmark(b);
        lines.deleteRow();
    }
    if (!charge)
        return;
    lines.append();
    field(lines, "Xtotale")->setValue(true);
    field(lines, "Tipo_calcolo")->setAsString(kStampDutyLine);
    field(lines, "Linea")->setAsString(kStampDutyWords);
    field(lines, "Quantita")->setValue(1.0);
    field(lines, "PrezzoE")->setValue(roundHalfAway(settings.amount, 2));
    field(lines, "ScontoP")->setValue(0.0);
    field(lines, "Iva_riga")->setValue(0);
    field(lines, "Natura")->setAsString(settings.nature);
    lines.post();
}

// ---- field changes -------------------------------------------------------

void Tdm::installFieldRules()
{
    // Partita IVA: a wrong one is reported and the user is taken back to it,
    // but the row can still be posted.
    // A client may be a private person, known by the codice fiscale alone:
    // its partita IVA may be left empty (the client window asks for one of
    // the two).
    auto checkVatNumber = [](const char *window, bool mayBeEmpty) {
        return [window, mayBeEmpty](Field &f) {
            if (Utility::PartitaIvaValida(f.asString()) || (mayBeEmpty && f.asString().isEmpty()))
                return;
            say("Errore P. Iva");
            focus(window, "Piva");
        };
    };
    field(*Tabesercizio, "Piva")->setOnChange(checkVatNumber("TesercizioForm", true));
    field(*TabFornitori, "Piva")->setOnChange(checkVatNumber("TfornitoriForm", false));
    field(*Tabsoggetto, "Piva")->setOnChange(checkVatNumber("Tsoggettoform", false));

    // Province and CAP follow the municipality; an unknown one leaves
    // neither behind from the previous municipality.
    auto placeMunicipality = [this](Field &f) {
        Cursor &c = *f.cursor();
        if (Tabcomuni->locate(QStringLiteral("comune"), f.value())) {
            field(c, "Provincia")->setValue(field(*Tabcomuni, "PROVINCIAI")->value());
            field(c, "Cap")->setValue(field(*Tabcomuni, "CAP")->value());
        } else {
            field(c, "Provincia")->clear();
            field(c, "Cap")->clear();
            say("Errore Sul Comune inserito");
        }
    };
    field(*Tabesercizio, "Comune")->setOnChange(placeMunicipality);
    field(*TabFornitori, "Comune")->setOnChange(placeMunicipality);

    auto provinceOf = [this](const char *provinceField) {
        return [this, provinceField](Field &f) {
            if (Tabcomuni->locate(QStringLiteral("comune"), f.value()))
                field(*f.cursor(), provinceField)->setValue(field(*Tabcomuni, "PROVINCIAI")->value());
        };
    };
    field(*Tabsoggetto, "PG_comune_fiscale")->setOnChange(provinceOf("PG_prov_fiscale"));
    field(*Tabsoggetto, "Pf_comune_nascita")->setOnChange(provinceOf("Pf_prov_nascita"));

    // A legal person is typed in the company editors, a natural person in the
    // personal ones; an open window follows the choice.
    field(*Tabsoggetto, "PG_PF")->setOnChange([](Field &f) {
        ignoringErrors([&] {
            const QString kind = f.asString();
            const char *const company[] = {"PG_denominazione", "PG_comune_fiscale"};
            const char *const person[] = {"PF_cognome", "PF_nome", "Pf_comune_nascita", "Pf_data_nascita", "PF_sesso"};
            MessageService &ui = MessageService::instance();
            auto set = [&](const char *name, bool locked) {
                ui.setEditorLocked(QStringLiteral("Tsoggettoform"), QLatin1String(name), locked);
            };
            if (kind.isEmpty()) {
                for (const char *n : company)
                    set(n, true);
                set("PG_prov_fiscale", true);
                for (const char *n : person)
                    set(n, true);
            } else if (kind == QLatin1String("0")) {
                for (const char *n : company)
                    set(n, false);
                for (const char *n : {"PF_cognome", "PF_nome", "Pf_comune_nascita", "Pf_prov_nascita",
                                      "Pf_data_nascita", "PF_sesso"})
                    set(n, true);
            } else if (kind == QLatin1String("1")) {
                for (const char *n : company)
                    set(n, true);
                set("PG_prov_fiscale", true);
                for (const char *n : person)
                    set(n, false);
            }
        });
    });

    for (const char *name : {"Cognome", "Nome", "Sesso", "Comune_nascita", "Id_nu_sigillo", "Data_nascita"})
        field(*Tabtecnico, name)->setOnChange([this](Field &) { deriveTechnician(); });

    // The calculator is not valid only when a derivation was cut short before
    // its computation: a code typed then cannot be trusted.
    field(*Tabtecnico, "Cf")->setOnChange([this](Field &f) {
        if (codfis1()->Valido())
            return;
        if (!f.isNull())
            say("Errore codice Fiscale");
        focus("TtecnicoForm", "Cf");
    });

    // Quarter of the verification from its end date; no date, no quarter.
    field(*Tabmisurazioni, "DATA_FINE")->setOnChange([](Field &f) {
        Field *quarter = field(*f.cursor(), "TRIMESTRE");
        const QDate end = f.asDate();
        if (!end.isValid())
            quarter->clear();
        else
            quarter->setValue(QString::number((end.month() - 1) / 3 + 1));
    });

    // The technician chosen for a movement is shown with the alphanumeric
    // identifier of his seal until the movement's next recalculation.
    field(*Tabmov, "ID_TECNICO")->setOnChange([this](Field &f) {
        if (!Tabtecnico->locate(QStringLiteral("Id_tecnico"), f.value()))
            return;
        m_technicianShown.pending = true;
        m_technicianShown.movementId = field(*Tabmov, "Id")->asInteger();
        m_technicianShown.technicianId = f.asInteger();
        m_technicianShown.name = field(*Tabtecnico, "Cogn_no_sigillo")->asString();
        m_technicianShown.sealId = field(*Tabtecnico, "al_sigillo")->asString().left(8);
    });

    field(*Tabdoc, "Id_tipodoc")->setOnChange([this](Field &) { numberDocument(); });

    field(*Tabdoc, "Id_cliente")->setOnChange([this](Field &f) {
        if (!tabese3->locate(QStringLiteral("Id_esercizio"), f.value()))
            return;
        for (const char *name : {"Piva", "Indirizzo", "Cap", "Comune", "Provincia"})
            field(*Tabdoc, name)->setValue(field(*tabese3, name)->value());
        // A private client has no partita IVA: the document's box, printed
        // as "P. Iva/C.F.:", carries its codice fiscale.
        if (field(*tabese3, "Piva")->asString().isEmpty())
            field(*Tabdoc, "Piva")->setValue(field(*tabese3, "Cf")->value());
    });
}

void Tdm::deriveTechnician()
{
    Cursor &t = *Tabtecnico;
    auto text = [&](const char *name) { return field(t, name)->asString(); };
    const QString space = QStringLiteral(" ");
    field(t, "Cogn_nome")->setValue(text("Cognome") + space + text("Nome"));
    field(t, "Cogn_no_sigillo")->setValue(text("Cognome") + space + text("Nome") + space + text("Id_nu_sigillo"));
    const QVariant birthPlace = field(t, "Comune_nascita")->value();
    if (Tabcomuni->locate(QStringLiteral("comune"), birthPlace))
        field(t, "Prov_nascita")->setValue(field(*Tabcomuni, "PROVINCIAI")->value());

    Tcodfis *calculator = codfis1();
    ignoringErrors([&] {
        calculator->setCodfis(QString());
        calculator->setNome(text("Nome"));
        calculator->setCognome(text("Cognome"));
        calculator->setSesso(text("Sesso") == QLatin1String("M") ? Tcodfis::M : Tcodfis::F);
        calculator->setData_Nascita(field(t, "Data_nascita")->asDate());
        // A birth place missing from the list gives no code, rather than one
        // built on the previous technician's municipality.
        calculator->setCodice_comune(Tabcomuni->locate(QStringLiteral("Comune"), birthPlace)
                                         ? field(*Tabcomuni, "CODICEFISC")->asString()
                                         : QString());
        calculator->Calcola();
        // A failed computation leaves its error code in the calculator, never
        // in Cf: an empty Cf keeps the technician from being confirmed.
        if (calculator->Valido() && calculator->lastError().isEmpty())
            field(t, "Cf")->setValue(calculator->codfis());
        else
            field(t, "Cf")->clear();
    });
}

void Tdm::numberDocument()
{
    // Tabdoc2 keeps this filter afterwards; other users of it set their own.
    Tabdoc2->applyFilter(QStringLiteral("[Id_tipodoc]=") + Filter::quote(field(*Tabdoc, "Id_tipodoc")->asString()));
    Tabdoc2->last(); // ordered by type, then number: the highest of the type
    const int next = Tabdoc2->isEmpty() ? 1 : field(*Tabdoc2, "Numero_doc")->asInteger() + 1;
    field(*Tabdoc, "Numero_doc")->setValue(next);
    Tabdoc->noteAllocated(QStringLiteral("Numero_doc"), next, {QStringLiteral("Id_tipodoc")});
}

// ---- calculated fields of a movement ------------------------------------------

void Tdm::installMovementCalc()
{
    // The searches move Tabms and Tabtecnico. One of them being edited (the
    // technicians window opens over a movement) is left alone: a search would
    // post or drop that pending row and put the window on another one. The
    // fields then stay empty for that calculation.
    Tabmov->onCalcFields = [this](Cursor &c) {
        ignoringErrors([&] {
            if (!Tabms->isEditing() && Tabms->locate(QStringLiteral("Id_ms"), field(c, "ID_MS")->value())) {
                field(c, "marchio_ms")->setValue(field(*Tabms, "Marchio_ms")->value());
                field(c, "denom_ms")->setValue(field(*Tabms, "Denominazione_ms")->value());
                field(c, "logotipo_ms")->setValue(field(*Tabms, "Logotipo_ms")->value());
            }
        });
        ignoringErrors([&] {
            if (!Tabtecnico->isEditing()
                && Tabtecnico->locate(QStringLiteral("Id_tecnico"), field(c, "ID_TECNICO")->value())) {
                field(c, "cogn_no_idnumsig")->setValue(field(*Tabtecnico, "Cogn_no_sigillo")->value());
                field(c, "id_al_num")->setValue(field(*Tabtecnico, "Id_nu_sigillo")->value());
            }
        });
        // The values of a technician just chosen are shown by the first
        // calculation of that movement after the choice, and only while the
        // choice is still unposted.
        TechnicianShown &shown = m_technicianShown;
        ignoringErrors([&] {
            if (!shown.pending || field(c, "Id")->asInteger() != shown.movementId)
                return;
            shown.pending = false;
            if (c.isModified() && field(c, "ID_TECNICO")->asInteger() == shown.technicianId) {
                field(c, "cogn_no_idnumsig")->setValue(shown.name);
                field(c, "id_al_num")->setValue(shown.sealId);
            }
        });
    };
}

} // namespace store
