#pragma once

#include <QDialog>

#include <functional>

class QRadioButton;

// Asks which kind of article "Nuovo Articolo" adds: a simple article or one
// with a serial number. It says the kind shown as soon as it shows and at
// every click (kindChanged), so the opener knows it even before "OK", and
// chooseArticleKind returns the kind confirmed.

class TSELtipoartForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSELtipoartForm(QWidget *parent = nullptr);

    // 0 simple, 1 with serial number.
    int kind() const;

signals:
    void kindChanged(int kind);

protected:
    void showEvent(QShowEvent *event) override;

private:

    QRadioButton *m_simple, *m_serial;
};

extern TSELtipoartForm *TSELtipoartFormRef;

// Runs the dialog modally; returns its modal result (Accepted on "OK").
int showTSELtipoartForm(QWidget *parent = nullptr);

// Runs the dialog modally and returns the kind confirmed with "OK" (0
// simple, 1 with serial number), -1 when it was not confirmed; `follow`
// hears the kind shown each time it changes.
int chooseArticleKind(QWidget *parent, const std::function<void(int)> &follow = {});
