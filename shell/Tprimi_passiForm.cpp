#include "Tprimi_passiForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QWidget *stepsPage(const char *objectName, const QStringList &steps)
{
    auto *text = new QTextBrowser;
    text->setObjectName(QLatin1String(objectName));
    text->setOpenLinks(false);
    QString html = QStringLiteral("<ol>");
    for (const QString &step : steps)
        html += QStringLiteral("<li style=\"margin-bottom:8px\">") + step.toHtmlEscaped() + QStringLiteral("</li>");
    html += QStringLiteral("</ol>");
    text->setHtml(html);
    return text;
}

} // namespace

Tprimi_passiForm::Tprimi_passiForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("primi_passiForm"));
    setWindowTitle(QStringLiteral("Primi Passi ..."));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(640, 460);

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Come usare il software? Quali sono i primi passi da fare?"));
    heading->setObjectName(QStringLiteral("heading"));
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    heading->setFont(font);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    groups = new QTabWidget;
    groups->setObjectName(QStringLiteral("groups"));
    groups->addTab(
        stepsPage("stepsVerifiche",
                  {QStringLiteral("All'avvio scegliete l'anno di lavoro; se l'anno non esiste ancora il programma lo "
                                  "crea dall'archivio vuoto: createlo solo dopo aver finito di caricare l'anno "
                                  "precedente."),
                   QStringLiteral("Da \"Utilità\" > \"Importa\" > \"importa da programma verificazioni\" portate qui "
                                  "i tecnici, il soggetto obbligato, i modelli di misuratore, gli esercizi e le "
                                  "verificazioni già registrate nel software di verifiche periodiche."),
                   QStringLiteral("Controllate i dati importati: \"Agenzia Entrate\" > \"Soggetto obbligato "
                                  "(concessionario)\" con le sue abilitazioni, \"Tecnici\" con i sigilli, "
                                  "\"Misuratori (tipologia)\" e \"Tabelle\" > \"Esercizi (clienti)\"."),
                   QStringLiteral("Registrate ogni intervento o riparazione in \"Gest. movimenti  /F6\" e, per ogni "
                                  "misuratore verificato, compilate la pagina \"Dati riguardanti l'Agenzia delle "
                                  "Entrate\" (tipo di intervento, date, esito)."),
                   QStringLiteral("A fine trimestre usate \"Agenzia Entrate\" > \"Scarica dati sul software di "
                                  "verificazione periodica della marvento\": le verificazioni del trimestre e le "
                                  "anagrafiche passano al software di verifiche, che prepara l'invio."),
                   QStringLiteral("Fate spesso una copia di salvataggio da \"Utilità\" > \"copia di "
                                  "salvataggio...\" su una chiavetta USB o in una cartella di rete; con "
                                  "\"Ripristina\" un anno torna com'era al momento della copia. Prima di svuotare "
                                  "gli archivi il programma ne fa da sé una copia nella cartella \"copie\".")}),
        QStringLiteral("Cliente che usa il software di verifiche periodiche"));
    groups->addTab(
        stepsPage("stepsGenerico",
                  {QStringLiteral("All'avvio scegliete l'anno di lavoro; al primo avvio rispondete Sì per creare "
                                  "l'anno corrente dall'archivio vuoto."),
                   QStringLiteral("Inserite il soggetto obbligato (\"Agenzia Entrate\" > \"Soggetto obbligato "
                                  "(concessionario)\") con le sue abilitazioni, poi i tecnici con il numero di "
                                  "sigillo (\"Elenco tecnici /F3\")."),
                   QStringLiteral("Inserite i modelli di misuratore (\"Agenzia Entrate\" > \"Misuratori "
                                  "(tipologia)\"), le impostazioni di default (\"Tabelle\" > \"Impostazioni "
                                  "default\") e i fornitori."),
                   QStringLiteral("Inserite gli esercizi clienti (\"Tabelle\" > \"Esercizi (clienti)\") e i loro "
                                  "misuratori in \"Articoli e parco macchine\"."),
                   QStringLiteral("Registrate interventi, riparazioni e vendite in \"Gest. movimenti  /F6\" con il "
                                  "verbale di verificazione; il calendario della finestra principale mostra gli "
                                  "interventi, le riparazioni, gli appuntamenti e i contratti del giorno."),
                   QStringLiteral("Fate spesso una copia di salvataggio da \"Utilità\" > \"copia di "
                                  "salvataggio...\" su una chiavetta USB o in una cartella di rete; con "
                                  "\"Ripristina\" un anno torna com'era al momento della copia. Prima di svuotare "
                                  "gli archivi il programma ne fa da sé una copia nella cartella \"copie\".")}),
        QStringLiteral("Cliente generico"));
    groups->setCurrentIndex(0);
    layout->addWidget(groups, 1);

    auto *close = new QPushButton(QStringLiteral("chiudi"));
    close->setObjectName(QStringLiteral("chiudi"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}
