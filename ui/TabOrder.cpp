#include "TabOrder.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <map>

namespace ui {

namespace {

class Walk
{
public:
    explicit Walk(QWidget *page) : m_page(page) {}

    QList<QWidget *> run()
    {
        visitChildren(m_page);
        return m_order;
    }

private:
    static bool takesFocus(const QWidget *w) { return w->focusPolicy() != Qt::NoFocus; }

    // A widget that takes focus is one stop: what it holds inside (the line
    // of a drop-down, the viewport of a grid) is its own business. A group
    // box or a scroll area holds boxes of the page.
    void visitWidget(QWidget *w)
    {
        if (!w || w->isWindow() || m_seen.contains(w))
            return;
        m_seen.insert(w);
        const bool container = qobject_cast<QGroupBox *>(w) || qobject_cast<QScrollArea *>(w);
        if (takesFocus(w) && !container) {
            m_order.append(w);
            return;
        }
        if (takesFocus(w))
            m_order.append(w);
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            visitWidget(area->widget());
            return;
        }
        visitChildren(w);
    }

    // Its layout first, then whatever it holds outside any layout, by place.
    void visitChildren(QWidget *w)
    {
        if (QLayout *layout = w->layout())
            visitLayout(layout);
        QList<QWidget *> loose;
        for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!m_seen.contains(child) && !child->isWindow())
                loose.append(child);
        std::stable_sort(loose.begin(), loose.end(), [](const QWidget *a, const QWidget *b) {
            const QPoint pa = a->pos(), pb = b->pos();
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        for (QWidget *child : loose)
            visitWidget(child);
    }

    void visitItem(QLayoutItem *item)
    {
        if (!item)
            return;
        if (QWidget *w = item->widget())
            visitWidget(w);
        else if (QLayout *l = item->layout())
            visitLayout(l);
    }

    void visitLayout(QLayout *layout)
    {
        if (auto *grid = qobject_cast<QGridLayout *>(layout))
            return visitGrid(grid);
        if (auto *form = qobject_cast<QFormLayout *>(layout))
            return visitForm(form);
        QList<QLayoutItem *> items;
        for (int i = 0; i < layout->count(); ++i)
            items.append(layout->itemAt(i));
        if (auto *box = qobject_cast<QBoxLayout *>(layout))
            if (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop)
                std::reverse(items.begin(), items.end());
        for (QLayoutItem *item : items)
            visitItem(item);
    }

    void visitForm(QFormLayout *form)
    {
        std::map<std::pair<int, int>, QLayoutItem *> cells;
        for (int i = 0; i < form->count(); ++i) {
            int row = 0;
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(i, &row, &role);
            cells[{row, int(role)}] = form->itemAt(i);
        }
        for (const auto &cell : cells)
            visitItem(cell.second);
    }

    struct Cell
    {
        QLayoutItem *item;
        int row, column, rowSpan, columnSpan;
    };

    static bool isCaption(const QLayoutItem *item)
    {
        const QWidget *w = item->widget();
        return w && qobject_cast<const QLabel *>(w) && w->focusPolicy() == Qt::NoFocus;
    }

    // A grid of caption-box pairs side by side reads a column of pairs at a
    // time, as a form in two columns is read: a new column of the form
    // begins where a column of captions follows a column of boxes, and each
    // such column fills its rows without a gap. Pairs that only stand beside
    // some rows of the first (an "Iva" after the "Importo") are read along
    // the row. A row with something that crosses from one column of the form
    // into the next is read across, between the rows above and below it; a
    // cell that spans several rows (a stack of buttons at the side) comes
    // after the rows it spans.
    void visitGrid(QGridLayout *grid)
    {
        QList<Cell> cells, tall;
        for (int i = 0; i < grid->count(); ++i) {
            Cell c{grid->itemAt(i), 0, 0, 1, 1};
            grid->getItemPosition(i, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
            if (c.rowSpan > 1 && c.column > 0)
                tall.append(c);
            else
                cells.append(c);
        }
        const int columns = grid->columnCount(), rows = grid->rowCount();
        QList<bool> captionColumn(columns, false);
        for (int col = 0; col < columns; ++col) {
            bool any = false, allCaptions = true;
            for (const Cell &c : std::as_const(cells))
                if (c.column == col && c.columnSpan == 1) {
                    any = true;
                    allCaptions = allCaptions && isCaption(c.item);
                }
            captionColumn[col] = any && allCaptions;
        }
        // The form column each grid column belongs to.
        QList<int> formColumn(columns, 0);
        for (int col = 1; col < columns; ++col)
            formColumn[col] = formColumn[col - 1] + (captionColumn[col] && !captionColumn[col - 1] ? 1 : 0);
        const int formColumns = columns ? formColumn[columns - 1] + 1 : 0;
        auto crosses = [&](const Cell &c) {
            const int last = std::min(columns - 1, c.column + c.columnSpan - 1);
            return formColumn[c.column] != formColumn[last];
        };
        QList<bool> acrossRow(rows, false);
        for (const Cell &c : std::as_const(cells))
            if (crosses(c))
                acrossRow[c.row] = true;
        auto byRowThenColumn = [](const Cell &a, const Cell &b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        };
        auto visitSorted = [&](QList<Cell> part) {
            std::sort(part.begin(), part.end(), byRowThenColumn);
            for (const Cell &c : std::as_const(part))
                visitItem(c.item);
        };
        // Whether each column of the form fills its rows of the band.
        auto stacked = [&](int from, int to) {
            for (int fc = 0; fc < formColumns; ++fc) {
                QList<int> used;
                for (const Cell &c : std::as_const(cells))
                    if (c.row >= from && c.row < to && formColumn[c.column] == fc && !used.contains(c.row))
                        used.append(c.row);
                std::sort(used.begin(), used.end());
                if (!used.isEmpty() && used.last() - used.first() + 1 != used.size())
                    return false;
            }
            return true;
        };
        std::sort(tall.begin(), tall.end(), byRowThenColumn);
        auto visitTallEndingBefore = [&](int row) {
            for (auto it = tall.begin(); it != tall.end();) {
                if (it->row + it->rowSpan <= row) {
                    visitItem(it->item);
                    it = tall.erase(it);
                } else {
                    ++it;
                }
            }
        };
        int bandStart = 0;
        while (bandStart < rows) {
            int bandEnd = bandStart + 1;
            if (!acrossRow[bandStart])
                while (bandEnd < rows && !acrossRow[bandEnd])
                    ++bandEnd;
            QList<Cell> band;
            for (const Cell &c : std::as_const(cells))
                if (c.row >= bandStart && c.row < bandEnd)
                    band.append(c);
            if (acrossRow[bandStart] || formColumns < 2 || !stacked(bandStart, bandEnd)) {
                visitSorted(band);
            } else {
                for (int fc = 0; fc < formColumns; ++fc) {
                    QList<Cell> part;
                    for (const Cell &c : std::as_const(band))
                        if (formColumn[c.column] == fc)
                            part.append(c);
                    visitSorted(part);
                }
            }
            visitTallEndingBefore(bandEnd);
            bandStart = bandEnd;
        }
        visitTallEndingBefore(std::numeric_limits<int>::max() / 2);
    }

    QWidget *m_page;
    QList<QWidget *> m_order;
    QSet<QWidget *> m_seen;
};

} // namespace

QList<QWidget *> arrangeTabOrder(QWidget *page)
{
    if (!page)
        return {};
    const QList<QWidget *> order = Walk(page).run();
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    return order;
}

namespace {
quint64 g_focusReturns = 0;
}

void returnFocus(QWidget *box)
{
    if (!box)
        return;
    ++g_focusReturns;
    box->setFocus(Qt::OtherFocusReason);
    QPointer<QWidget> target(box);
    QTimer::singleShot(0, box, [target] {
        if (target && target->isVisible() && target->isEnabled())
            target->setFocus(Qt::OtherFocusReason);
    });
}

quint64 focusReturns()
{
    return g_focusReturns;
}

void setTabStop(QWidget *box, bool stop)
{
    if (!box)
        return;
    if (stop)
        box->setFocusPolicy(Qt::StrongFocus);
    else if (box->focusPolicy() != Qt::NoFocus)
        box->setFocusPolicy(Qt::ClickFocus);
}

} // namespace ui
