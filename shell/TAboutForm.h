#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// The splash window shown while the program starts: a picture and a line of
// text that changes after a tenth of a second; it closes itself after about
// one second.

class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QTimer *Timer1 = nullptr; // replaces the text
    QTimer *Timer2 = nullptr; // closes the window

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
