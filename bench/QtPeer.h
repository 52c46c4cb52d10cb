#pragma once

// What a Qt developer would write for a grid window, to measure ours
// beside it in the same run: a QTableView over a QSqlQueryModel on Qt's
// own SQLite driver, the same query and columns, the same viewport size,
// dates and flags shown by a delegate that also gives each line its colour.

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTime>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

namespace qtpeer {

// A connection of Qt's SQLite driver to the benchmark's archive, opened
// once, as ours is opened before its windows.
inline QSqlDatabase open(const QString &file, const QString &name)
{
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        std::fprintf(stderr, "Qt's SQLite driver cannot open %s: %s\n", qPrintable(file),
                     qPrintable(db.lastError().text()));
    return db;
}

// Dates as dd/MM/yyyy, times as hh:mm, flags as Sì/No, and a line colour
// read from the row, as a delegate of such a window would.
class Delegate : public QStyledItemDelegate
{
public:
    using Colour = std::function<QColor(const QAbstractItemModel *, int row)>;
    std::set<int> dates, times, flags;
    Colour colour;

    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int column = index.column();
        const QVariant v = index.data();
        if (dates.count(column))
            option->text = QDate::fromString(v.toString(), Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"));
        else if (times.count(column))
            option->text = QTime::fromString(v.toString(), Qt::ISODate).toString(QStringLiteral("hh:mm"));
        else if (flags.count(column))
            option->text = v.isNull() ? QString() : v.toInt() ? QStringLiteral("Sì") : QStringLiteral("No");
        if (colour) {
            const QColor c = colour(index.model(), index.row());
            if (c.isValid())
                option->palette.setColor(QPalette::Text, c);
        }
    }
};

// The peer window's grid: fixed line heights as ours, no row header.
inline void setUp(QTableView &view, QSqlQueryModel &model, Delegate &delegate, const QSize &size)
{
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 6);
    view.verticalHeader()->hide();
    view.resize(size);
}

inline void setQuery(QSqlQueryModel &model, QSqlQuery &&query)
{
    if (!query.exec())
        std::fprintf(stderr, "peer query failed: %s\n", qPrintable(query.lastError().text()));
    model.setQuery(std::move(query));
}

// One page of a grid drawn into an image, as the screen would show it;
// ours and the peer are drawn the same way.
inline void paintWidget(QWidget *widget)
{
    static QImage image;
    if (image.size() != widget->size())
        image = QImage(widget->size(), QImage::Format_ARGB32_Premultiplied);
    widget->render(&image);
}

inline void paintPage(QAbstractItemView *view)
{
    paintWidget(view->viewport());
}

} // namespace qtpeer
