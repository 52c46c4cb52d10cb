#pragma once

#include "ui/OnOpenYear.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TimpostazioniForm;
}
namespace store {
class Tdm;
}
namespace ui {
class DbImage;
}

// The business's default settings, the one row of impostazioni: the logo
// at the head of the assistance contract, the default VAT rate, the logo
// of the printed documents and the centre's data for the electronic invoice. The caller puts the row in edit state before
// opening the window and posts or cancels it on the result, so "Annulla"
// throws away a logo loaded here with the rest of the edit.

class TimpostazioniForm : public QDialog, public ui::OnOpenYear
{
    Q_OBJECT
public:
    // Asks for a picture file to load: the parent, the chooser's filter
    // ("Bitmaps (*.bmp)"); the chosen path, or an empty text when the user
    // gave up.
    using FileChooser = std::function<QString(QWidget *parent, const QString &filter)>;
    // The chooser every settings window uses; an empty one restores the
    // platform's file dialog. Tests give a chooser that answers by itself.
    static void setFileChooser(FileChooser chooser);

    // The choosers' filters: bitmaps only for the contract logo (what the
    // contract printout expects), every format Qt reads for the documents'.
    static QString contractLogoFilter();
    static QString documentLogoFilter();

    explicit TimpostazioniForm(QWidget *parent = nullptr);
    ~TimpostazioniForm() override;

    // "Carica immagine" of each logo.
    void caricaLogoCa();
    void caricaLogoFatt();
    void ok();
    void annulla();

private:
    // The electronic invoice's boxes that hold a code of fixed form: false,
    // with a warning and the focus on the box, for the first that is wrong.
    bool checkInvoiceData();
    // Loads the chosen file's bytes, unchanged, into the picture's field.
    void loadPicture(ui::DbImage *picture, const QString &filter);

    std::unique_ptr<Ui::TimpostazioniForm> ui;
    store::Tdm *m_dm;
};

extern TimpostazioniForm *TimpostazioniFormRef;

// Opens the settings window modally over `parent`; returns its modal result
// (1 for "OK"). The caller posts or cancels the settings row.
int showTimpostazioniForm(QWidget *parent = nullptr);
