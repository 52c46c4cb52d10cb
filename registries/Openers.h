#pragma once

class QWidget;

// The small registries as other windows open them: the main window's
// menus, the client window (municipalities), the article window (meter
// models, suppliers and contract types) and the contract window (contract
// types). Each runs its window modally over `parent` and returns the modal
// result; the caller needs nothing of the window's class.

int showTmisuratoriForm(QWidget *parent = nullptr);
int showTcomuniForm(QWidget *parent = nullptr);
int showTfornitoriForm(QWidget *parent = nullptr);
int showTtipomovForm(QWidget *parent = nullptr);
int showTtipicontrattiForm(QWidget *parent = nullptr);
