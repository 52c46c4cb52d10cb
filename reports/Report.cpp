#include "Report.h"

#include "store/Cursor.h"
#include "store/Log.h"
#include "store/Messages.h"

#include <QAction>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QPrinter>
#include <QAbstractTextDocumentLayout>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextDocument>
#include <QToolBar>

namespace reports {

namespace {
constexpr qreal kPageWidthMm = 210.0;
constexpr qreal kPageHeightMm = 297.0;

// An item with its value taken: what is painted later.
struct Resolved
{
    Item::Kind kind;
    QRectF rect;
    QString text;
    QImage image;
    QFont font;
    Qt::Alignment align;
    qreal lineWidth;
};
} // namespace

struct Report::Placed
{
    const Band *band = nullptr;
    qreal y = 0; // mm from the top of the page
    std::vector<Resolved> items; // empty for header and footer, taken when painted
};

struct Report::Page
{
    std::vector<Placed> bands;
};

Report::Report() = default;
Report::~Report() = default;

void Report::setMargins(qreal leftMm, qreal topMm, qreal rightMm, qreal bottomMm)
{
    m_left = leftMm;
    m_top = topMm;
    m_right = rightMm;
    m_bottom = bottomMm;
    m_laidOut = false;
}

qreal Report::contentWidth() const
{
    return kPageWidthMm - m_left - m_right;
}

void Report::setDetail(store::Cursor *cursor, Band band)
{
    m_detailCursor = cursor;
    m_rowCount = -1;
    m_detail = std::move(band);
    m_laidOut = false;
}

void Report::setSubDetail(store::Cursor *cursor, Band band)
{
    m_subCursor = cursor;
    m_sub = std::move(band);
    m_laidOut = false;
}

static std::vector<Resolved> resolve(const Band &band, const PageInfo &info)
{
    std::vector<Resolved> out;
    out.reserve(band.items().size());
    for (const Item &i : band.items()) {
        Resolved r{i.kind, i.rect, {}, {}, i.font, i.align, i.lineWidth};
        if (i.text)
            r.text = i.text(info);
        if (i.picture)
            r.image = i.picture();
        out.push_back(std::move(r));
    }
    return out;
}

void Report::newPage(std::vector<Page> &pages, qreal &y) const
{
    pages.emplace_back();
    Placed header;
    header.band = &pageHeader;
    header.y = m_top;
    if (!pageHeader.isEmpty())
        pages.back().bands.push_back(header);
    y = m_top + (pageHeader.isEmpty() ? 0 : pageHeader.height());
}

void Report::place(const Band &band, std::vector<Page> &pages, qreal &y, bool deferred)
{
    if (band.isEmpty() || (band.printIf && !band.printIf()))
        return;
    if (band.beforePrint)
        band.beforePrint();
    const qreal bodyBottom = kPageHeightMm - m_bottom - (pageFooter.isEmpty() ? 0 : pageFooter.height());
    // A band that does not fit goes to the next page (a band taller than a
    // whole page is printed anyway and cut by the page's end).
    if (pages.empty() || (y + band.height() > bodyBottom + 1e-6 && y > m_top + pageHeader.height() + 1e-6))
        newPage(pages, y);
    Placed p;
    p.band = &band;
    p.y = y;
    if (!deferred)
        p.items = resolve(band, PageInfo{int(pages.size()), 0});
    pages.back().bands.push_back(std::move(p));
    y += band.height();
}

void Report::setDetailRows(int count, std::function<void(int)> select, Band band)
{
    m_detailCursor = nullptr;
    m_rowCount = count;
    m_selectRow = std::move(select);
    m_detail = std::move(band);
    m_laidOut = false;
}

void Report::runDetail(std::vector<Page> &pages, qreal &y)
{
    if (m_rowCount >= 0) {
        for (int i = 0; i < m_rowCount; ++i) {
            if (m_selectRow)
                m_selectRow(i);
            place(m_detail, pages, y, false);
            place(afterDetail, pages, y, false);
        }
        return;
    }
    if (!m_detailCursor || !m_detailCursor->isOpen())
        return;
    store::Cursor &c = *m_detailCursor;
    for (c.first(); !c.eof() && !c.isEmpty(); c.next()) {
        place(m_detail, pages, y, false);
        if (m_subCursor && m_subCursor->isOpen()) {
            store::Cursor &s = *m_subCursor;
            for (s.first(); !s.eof() && !s.isEmpty(); s.next())
                place(m_sub, pages, y, false);
        }
        place(afterDetail, pages, y, false);
    }
}

int Report::layout()
{
    std::vector<Page> pages;
    qreal y = 0;
    // Printing walks the cursors; the windows must see them where they were.
    struct Keep
    {
        store::Cursor *c;
        store::Cursor::Bookmark mark = 0;
        explicit Keep(store::Cursor *cursor) : c(cursor)
        {
            if (c && c->isOpen()) {
                mark = c->bookmark();
                c->disableControls();
            }
        }
        ~Keep()
        {
            if (c && c->isOpen()) {
                // A destructor may not throw: a row that cannot be gone
                // back to leaves the cursor where printing left it.
                try {
                    if (mark != 0 && c->bookmarkValid(mark))
                        c->gotoBookmark(mark);
                } catch (const std::exception &e) {
                    qCWarning(lcReports) << "cannot go back to the row before printing:" << e.what();
                } catch (...) {
                    qCWarning(lcReports) << "cannot go back to the row before printing";
                }
                c->enableControls();
            }
        }
    } keepDetail(m_detailCursor), keepSub(m_subCursor);

    newPage(pages, y);
    place(title, pages, y, false);
    runDetail(pages, y);
    place(summary, pages, y, false);
    m_pages = std::move(pages);
    m_laidOut = true;
    return int(m_pages.size());
}

int Report::pageCount() const
{
    return int(m_pages.size());
}

static void paintItem(QPainter &p, const Resolved &r, qreal originXmm, qreal originYmm, qreal pxPerMm,
                      QPaintDevice *device)
{
    const QRectF rect((originXmm + r.rect.x()) * pxPerMm, (originYmm + r.rect.y()) * pxPerMm, r.rect.width() * pxPerMm,
                      r.rect.height() * pxPerMm);
    switch (r.kind) {
    case Item::Text: {
        if (r.text.isEmpty())
            return;
        p.setFont(r.font);
        // A text longer than its box is cut to the box.
        const QFontMetricsF fm(r.font, device);
        QString t = r.text;
        t.replace(QLatin1Char('\n'), QLatin1Char(' '));
        while (!t.isEmpty() && fm.horizontalAdvance(t) > rect.width())
            t.chop(1);
        p.drawText(rect, int(r.align) | Qt::TextSingleLine, t);
        return;
    }
    case Item::Frame: {
        QPen pen(Qt::black);
        pen.setWidthF(r.lineWidth * pxPerMm);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect);
        return;
    }
    case Item::Rule: {
        QPen pen(Qt::black);
        pen.setWidthF(r.lineWidth * pxPerMm);
        p.setPen(pen);
        p.drawLine(rect.topLeft(), rect.bottomRight());
        return;
    }
    case Item::Picture: {
        if (r.image.isNull())
            return;
        const QSizeF fitted = QSizeF(r.image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(rect.topLeft(), fitted), r.image);
        return;
    }
    case Item::RichText: {
        if (r.text.isEmpty())
            return;
        QTextDocument doc;
        doc.setDefaultFont(r.font);
        doc.documentLayout()->setPaintDevice(device);
        doc.setHtml(r.text);
        doc.setTextWidth(rect.width());
        p.save();
        p.translate(rect.topLeft());
        doc.drawContents(&p, QRectF(0, 0, rect.width(), rect.height()));
        p.restore();
        return;
    }
    }
}

