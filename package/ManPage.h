#pragma once

#include <QString>

// A manual page (roff, man macros) made from a program's --help text, so
// the page and the help cannot say different things: the usage lines become
// the synopsis, the option lines the options, the "Stato di uscita:"
// paragraph the exit statuses, and whatever else the help says the
// description. The sections the help does not carry (files, examples) come
// from a hand-written roff fragment appended as it stands.
struct ManPageInfo {
    QString name;    // the program's name, as the usage lines start
    QString summary; // one line for the NOME section
    QString version; // "centroservizi 1.020" in the page's footer
    QString date;    // yyyy-MM-dd
    QString extra;   // roff appended at the end (FILE, ESEMPI, ...)
};

QString manPage(const QString &help, const ManPageInfo &info);

// Text made safe for roff: backslashes, minus signs, a leading dot or quote.
QString roffText(const QString &text);
