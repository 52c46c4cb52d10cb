#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class Timporta_da_verifForm;
}
namespace exchange {
class VerificationImport;
}

// "importa da programma verificazioni": the verification program's
// registers, and its verification records of a chosen year as contracts
// and machine-park articles, taken over into the working year. The work is
// exchange::VerificationImport's, as for the command line.

class Timporta_da_verifForm : public QDialog
{
    Q_OBJECT
public:
    explicit Timporta_da_verifForm(QWidget *parent = nullptr);
    ~Timporta_da_verifForm() override;

    void verifica();
    void inserisci();
    void browse();

signals:
    void progressed(int percent);

private:
    std::unique_ptr<Ui::Timporta_da_verifForm> m_ui;
    std::unique_ptr<exchange::VerificationImport> m_import;
};

extern Timporta_da_verifForm *importa_da_verifForm;
