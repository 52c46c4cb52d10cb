#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class Texport_inverifForm;
}
namespace exchange {
class VerificationExport;
}
namespace store {
class Cursor;
class DataSource;
}

// "Scarica dati sul software di verificazione periodica della marvento":
// one quarter's verification records and every register written into the
// verification program's tables. The work is exchange::VerificationExport's,
// as for the command line; the window asks, shows the two sides and the bar.

class Texport_inverifForm : public QDialog
{
    Q_OBJECT
public:
    explicit Texport_inverifForm(QWidget *parent = nullptr);
    ~Texport_inverifForm() override;

    void verifica();
    void invia();
    void browse();
    // 1-4, 0 when none is chosen.
    int quarter() const;

signals:
    void progressed(int percent);

protected:
    void done(int result) override;

private:
    static void tellRecovered(const QStringList &lines);
    // The grid of this program's records on the quarter the export took,
    // or back on the shared records with none.
    void showQuarter(store::Cursor *records);

    std::unique_ptr<Ui::Texport_inverifForm> m_ui;
    std::unique_ptr<exchange::VerificationExport> m_export;
    store::DataSource *m_quarterSource = nullptr;
};

extern Texport_inverifForm *export_inverifForm;
