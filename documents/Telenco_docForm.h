#pragma once

#include "ui/OnOpenYear.h"

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class Telenco_docForm;
}
namespace store {
class Tdm;
}
namespace documents {
class Invoicing;
}

// The document register: the year's documents by type, the lines of the
// current one, and the movements waiting to be invoiced, from which it makes
// documents. New, generated and edited documents are completed in the
// document window; the register posts or gives them up when it closes.

class Telenco_docForm : public QDialog, public ui::OnOpenYear
{
    Q_OBJECT
public:
    explicit Telenco_docForm(QWidget *parent = nullptr);
    ~Telenco_docForm() override;

    void nuovoDoc();
    void proprietaDoc();
    void generaDocumento();
    void eliminaDocumento();
    void stampa();
    void fatturaElettronica();
    void offerElectronicInvoice();
    void stampaElenco();
    // "TUTTI" and the type descriptions, showing "TUTTI".
    void loadTypeFilter();
    void filterByType(const QString &description);

    // "APPEND" while a document is being made, "EDIT" while one is edited,
    // "XXX" otherwise.
    const QString &mode() const { return m_mode; }
    documents::Invoicing &invoicing() { return *m_invoicing; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Opens the document window over the pending new document and keeps or
    // gives it up by how it closed; returns to `remembered` (or the kept one).
    void completeNewDocument(qint64 remembered);
    void returnTo(qint64 bookmark);

    std::unique_ptr<Ui::Telenco_docForm> ui;
    store::Tdm *m_dm;
    std::unique_ptr<documents::Invoicing> m_invoicing;
    QString m_mode = QStringLiteral("XXX");
    bool m_closing = false;
};

extern Telenco_docForm *Telenco_docFormRef;

int showTelenco_docForm(QWidget *parent = nullptr);
