#include "ManPage.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

QString roffText(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    out.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

namespace {

// The options as a reader types them: the option in bold, its value as it is.
QString roffOption(const QString &option, const QString &value)
{
    QString line = QStringLiteral("\\fB") + roffText(option) + QStringLiteral("\\fR");
    if (!value.isEmpty())
        line += QStringLiteral(" \\fI") + roffText(value) + QStringLiteral("\\fR");
    return line;
}

// A synopsis line: every word that starts with a dash in bold, the
// program's name too, the rest as it stands.
QString roffSynopsis(const QString &line, const QString &name)
{
    static const QRegularExpression word(QStringLiteral("(\\[*)(--?[A-Za-z][A-Za-z0-9-]*)"));
    QString out;
    qsizetype at = 0;
    QString text = line;
    if (text.startsWith(name)) {
        out += QStringLiteral("\\fB") + roffText(name) + QStringLiteral("\\fR");
        at = name.size();
    }
    for (QRegularExpressionMatchIterator it = word.globalMatch(text, at); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += roffText(text.mid(at, m.capturedStart(2) - at));
        out += QStringLiteral("\\fB") + roffText(m.captured(2)) + QStringLiteral("\\fR");
        at = m.capturedEnd(2);
    }
    out += roffText(text.mid(at));
    return out;
}

struct Option {
    QString option, value;
    QStringList text;
};

} // namespace

QString manPage(const QString &help, const ManPageInfo &info)
{
    QStringList lines = help.split(QLatin1Char('\n'));

    // The usage lines: the first starts "uso: NAME", each further form
    // starts with NAME after the indent, and a deeper line goes on the line
    // before it.
    static const QRegularExpression usageStart(QStringLiteral("^\\s*(uso|usage):\\s*"),
                                               QRegularExpression::CaseInsensitiveOption);
    QStringList synopsis;
    qsizetype i = 0;
    if (!lines.isEmpty() && usageStart.match(lines.first()).hasMatch()) {
        synopsis << lines.first().remove(usageStart).trimmed();
        for (i = 1; i < lines.size() && !lines.at(i).trimmed().isEmpty(); ++i) {
            const QString form = lines.at(i).trimmed();
            if (form.startsWith(info.name + QLatin1Char(' ')) || form == info.name)
                synopsis << form;
            else
                synopsis.last() += QLatin1Char(' ') + form;
        }
    }

    // The rest, paragraph by paragraph: an option line is two spaces, the
    // option, maybe its value in capitals, then its text; deeper lines go on
    // with the text of the option above them.
    static const QRegularExpression optionLine(
        QStringLiteral("^  (--?[A-Za-z][A-Za-z0-9-]*)(?: ([A-Z][A-Z0-9/._-]*))?(?: +(.*))?$"));
    static const QRegularExpression continuation(QStringLiteral("^ {4,}(\\S.*)$"));
    static const QRegularExpression exitLabel(QStringLiteral("^Stato di uscita:\\s*"));
    QStringList description, after; // paragraphs before and after the options
    QList<Option> options;
    QString exitText;
    QString paragraph;
    auto endParagraph = [&] {
        if (paragraph.isEmpty())
            return;
        if (exitLabel.match(paragraph).hasMatch())
            exitText = QString(paragraph).remove(exitLabel);
        else
            (options.isEmpty() ? description : after) << paragraph;
        paragraph.clear();
    };
    bool inOption = false;
    for (; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.trimmed().isEmpty()) {
            endParagraph();
            inOption = false;
            continue;
        }
        if (const QRegularExpressionMatch m = optionLine.match(line); m.hasMatch()) {
            endParagraph();
            options.append(Option{m.captured(1), m.captured(2), {}});
            if (!m.captured(3).isEmpty())
                options.last().text << m.captured(3).trimmed();
            inOption = true;
            continue;
        }
        if (const QRegularExpressionMatch m = continuation.match(line); inOption && m.hasMatch()) {
            options.last().text << m.captured(1).trimmed();
            continue;
        }
        inOption = false;
        paragraph += (paragraph.isEmpty() ? QString() : QStringLiteral(" ")) + line.trimmed();
    }
    endParagraph();

    QStringList page;
    page << QStringLiteral(".\\\" Fatta da makemanpage con il testo di %1 \\-\\-help: non va corretta qui.").arg(info.name);
    page << QStringLiteral(".TH %1 1 %2 \"%3\" \"Comandi utente\"")
                .arg(info.name.toUpper(), info.date, info.version);
    // Italian words, English hyphenation patterns: lines are not hyphenated,
    // nor stretched to the right margin.
    page << QStringLiteral(".nh") << QStringLiteral(".ad l");
    page << QStringLiteral(".SH NOME") << roffText(info.name) + QStringLiteral(" \\- ") + roffText(info.summary);
    if (!synopsis.isEmpty()) {
        page << QStringLiteral(".SH SINTASSI") << QStringLiteral(".nf");
        for (const QString &form : std::as_const(synopsis))
            page << roffSynopsis(form, info.name);
        page << QStringLiteral(".fi");
    }
    if (!description.isEmpty()) {
        page << QStringLiteral(".SH DESCRIZIONE");
        for (qsizetype p = 0; p < description.size(); ++p)
            page << (p == 0 ? QString() : QStringLiteral(".PP\n")) + roffText(description.at(p));
    }
    if (!options.isEmpty()) {
        page << QStringLiteral(".SH OPZIONI");
        for (const Option &o : std::as_const(options))
            page << QStringLiteral(".TP") << roffOption(o.option, o.value) << roffText(o.text.join(QLatin1Char(' ')));
        for (const QString &p : std::as_const(after))
            page << QStringLiteral(".PP") << roffText(p);
    }
    if (!exitText.isEmpty()) {
        // "0 fatto; 1 rifiutato; 64 argomenti errati." one status a paragraph.
        page << QStringLiteral(".SH \"STATO DI USCITA\"");
        static const QRegularExpression status(QStringLiteral("^(\\d+)\\s+(.*)$"));
        QString text = exitText.trimmed();
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        for (const QString &item : text.split(QLatin1Char(';'))) {
            if (const QRegularExpressionMatch m = status.match(item.trimmed()); m.hasMatch())
                page << QStringLiteral(".TP") << QStringLiteral(".B ") + m.captured(1) << roffText(m.captured(2));
            else
                page << QStringLiteral(".PP") << roffText(item.trimmed());
        }
    }
    QString out = page.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (!info.extra.isEmpty())
        out += info.extra.endsWith(QLatin1Char('\n')) ? info.extra : info.extra + QLatin1Char('\n');
    return out;
}