bool Report::paint(QPagedPaintDevice *device)
{
    if (!m_laidOut)
        layout();
    QPainter p(device);
    if (!p.isActive())
        return false;
    const qreal pxPerMm = device->logicalDpiX() / 25.4;
    p.setPen(Qt::black);
    const int pages = int(m_pages.size());
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !device->newPage())
            return false;
        const PageInfo info{i + 1, pages};
        for (const Placed &pl : m_pages[size_t(i)].bands) {
            const std::vector<Resolved> items = pl.items.empty() ? resolve(*pl.band, info) : pl.items;
            for (const Resolved &r : items) {
                p.setPen(Qt::black);
                paintItem(p, r, m_left, pl.y, pxPerMm, device);
            }
        }
        if (!pageFooter.isEmpty()) {
            const qreal y = kPageHeightMm - m_bottom - pageFooter.height();
            for (const Resolved &r : resolve(pageFooter, info))
                paintItem(p, r, m_left, y, pxPerMm, device);
        }
    }
    return p.end();
}

bool Report::writePdf(const QString &path, QString *error)
{
    auto fail = [&](const QString &reason) {
        const QString text = QStringLiteral("Impossibile salvare il PDF %1: %2").arg(QDir::toNativeSeparators(path), reason);
        qCWarning(lcReports).noquote() << text;
        if (error)
            *error = text;
        return false;
    };
    // Written beside the target and put in its place only once whole: a
    // failed write leaves an old file as it was, and is never mistaken for
    // success because a file of that name exists.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    bool painted;
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("centroservizi"));
        painted = paint(&writer);
    }
    if (!painted) {
        file.cancelWriting();
        return fail(QStringLiteral("la pagina non si è potuta disegnare"));
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

int Report::preview(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this](QPrinter *pr) {
        // A printer that refuses the painter is not ours to report here; the log keeps it.
        if (!paint(pr))
            qCWarning(lcReports) << "the printer could not be painted on:" << pr->printerName();
    });
    if (auto *bar = dialog.findChild<QToolBar *>()) {
        QAction *save = bar->addAction(QStringLiteral("Salva PDF"));
        save->setObjectName(QStringLiteral("actionSavePdf"));
        QObject::connect(save, &QAction::triggered, &dialog, [this, &dialog] {
            const QString path = QFileDialog::getSaveFileName(&dialog, QStringLiteral("Salva PDF"), QString(),
                                                              QStringLiteral("PDF (*.pdf)"));
            QString error;
            if (!path.isEmpty() && !writePdf(path, &error))
                store::MessageService::instance().error(error);
        });
    }
    // A readable page from the start: the whole width of the page across a
    // tall window, not a stamp in a small one.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        dialog.resize(std::min(free.width(), 1000), free.height() * 9 / 10);
    }
    if (auto *fitWidth = dialog.findChild<QAction *>(QStringLiteral("fitWidthAction")))
        fitWidth->trigger();
    else if (auto *view = dialog.findChild<QPrintPreviewWidget *>())
        view->setZoomMode(QPrintPreviewWidget::FitToWidth);
    // A plain way out besides the close box.
    auto *close = new QPushButton(QStringLiteral("Chiudi"), &dialog);
    close->setObjectName(QStringLiteral("chiudiButton"));
    close->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (auto *box = qobject_cast<QBoxLayout *>(dialog.layout())) {
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(close);
        box->addLayout(row);
    } else if (auto *bar = dialog.findChild<QToolBar *>()) {
        bar->addWidget(close);
    }
    return dialog.exec();
}

} // namespace reports
