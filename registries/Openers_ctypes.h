#pragma once

class QWidget;

// What other windows (articles, contracts) call to open the contract types
// register, without depending on the window's class.

// Opens the contract types modally over `parent`; returns its modal result.
int showTtipicontrattiForm(QWidget *parent = nullptr);
