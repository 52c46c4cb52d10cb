#pragma once

#include "store/DataSource.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QStringList>
#include <QPointer>
#include <functional>
#include <memory>

namespace store {
class Archive;
class Cursor;
class Field;
}

// A table model over the visible rows of a cursor, one column per chosen
// field: it reads only the lines a view asks for (a few hundred at most
// are kept), shows them with the fields' display formats, and can write a
// cell through the cursor's edit state.

namespace ui {

// One cell of the grid as a window's colour rule sees it: its line's
// values and its column's field. A rule that ignores the field colours
// whole lines (a movement's colour); one that looks at it colours a column
// (a grey amount column).
struct GridRow
{
    int row = -1;
    QString field; // the column's field name
    const QVariantList *values = nullptr; // in the cursor's field order
    store::Cursor *cursor = nullptr;
    // A field's value on this line, by name (invalid when null or unknown).
    QVariant value(const QString &fieldName) const;
};

class CursorTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using RowColor = std::function<QColor(const GridRow &row)>;

    explicit CursorTableModel(QObject *parent = nullptr);
    ~CursorTableModel() override;

    void setDataSource(store::DataSource *source);
    store::DataSource *dataSource() const { return m_source; }
    store::Cursor *cursor() const;
    // Columns by field name. An empty title, or one that only repeats the
    // field name, gives the title every grid shows for that field
    // (GridColumns), as does a field holding codes its words.
    void addColumn(const QString &fieldName, const QString &title = QString());
    // Several columns at once (field name, title), announced to the views
    // once.
    void addColumns(const QList<std::pair<QString, QString>> &columns);
    // The words shown for the codes of a column ("code=label" items; a code
    // not listed shows as it is).
    void setColumnCodes(const QString &fieldName, const QStringList &codedItems);
    void clearColumns();
    QString columnField(int column) const;
    int columnOf(const QString &fieldName) const;

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    // Colours chosen by the window for each cell: background and text; an
    // invalid colour leaves the view's own.
    void setRowBackground(RowColor rule);
    void setRowForeground(RowColor rule);

    // The line of the cursor's current row (-1 when none).
    int currentRow() const { return m_currentRow; }
    // How many lines were read from the cursor (rowValues) since the model
    // was made: what a view really costs on a large table.
    int rowsRead() const { return m_rowsRead; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Every role a delegate asks for a cell in one call: the line is found
    // once, not once a role.
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The cursor's current row moved (or was re-read) to this line.
    void currentRowChanged(int row);

private:
    struct Column
    {
        QString field;
        QString title;
        QHash<QString, QString> labels; // code -> words
    };
    static QHash<QString, QString> labelsOf(const QStringList &codedItems);

    void reset();
    void onRowChanged();
    void onFieldChanged(store::Field *field);
    void updateCurrentRow();
    int cursorRow() const;
    // Values of a line in the cursor's field order; the current row comes
    // from the cursor's buffer so that pending edits show. Every line, the
    // current one included, is formatted by Field::displayTextOf.
    QVariantList lineValues(int row) const;
    store::Field *columnFieldPtr(int column) const;
    // How a cell shows a value of its field: yes/no fields as "Sì"/"No",
    // numbers by the field's display format.
    static QString cellText(const store::Field &field, const QVariant &value);
    int valueIndexOf(const store::Field *field) const;
    QVariant colorFor(const RowColor &rule, const QModelIndex &index) const;
    QVariant displayOf(int row, int column, const QVariantList &values) const;
    // A line read from the cursor with what its cells show, made once when
    // the line is read: painting asks for every cell's text and colours on
    // every paint, and the line's values do not change while it is kept.
    struct Line
    {
        QVariantList values;
        QList<QVariant> display, foreground, background; // by column
    };
    const Line *cachedLine(int row) const;
    void forgetLines();

    QPointer<store::DataSource> m_source;
    QList<Column> m_columns;
    bool m_readOnly = true;
    RowColor m_background, m_foreground;
    int m_currentRow = -1;
    mutable int m_rowCount = -1;
    mutable QHash<int, Line> m_cache;
    mutable QVariantList m_currentValues;
    mutable int m_rowsRead = 0;

    // On a year on the office's server the lines follow the other desks:
    // when another desk changes the table the cursor reads again, keeping
    // its row, and the view asks again for the lines it shows.
    void followOtherDesks();
    void otherDeskChanged();
    void stopFollowing();
    std::weak_ptr<store::Archive> m_followedArchive;
    QString m_followedTable;
    int m_followToken = 0;
};

} // namespace ui
