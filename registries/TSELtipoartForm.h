#pragma once

#include <QDialog>

class QRadioButton;

// Asks which kind of article "Nuovo Articolo" adds: a simple article or one
// with a serial number. The choice is written into the article window as
// soon as the dialog shows and at every click, so the window knows it even
// before "OK".

class TSELtipoartForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSELtipoartForm(QWidget *parent = nullptr);

    // 0 simple, 1 with serial number.
    int kind() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tellArticleWindow();

    QRadioButton *m_simple, *m_serial;
};

extern TSELtipoartForm *TSELtipoartFormRef;

// Runs the dialog modally; returns its modal result (Accepted on "OK").
int showTSELtipoartForm(QWidget *parent = nullptr);
