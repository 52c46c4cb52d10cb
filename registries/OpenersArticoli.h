#pragma once

class QWidget;

// The article window as other windows open it. Each runs it modally over
// `parent` and returns the modal result; the caller needs nothing of the
// window's class.

// From the main window: the window switches off the articles' filter as
// it closes.
int showTarticoliForm(QWidget *parent = nullptr);

// From the contract and movement windows, whose grids show the articles
// under a filter of their own: the filter they had (its text, and whether
// it was on) is put back when the window returns, whatever happened in it.
int showTarticoliFormKeepingFilter(QWidget *parent = nullptr);
