#include "store/EInvoiceCodes.h"

namespace store {

namespace {

QList<EInvoiceCode> make(std::initializer_list<std::pair<const char *, const char *>> items)
{
    QList<EInvoiceCode> out;
    for (const auto &[code, words] : items)
        out.append({QString::fromLatin1(code), QString::fromUtf8(words)});
    return out;
}

} // namespace

const QList<EInvoiceCode> &documentKinds()
{
    static const QList<EInvoiceCode> list = make({
        {"TD01", "Fattura"},
        {"TD02", "Acconto / anticipo su fattura"},
        {"TD03", "Acconto / anticipo su parcella"},
        {"TD04", "Nota di credito"},
        {"TD05", "Nota di debito"},
        {"TD06", "Parcella"},
    });
    return list;
}

const QList<EInvoiceCode> &taxRegimes()
{
    static const QList<EInvoiceCode> list = make({
        {"RF01", "Ordinario"},
        {"RF02", "Contribuenti minimi"},
        {"RF04", "Agricoltura e attività connesse e pesca"},
        {"RF05", "Vendita sali e tabacchi"},
        {"RF06", "Commercio dei fiammiferi"},
        {"RF07", "Editoria"},
        {"RF08", "Gestione di servizi di telefonia pubblica"},
        {"RF09", "Rivendita di documenti di trasporto pubblico e di sosta"},
        {"RF10", "Intrattenimenti, giochi e altre attività"},
        {"RF11", "Agenzie di viaggi e turismo"},
        {"RF12", "Agriturismo"},
        {"RF13", "Vendite a domicilio"},
        {"RF14", "Rivendita di beni usati, oggetti d'arte, antiquariato o da collezione"},
        {"RF15", "Agenzie di vendite all'asta"},
        {"RF16", "IVA per cassa P.A."},
        {"RF17", "IVA per cassa"},
        {"RF18", "Altro"},
        {"RF19", "Regime forfettario"},
    });
    return list;
}

const QList<EInvoiceCode> &vatNatures()
{
    static const QList<EInvoiceCode> list = make({
        {"N1", "Escluse ex art. 15"},
        {"N2.1", "Non soggette ad IVA ai sensi degli artt. da 7 a 7-septies"},
        {"N2.2", "Non soggette - altri casi"},
        {"N3.1", "Non imponibili - esportazioni"},
        {"N3.2", "Non imponibili - cessioni intracomunitarie"},
        {"N3.3", "Non imponibili - cessioni verso San Marino"},
        {"N3.4", "Non imponibili - operazioni assimilate alle cessioni all'esportazione"},
        {"N3.5", "Non imponibili - a seguito di dichiarazioni d'intento"},
        {"N3.6", "Non imponibili - altre operazioni"},
        {"N4", "Esenti"},
        {"N5", "Regime del margine / IVA non esposta in fattura"},
        {"N6.1", "Inversione contabile - cessione di rottami e altri materiali di recupero"},
        {"N6.2", "Inversione contabile - cessione di oro e argento"},
        {"N6.3", "Inversione contabile - subappalto nel settore edile"},
        {"N6.4", "Inversione contabile - cessione di fabbricati"},
        {"N6.5", "Inversione contabile - cessione di telefoni cellulari"},
        {"N6.6", "Inversione contabile - cessione di prodotti elettronici"},
        {"N6.7", "Inversione contabile - prestazioni comparto edile e settori connessi"},
        {"N6.8", "Inversione contabile - operazioni settore energetico"},
        {"N6.9", "Inversione contabile - altri casi"},
        {"N7", "IVA assolta in altro stato UE"},
    });
    return list;
}

const QList<EInvoiceCode> &paymentMethods()
{
    static const QList<EInvoiceCode> list = make({
        {"MP01", "Contanti"},
        {"MP02", "Assegno"},
        {"MP03", "Assegno circolare"},
        {"MP04", "Contanti presso Tesoreria"},
        {"MP05", "Bonifico"},
        {"MP06", "Vaglia cambiario"},
        {"MP07", "Bollettino bancario"},
        {"MP08", "Carta di pagamento"},
        {"MP09", "RID"},
        {"MP10", "RID utenze"},
        {"MP11", "RID veloce"},
        {"MP12", "RIBA"},
        {"MP13", "MAV"},
        {"MP14", "Quietanza erario"},
        {"MP15", "Giroconto su conti di contabilità speciale"},
        {"MP16", "Domiciliazione bancaria"},
        {"MP17", "Domiciliazione postale"},
        {"MP18", "Bollettino di c/c postale"},
        {"MP19", "SEPA Direct Debit"},
        {"MP20", "SEPA Direct Debit CORE"},
        {"MP21", "SEPA Direct Debit B2B"},
        {"MP22", "Trattenuta su somme già riscosse"},
    });
    return list;
}

bool isKnownCode(const QList<EInvoiceCode> &list, const QString &code)
{
    for (const EInvoiceCode &c : list)
        if (c.code == code)
            return true;
    return false;
}

QString describeCode(const QList<EInvoiceCode> &list, const QString &code)
{
    for (const EInvoiceCode &c : list)
        if (c.code == code)
            return c.code + QStringLiteral(" - ") + c.words;
    return code;
}

} // namespace store
