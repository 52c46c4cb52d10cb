#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QValidator>

class QAbstractButton;
class QComboBox;
class QLineEdit;

namespace store {
class Cursor;
}

// Search and sort over a register's grid: a choice of search field, a text
// box that finds the first row whose field begins with what is typed, a
// "Trova" button that finds the row whose field equals it (typed letters
// become capitals, as the registries store them), and a click on a
// column title that switches the cursor to that column's index. A failed
// search or sort leaves the current row where it was and says nothing.

namespace ui {

class DbGrid;

// Turns typed letters into capitals as they are typed, for a search box of
// a register whose names and codes are stored in capitals.
class UpperCaseValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

class GridSearch : public QObject
{
    Q_OBJECT
public:
    // Any of the controls may be null for a register that lacks it.
    GridSearch(DbGrid *grid, QComboBox *fieldChoice, QLineEdit *text, QAbstractButton *findButton,
               QObject *parent = nullptr);

    // An item of the field choice and the field it searches; the first one
    // added is chosen.
    void addSearchField(const QString &item, const QString &fieldName);
    // A column whose title click orders the rows by `indexName`, and, when
    // given, chooses that search item. Columns are matched by field name
    // without regard to case; others do nothing.
    void addSortColumn(const QString &fieldName, const QString &indexName, const QString &searchItem = QString());
    void chooseSearchItem(const QString &item);
    QString searchField() const;
    // Each returns whether a row was found (the current row moved to it).
    bool findPrefix(const QString &text);
    bool findExact(const QString &text);
    bool sortBy(const QString &fieldName);
    // Marks the title of the column whose index orders the rows now (the
    // header's sort indicator), or none; the search does it on every change
    // it sees, a window that sets the index itself calls it after.
    void markOrder();

private:
    store::Cursor *cursor() const;
    bool locate(const QString &text, bool prefix);

    struct SearchField
    {
        QString item, field;
    };
    struct SortColumn
    {
        QString field, index, item;
    };

    QPointer<DbGrid> m_grid;
    QPointer<QComboBox> m_choice;
    QPointer<QLineEdit> m_text;
    QList<SearchField> m_searchFields;
    QList<SortColumn> m_sortColumns;
};

} // namespace ui
