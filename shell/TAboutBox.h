#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: program icon, version and description. It lives for the
// whole run, because the status bar reads its version text at start-up.

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QString versionText() const;

    QLabel *Version = nullptr;
    QLabel *Comments = nullptr;
    QPushButton *OKButton = nullptr;
};
