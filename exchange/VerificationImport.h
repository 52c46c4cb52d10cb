#pragma once

#include "ExchangeReporter.h"

#include "paradox/Table.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace store {
class MessageService;
class Tdm;
}

// Takes over the verification program's registers and the verification
// records of one of its years into the working year: technicians, meter
// models, the obligated subjects with their qualifications, client
// businesses and municipalities replaced with that program's rows (their
// identifiers kept), and every contract and article replaced by one
// periodic-verification contract, its line and a machine-park article for
// each verification record. The import window and the command line both
// come through here.
//
// It replaces a great deal: the window asks first (and the command line
// wants --replace) when the year holds clients, contracts or articles; it
// keeps a copy of the year archive and says where; it holds the year for
// itself; and it runs in one transaction, so that a failure part-way leaves
// the archive as it was. Failures throw
// store::StoreError with a message for the user.

namespace exchange {

class VerificationImport
{
public:
    // `dirBase` and `year` name the working year the Tdm has open (its copy
    // goes where the other automatic copies go).
    VerificationImport(store::Tdm &tdm, QString dirBase, QString year);

    void setReporter(ExchangeReporter *reporter) { m_reporter = reporter; }

    // Reads the seven tables under the typed folder, misurazioni.db of
    // `fromYear`. A second call reads the new folder and year. Throws when
    // a table is missing or unreadable.
    void bind(const QString &folderText, int fromYear);
    bool isBound() const { return m_bound; }

    // What was read, for the window's grids.
    const QList<paradox::Record> &verificationRecords() const { return m_verification.records; }
    const QList<paradox::Record> &businesses() const { return m_business.records; }
    const QList<paradox::Record> &meterModels() const { return m_ms.records; }
    const paradox::TableLayout &verificationLayout() const { return m_verification.layout; }
    const paradox::TableLayout &businessLayout() const { return m_business.layout; }
    const paradox::TableLayout &meterModelLayout() const { return m_ms.layout; }

    // What the working year holds that the import replaces: the window
    // asks and the command line wants --replace before any of it goes.
    struct Replaced
    {
        int clients = 0, contracts = 0, articles = 0;
        bool any() const { return clients + contracts + articles > 0; }
    };
    Replaced replaced() const;
    // "N clienti, M contratti, K articoli", the words the question uses.
    static QString describe(const Replaced &replaced);

    // Holds the year for itself (refused while another program has it
    // open), keeps the copy of the year archive, then runs the six steps
    // in one transaction. Returns the path of the copy.
    QString run();

    // Called with each step's number (1-6) before it starts; a test throws
    // from it to fail an import part-way.
    void setBeforeStepHook(std::function<void(int)> hook) { m_beforeStep = std::move(hook); }

    // The contract type every imported contract is given.
    static QString contractTypeName() { return QStringLiteral("VERIFICA PERIODICA"); }

    // One of the verification program's tables as read.
    struct Source
    {
        // Throws, naming the table and the field, when a field in `fields`
        // is missing or of another kind than the verification program's:
        // a foreign table read by name would give empty registers.
        void read(const QString &path, const QList<const char *> &fields);
        paradox::TableLayout layout;
        QList<paradox::Record> records;
        QVariant value(const paradox::Record &record, const char *field) const;
    };

private:
    void technicians();
    void modelsStep();
    void subjects();
    void businessesStep();
    void municipalities();
    void contracts();

    void startStep(int number, const QString &line);
    // The record rules' messages about the row just written, as notices.
    void tellRuleMessages(const QString &row);
    void rowDone();

    store::Tdm &m_tdm;
    QString m_dirBase, m_year;
    ExchangeReporter *m_reporter = nullptr;
    // While the registers are written, the service that keeps the rules'
    // messages (see tellRuleMessages).
    store::MessageService *m_ruleMessages = nullptr;
    bool m_bound = false;

    Source m_technicians, m_ms, m_municipalities, m_subjects, m_qualifications, m_business, m_verification;

    qsizetype m_totalRows = 1, m_doneRows = 0;
    int m_lastPercent = -1;
    std::function<void(int)> m_beforeStep;
};

} // namespace exchange
