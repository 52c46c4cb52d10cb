#pragma once

#include <QDialog>

class QTabWidget;

// First steps for a new user: two groups of numbered steps, for a centre
// that already uses the periodic-verification program and for any other
// centre, each ending with the copies of the archives. It reads and writes
// no data.

class Tprimi_passiForm : public QDialog
{
    Q_OBJECT
public:
    explicit Tprimi_passiForm(QWidget *parent = nullptr);

    QTabWidget *groups = nullptr;
};
