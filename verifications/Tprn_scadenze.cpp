/*
 * Lays out the due-list printout on reports::Report: a page header with title, period and column
 * titles; one detail line per meter; a summary of counts; and a footer with page numbers. The
 * detail texts are lambdas that read m_meters at m_row, so they depend on the callback given to
 * setDetailRows setting m_row before each line.
 */
#include "verifications/Tprn_scadenze.h"

using verifications::DueMeter;
using verifications::italianDate;

Tprn_scadenze::Tprn_scadenze(QList<DueMeter> meters, const QDate &from, const QDate &to, QDate today)
    : m_meters(std::move(meters))
{
    setMargins(10, 10, 10, 10);
    const QFont f = reports::arial(7.5), bold = reports::arial(7.5, true);
    // Both ends give "dal … al …", only the end gives "fino al …", only the start gives "dal …",
    // and neither leaves the label empty.
    QString period;
    if (from.isValid() && to.isValid())
        period = QStringLiteral("dal %1 al %2").arg(italianDate(from), italianDate(to));
    else if (to.isValid())
        period = QStringLiteral("fino al %1").arg(italianDate(to));
    else if (from.isValid())
        period = QStringLiteral("dal %1").arg(italianDate(from));

    pageHeader.setHeight(17);
    pageHeader.label({0, 0, 120, 6}, QStringLiteral("SCADENZE VERIFICHE PERIODICHE"), reports::arial(12, true));
    pageHeader.label({120, 0, 70, 6}, period, reports::arial(9), Qt::AlignRight | Qt::AlignVCenter);
    // The columns sit side by side from 0 to 190, each x being the previous x plus its width:
    // Cliente ends at 16 + 45 = 61, where Indirizzo starts. The detail boxes below repeat the same
    // pairs.
    const struct
    {
        qreal x, w;
        const char *title;
    } columns[] = {{0, 16, "Scadenza"},   {16, 45, "Cliente"},  {61, 45, "Indirizzo"}, {106, 30, "Telefoni"},
                   {136, 28, "Modello"},   {164, 18, "Matricola"}, {182, 8, "Tipo"}};
    for (const auto &c : columns)
        pageHeader.label({c.x, 10, c.w, 5}, QLatin1String(c.title), bold);
    pageHeader.rule({0, 16, 190, 0});

    reports::Band line(4.2);
    auto row = [this]() -> const DueMeter & { return m_meters.at(m_row); };
    line.text({0, 0, 16, 4.2}, [this, row, today] {
        const DueMeter &m = row();
        // An overdue meter gets " *" after its date, judged against the same today as the summary
        // count.
        return italianDate(m.due) + (m.overdue(today) ? QStringLiteral(" *") : QString());
    }, f);
    line.text({16, 0, 45, 4.2}, [row] { return row().client; }, f);
    line.text({61, 0, 45, 4.2}, [row] {
        const DueMeter &m = row();
        return QStringLiteral("%1, %2 %3").arg(m.address, m.cap, m.municipality).trimmed();
    }, f);
    line.text({106, 0, 30, 4.2}, [row] { return row().phones; }, f);
    line.text({136, 0, 28, 4.2}, [row] { return (row().brand + QLatin1Char(' ') + row().model).trimmed(); }, f);
    line.text({164, 0, 18, 4.2}, [row] { return row().serial; }, f);
    line.text({182, 0, 8, 4.2}, [row] { return verifications::kindCode(row().kind); }, f);
    setDetailRows(int(m_meters.size()), [this](int i) { m_row = i; }, std::move(line));

    summary.setHeight(12);
    summary.rule({0, 1, 190, 0});
    // Counted with the same today as the stars, so the summary total matches the marked lines.
    const qsizetype late = std::count_if(m_meters.begin(), m_meters.end(),
                                         [today](const DueMeter &m) { return m.overdue(today); });
    summary.label({0, 3, 190, 5},
                  QStringLiteral("Misuratori: %1, di cui scaduti (*): %2").arg(m_meters.size()).arg(late), bold);

    pageFooter.setHeight(8);
    pageFooter.pageText({120, 1, 70, 6},
                        [](const reports::PageInfo &p) { return QStringLiteral("Pagina %1 di %2").arg(p.page).arg(p.pages); },
                        f, Qt::AlignRight | Qt::AlignVCenter);
}
