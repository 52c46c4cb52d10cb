#pragma once

#include "CursorTableModel.h"

#include <QTableView>

// A grid over a cursor: one column per named field with its title, the
// cursor's current row marked and followed, moving in the grid moves the
// cursor, and a click on a column title is reported with the field name.

namespace ui {

class DbGrid : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
public:
    explicit DbGrid(QWidget *parent = nullptr);

    void setDataSource(store::DataSource *source);
    store::DataSource *dataSource() const { return m_model->dataSource(); }
    void addColumn(const QString &fieldName, const QString &title = QString(), int width = -1);
    // Several columns in one step: a window building many grids pays for
    // the view's layout once a grid, not once a column.
    struct Column
    {
        QString field;
        QString title;
        int width = -1;
    };
    void addColumns(const QList<Column> &columns);
    void clearColumns();
    CursorTableModel *cursorModel() const { return m_model; }

    // Read-only grids select whole lines; editable ones edit a cell in place.
    bool isReadOnly() const { return m_model->isReadOnly(); }
    void setReadOnly(bool readOnly);
    void setRowBackground(CursorTableModel::RowColor rule) { m_model->setRowBackground(std::move(rule)); }
    void setRowForeground(CursorTableModel::RowColor rule) { m_model->setRowForeground(std::move(rule)); }

signals:
    void titleClicked(const QString &fieldName);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void followCursor(int row);

    CursorTableModel *m_model;
    bool m_following = false;
    int m_column = 0;
};

} // namespace ui
