/*
 * Builds the reminder letters for meters falling due and draws them into one A4 PDF. group turns a
 * flat list of due meters into one ClientLetter per client, with meters ordered by due date and
 * clients by name. writePdf then draws each letter from a fresh page under the centre heading
 * given at construction, carries long meter tables onto further pages, and returns the page count.
 * The PDF is drawn into a sibling .part file, which replaces the target only once the painter has
 * finished.
 */
#include "verifications/ReminderLetters.h"

#include "store/Archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <algorithm>

namespace verifications {

namespace {

QFont font(qreal points, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The fixed body of every letter; its newlines become paragraphs under word wrap, and its drawn
// height decides where the meter table starts.
const char *const kBody =
    "Gentile cliente,\n"
    "Le ricordiamo che i misuratori fiscali e i registratori telematici elencati qui sotto devono essere "
    "sottoposti alla verificazione periodica entro la data di scadenza indicata. La verificazione mancata o "
    "eseguita in ritardo espone l'esercente alle sanzioni previste dalla legge.\n"
    "La invitiamo a contattarci per fissare un appuntamento con un nostro tecnico abilitato.";

} // namespace

QList<ClientLetter> ReminderLetters::group(const QList<DueMeter> &meters)
{
    QList<ClientLetter> letters;
    // Maps a client id to the position of that client's letter; the positions stay valid because
    // letters is only appended to until the sorts below.
    QHash<int, qsizetype> index;
    for (const DueMeter &m : meters) {
        auto it = index.find(m.clientId);
        // The first meter seen for a client creates its letter, so the printed name and address
        // come from that meter; later meters of the same client only add rows.
        if (it == index.end()) {
            ClientLetter l;
            l.clientId = m.clientId;
            l.client = m.client;
            l.address = m.address;
            l.cap = m.cap;
            l.municipality = m.municipality;
            l.province = m.province;
            it = index.insert(m.clientId, letters.size());
            letters << l;
        }
        letters[*it].meters << m;
    }
    // A stable sort, so meters with the same due date keep their input order: due dates 10/06,
    // 01/06, 10/06 come out as 01/06 and then the two 10/06 in arrival order.
    for (ClientLetter &l : letters)
        std::stable_sort(l.meters.begin(), l.meters.end(),
                         [](const DueMeter &a, const DueMeter &b) { return a.due < b.due; });
    // Two clients with the same name but different ids stay in the order they were first met.
    std::stable_sort(letters.begin(), letters.end(), [](const ClientLetter &a, const ClientLetter &b) {
        return QString::localeAwareCompare(a.client, b.client) < 0;
    });
    return letters;
}

ReminderLetters::ReminderLetters(store::CentreHeading centre, QDate letterDate)
    : m_centre(std::move(centre))
    , m_date(letterDate)
{
}

store::CentreHeading ReminderLetters::headingOf(const QString &yearFolder)
{
    auto archive = store::Archive::open(yearFolder);
    return store::VerificationReads::centreHeading(*archive);
}

int ReminderLetters::writePdf(const QList<ClientLetter> &letters, const QString &path, QString *error) const
{
    // Written beside the target and moved over it at the end, so a failure
    // leaves whatever was there.
    const QString partial = path + QStringLiteral(".part");
    // A .part left by an earlier failed run is removed, so the writer starts on an empty file.
    QFile::remove(partial);
    int pages = 0;
    {
        // The writer lives only in this block, so it has been destroyed before the rename below.
        QPdfWriter writer(partial);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("Scadenze verifiche"));
        writer.setCreator(QStringLiteral("centroservizi"));
        QPainter p;
        if (!p.begin(&writer)) {
            if (error)
                *error = QStringLiteral("Impossibile scrivere il file %1.").arg(QDir::toNativeSeparators(path));
            return -1;
        }
        // At 300 dpi a millimetre is 300 / 25.4 ≈ 11.81 device units; all layout below is in
        // millimetres and box converts it, e.g. box(20, 12, …) starts near (236, 142).
        const qreal mm = writer.resolution() / 25.4;
        auto box = [mm](qreal x, qreal y, qreal w, qreal h) { return QRectF(x * mm, y * mm, w * mm, h * mm); };
        // With no stored logo, or bytes that QImage cannot decode, the image is null and heading
        // leaves the text at the left margin.
        const QImage logo = m_centre.logo.isEmpty() ? QImage() : QImage::fromData(m_centre.logo);
        const QString place = m_centre.municipality.trimmed().isEmpty()
                                  ? QString()
                                  : m_centre.municipality.trimmed() + QStringLiteral(", ");
        // Postcode and town are trimmed together, so a missing postcode leaves no leading space;
        // the province is added in brackets only when present.
        const QString cityLine = [this] {
            QString s = (m_centre.cap + QLatin1Char(' ') + m_centre.municipality).trimmed();
            if (!m_centre.province.trimmed().isEmpty())
                s += QStringLiteral(" (%1)").arg(m_centre.province.trimmed());
            return s;
        }();

        // Draws the heading on the current page. The logo is fitted into 40 × 22 mm keeping its
        // proportions, and the text starts 5 mm to its right. For example, a 400 × 200 px logo
        // fills 40 mm by 20 mm, so the text starts at 20 + 40 + 5 = 65 mm and is 125 mm wide.
        auto heading = [&] {
            qreal x = 20;
            if (!logo.isNull()) {
                const QSizeF fit = QSizeF(logo.size()).scaled(QSizeF(40 * mm, 22 * mm), Qt::KeepAspectRatio);
                p.drawImage(QRectF(20 * mm, 12 * mm, fit.width(), fit.height()), logo);
                x = 20 + fit.width() / mm + 5;
            }
            p.setFont(font(13, true));
            p.drawText(box(x, 12, 190 - x, 7), Qt::AlignLeft | Qt::AlignVCenter, m_centre.name);
            p.setFont(font(9));
            p.drawText(box(x, 19, 190 - x, 5), Qt::AlignLeft | Qt::AlignVCenter, m_centre.address);
            p.drawText(box(x, 24, 190 - x, 5), Qt::AlignLeft | Qt::AlignVCenter, cityLine);
            if (!m_centre.piva.trimmed().isEmpty())
                p.drawText(box(x, 29, 190 - x, 5), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("P.IVA %1").arg(m_centre.piva.trimmed()));
            p.drawLine(QPointF(20 * mm, 36 * mm), QPointF(190 * mm, 36 * mm));
        };
        const qreal rowHeight = 6;
        const qreal bottom = 270;
        // Draws the column titles at y with a rule beneath them and switches back to the regular
        // font for the rows. It returns the first row's y, 1 mm below the rule.
        auto tableHeader = [&](qreal y) {
            p.setFont(font(9, true));
            p.drawText(box(20, y, 40, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tipo"));
            p.drawText(box(60, y, 55, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Marca e modello"));
            p.drawText(box(115, y, 30, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Matricola"));
            p.drawText(box(145, y, 23, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ultima verifica"));
            p.drawText(box(168, y, 22, rowHeight), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Scadenza"));
            p.drawLine(QPointF(20 * mm, (y + rowHeight) * mm), QPointF(190 * mm, (y + rowHeight) * mm));
            p.setFont(font(9));
            return y + rowHeight + 1;
        };
        // Elides to the box width in device units, measured with the painter's current font, so it
        // must run after the row font is set.
        auto cut = [&p](const QString &text, const QRectF &r) {
            return p.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width()));
        };

        bool first = true;
        for (const ClientLetter &letter : letters) {
            // The writer starts with a page already open, so only the letters after the first call
            // newPage.
            if (!first)
                writer.newPage();
            first = false;
            ++pages;
            heading();
            p.setFont(font(10));
            QStringList to{QStringLiteral("Spett.le"), letter.client, letter.address};
            QString city = (letter.cap + QLatin1Char(' ') + letter.municipality).trimmed();
            if (!letter.province.trimmed().isEmpty())
                city += QStringLiteral(" (%1)").arg(letter.province.trimmed());
            to << city;
            // The recipient block starts at 46 mm on the right, 5 mm per line; after its four
            // lines the date goes at 66 + 6 = 72 mm.
            qreal y = 46;
            for (const QString &line : to) {
                p.drawText(box(115, y, 75, 5), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += 5;
            }
            y += 6;
            p.drawText(box(20, y, 170, 5), Qt::AlignLeft | Qt::AlignVCenter, place + italianDate(m_date));
            y += 10;
            p.setFont(font(10, true));
            p.drawText(box(20, y, 170, 5), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Oggetto: verificazione periodica dei misuratori fiscali"));
            y += 9;
            p.setFont(font(10));
            const QRectF bodyBox = box(20, y, 170, 60);
            QTextOption wrap;
            wrap.setWrapMode(QTextOption::WordWrap);
            // The body is measured with the same wrapping before it is drawn, so the table starts
            // 6 mm below the text's real height rather than below the whole 60 mm box.
            const QRectF used = p.boundingRect(bodyBox, QString::fromUtf8(kBody), wrap);
            p.drawText(bodyBox, QString::fromUtf8(kBody), wrap);
            y += used.height() / mm + 6;
            y = tableHeader(y);
            for (const DueMeter &m : letter.meters) {
                // A row that would end past 270 mm moves to a new page, which gets the heading,
                // the client name marked as continued, and the column titles again at 50 mm.
                if (y + rowHeight > bottom) {
                    // The same letter goes on over another page.
                    writer.newPage();
                    ++pages;
                    heading();
                    p.setFont(font(10));
                    p.drawText(box(20, 42, 170, 5), Qt::AlignLeft | Qt::AlignVCenter,
                               QStringLiteral("%1 (segue)").arg(letter.client));
                    y = tableHeader(50);
                }
                const QRectF kindBox = box(20, y, 40, rowHeight), modelBox = box(60, y, 55, rowHeight);
                p.drawText(kindBox, Qt::AlignLeft | Qt::AlignVCenter, cut(kindName(m.kind), kindBox));
                p.drawText(modelBox, Qt::AlignLeft | Qt::AlignVCenter,
                           cut((m.brand + QLatin1Char(' ') + m.model).trimmed(), modelBox));
                p.drawText(box(115, y, 30, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, m.serial);
                p.drawText(box(145, y, 23, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, italianDate(m.lastVerification));
                p.drawText(box(168, y, 22, rowHeight), Qt::AlignRight | Qt::AlignVCenter, italianDate(m.due));
                y += rowHeight;
            }
            y += 10;
            // The closing needs 15 mm: the greeting, and 8 mm lower the centre name, 5 mm high. If
            // it would pass the bottom, it goes on a new page under the heading.
            if (y + 15 > bottom) {
                writer.newPage();
                ++pages;
                heading();
                y = 46;
            }
            p.drawText(box(20, y, 170, 5), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Distinti saluti."));
            p.drawText(box(110, y + 8, 80, 5), Qt::AlignRight | Qt::AlignVCenter, m_centre.name);
        }
        // With no letters the file is still a valid single page carrying only the heading, and one
        // page is reported.
        if (letters.isEmpty()) {
            heading();
            pages = 1;
        }
        if (!p.end()) {
            QFile::remove(partial);
            if (error)
                *error = QStringLiteral("Impossibile scrivere il file %1.").arg(QDir::toNativeSeparators(path));
            return -1;
        }
    }
    // QFile::rename does not replace an existing file, so the target is removed before the
    // finished .part is moved over it.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        if (error)
            *error = QStringLiteral("Impossibile scrivere il file %1.").arg(QDir::toNativeSeparators(path));
        return -1;
    }
    return pages;
}

} // namespace verifications
